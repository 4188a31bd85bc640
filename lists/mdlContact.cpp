// SPDX-FileCopyrightText: 2026 Brisvane developers
// SPDX-License-Identifier: MIT

#include "lists/mdlContact.h"

#include "session/Endings.h"
#include "session/mdlProtocol.h"

#include <algorithm>
#include <cmath>
#include <limits>

mdlContact::mdlContact(mdlProtocol& protocol, Events events) : protocol_(protocol), events_(std::move(events)) {}

void mdlContact::OnSyn(const Fields& fields)
{
    // The store is filled once per process; a second announcement would
    // break what the first one started.
    if (store_.Sized() || fields.size() < 4)
        return;
    const QByteArrayView count = fields[3];
    int64_t total = 0;
    if (!ParseDecimal(count, kMaxRecords, &total)) {
        // Digits alone make a number, however many there are: one past any
        // integer is as much too large as one past the bound.
        const bool digits = !count.isEmpty() && std::all_of(count.begin(), count.end(), IsDigit);
        protocol_.EndSession(digits ? endings::ListsTooLarge(count) : endings::BadCount(count));
        return;
    }
    if (total == 0) {
        protocol_.EndSession(endings::NoContacts());
        return;
    }
    store_.Announced = int32_t(total);
    store_.Contacts.clear();
    shownPercent_ = 0;
    if (events_.status)
        events_.status(QStringLiteral("Receiving Lists: 0%"));
}

int mdlContact::ReceivedPercent(int32_t n, int32_t total)
{
    const double quotient = double(n) / double(total);
    return int(std::floor(quotient * 100.0));
}

void mdlContact::OnLst(const Fields& fields)
{
    if (!store_.Sized() || store_.ContactsReceived >= store_.Announced)
        return;
    const int32_t n = ++store_.ContactsReceived;
    // The text changes at most a hundred times however long the list is.
    const int percent = ReceivedPercent(n, store_.Announced);
    if (percent != shownPercent_ && events_.status) {
        shownPercent_ = percent;
        events_.status(QStringLiteral("Receiving Lists: ") + QString::number(percent) + QLatin1Char('%'));
    }
    clsContact& contact = store_.Contacts.emplace_back(store_);
    // A malformed record still counts, so that the download ends where the
    // server said it would, but is filed nowhere: it is never shown and never
    // named in a removal. An address with a control byte could end the
    // removal's command line early.
    if (fields.size() >= 4 && !fields[1].isEmpty() && fields[1].size() <= kMaxAddress && !HasControlByte(fields[1])) {
        // The address first: setting the flags files the address the record holds.
        contact.SetEmail(fields[1].toByteArray());
        if (!contact.SetLists(fields[3]))
            contact.SetEmail({});
    }
    if (n == store_.Announced)
        presenceSent_ = bool(protocol_.SendCommand("CHG", "HDN"));
}

void mdlContact::OnPresenceConfirmed()
{
    // Only the reply to our own presence change starts the analysis, and only
    // once a process: a second run would show every entry twice.
    if (!presenceSent_ || analysisStarted_ || protocol_.Ending())
        return;
    analysisStarted_ = true;
    protocol_.StopSilenceWatch();
    if (events_.status)
        events_.status(QStringLiteral("Login completed! Sorting Lists..."));
    if (events_.listsReady)
        events_.listsReady();
}

qint64 mdlContact::AnalysisSize() const
{
    return qint64(store_.colFL.size()) + qint64(store_.colAL.size()) + qint64(store_.colBL.size());
}

std::optional<mdlContact::StaleLists> mdlContact::SortLists(const ContactStore& store, std::atomic<qint64>* examined,
                                                            const std::atomic<bool>* stop)
{
    // Progress and the stop flag are shared with the window's thread: they
    // are touched once a batch, not once an entry. A count is released after
    // the entries it counts, so whoever reads it sees them looked at.
    constexpr qint64 kBatch = 1024;
    StaleLists stale;
    qint64 count = 0;
    for (ListId list : kCleanableLists) {
        std::vector<QByteArray>& found = stale[size_t(list)];
        const std::vector<QByteArray>& collection = store.Collection(list);
        // Room for every entry at once: a long list is mostly stale.
        found.reserve(collection.size());
        for (const QByteArray& address : collection) {
            if (store.IsStale(list, address))
                found.push_back(address);
            if (++count % kBatch == 0) {
                examined->store(count, std::memory_order_release);
                if (stop->load(std::memory_order_relaxed))
                    return std::nullopt;
            }
        }
        // The boxes keep what is found for the rest of the process: room
        // left over by a list that is mostly current goes back.
        if (found.capacity() - found.size() > found.size() / 4)
            found.shrink_to_fit();
        std::sort(found.begin(), found.end(), AddressBefore);
    }
    examined->store(count, std::memory_order_release);
    return stale;
}

Sent mdlContact::RemoveContact(const QByteArray& address, const QByteArray& listCode)
{
    return protocol_.SendCommand("REM", listCode + ' ' + address);
}
