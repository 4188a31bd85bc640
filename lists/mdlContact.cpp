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

std::optional<QByteArrayView> mdlContact::RecordAddress(const Fields& fields)
{
    if (fields.size() < 4 || fields[1].isEmpty() || fields[1].size() > kMaxAddress || HasControlByte(fields[1]))
        return std::nullopt;
    return fields[1];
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
    clsContact contact = store_.Contacts.Append();
    // A malformed record still counts, so that the download ends where the
    // server said it would, but is filed nowhere: it is never shown and never
    // named in a removal.
    if (const std::optional<QByteArrayView> address = RecordAddress(fields)) {
        // The address first: setting the flags files the address the record holds.
        contact.SetEmail(*address);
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

namespace {

// Sorts records in the boxes' order, in slices between which the stop flag
// is read: sorted runs, then merges of neighbouring runs. False when stopped.
bool SortRecords(const ContactStore& store, std::vector<RecordNo>& records, const std::atomic<bool>* stop)
{
    constexpr size_t kRun = 16384;
    const auto before = [&store](RecordNo a, RecordNo b) { return store.Before(a, b); };
    const auto at = [&records](size_t i) { return records.begin() + ptrdiff_t(std::min(i, records.size())); };
    for (size_t first = 0; first < records.size(); first += kRun) {
        std::sort(at(first), at(first + kRun), before);
        if (stop->load(std::memory_order_relaxed))
            return false;
    }
    for (size_t width = kRun; width < records.size(); width *= 2) {
        for (size_t first = 0; first + width < records.size(); first += 2 * width) {
            std::inplace_merge(at(first), at(first + width), at(first + 2 * width), before);
            if (stop->load(std::memory_order_relaxed))
                return false;
        }
    }
    return true;
}

// A forward walk through records sorted in the boxes' order, asked about
// addresses that come in that order too.
class SortedWalk {
public:
    SortedWalk(const ContactStore& store, const std::vector<RecordNo>& sorted) : store_(store), sorted_(sorted) {}
    bool Holds(RecordNo record)
    {
        while (at_ < sorted_.size() && store_.CompareRecords(sorted_[at_], record) < 0)
            ++at_;
        return at_ < sorted_.size() && store_.CompareRecords(sorted_[at_], record) == 0;
    }

private:
    const ContactStore& store_;
    const std::vector<RecordNo>& sorted_;
    size_t at_ = 0;
};

}  // namespace

std::optional<mdlContact::StaleLists> mdlContact::SortLists(const ContactStore& store, std::atomic<qint64>* examined,
                                                            const std::atomic<bool>* stop)
{
    // Progress and the stop flag are shared with the window's thread: they
    // are touched once a batch, not once an entry. A count is released after
    // the verdicts it counts.
    constexpr qint64 kBatch = 1024;
    const auto sorted = [&store, stop](const RecordList& records) -> std::optional<std::vector<RecordNo>> {
        std::vector<RecordNo> copy;
        copy.reserve(records.size());
        records.CopyTo(copy);
        if (!SortRecords(store, copy, stop))
            return std::nullopt;
        return copy;
    };
    std::optional<std::vector<RecordNo>> reverse = sorted(store.RLAddresses.Members());
    std::optional<std::vector<RecordNo>> contacts = reverse ? sorted(store.colFL) : std::nullopt;
    if (!contacts)
        return std::nullopt;

    StaleLists stale;
    qint64 count = 0;
    // The contact list last: the other two are walked against all of it.
    for (ListId list : {ListId::AL, ListId::BL, ListId::FL}) {
        std::vector<RecordNo>& found = stale[size_t(list)];
        if (list == ListId::FL) {
            found = std::move(*contacts);
        } else if (std::optional<std::vector<RecordNo>> entries = sorted(store.Collection(list))) {
            found = std::move(*entries);
        } else {
            return std::nullopt;
        }
        SortedWalk onReverse(store, *reverse);
        static const std::vector<RecordNo> none;
        SortedWalk onContacts(store, list == ListId::FL ? none : *contacts);
        // The stale entries stay, in their order, at the front.
        size_t kept = 0;
        for (const RecordNo record : found) {
            if (!onReverse.Holds(record) && !onContacts.Holds(record))
                found[kept++] = record;
            if (++count % kBatch == 0) {
                examined->store(count, std::memory_order_release);
                if (stop->load(std::memory_order_relaxed))
                    return std::nullopt;
            }
        }
        found.resize(kept);
        // The boxes keep what is found for the rest of the process: room
        // left over by a list that is mostly current goes back.
        if (found.capacity() - found.size() > found.size() / 4)
            found.shrink_to_fit();
    }
    examined->store(count, std::memory_order_release);
    return stale;
}

Sent mdlContact::RemoveContact(const QByteArray& address, const QByteArray& listCode)
{
    return protocol_.SendCommand("REM", listCode + ' ' + address);
}
