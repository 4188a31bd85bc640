// SPDX-FileCopyrightText: 2026 Brisvane developers
// SPDX-License-Identifier: MIT

#include "lists/mdlContact.h"

#include "session/Endings.h"
#include "session/mdlProtocol.h"

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <limits>

qsizetype mdlContact::Removals::Refused() const
{
    return qsizetype(std::count(refused.begin(), refused.end(), true));
}

mdlContact::mdlContact(mdlProtocol& protocol, Events events) : protocol_(protocol), events_(std::move(events)) {}

void mdlContact::OnSyn(const Fields& fields)
{
    // The store is filled once per process; a second announcement would
    // break what the first one started.
    if (store_.Sized() || fields.size() < 4)
        return;
    int64_t total = 0;
    if (!ParseDecimal(fields[3], std::numeric_limits<int64_t>::max() / 10, &total)) {
        protocol_.EndSession(endings::BadCount(fields[3]));
        return;
    }
    if (total == 0) {
        protocol_.EndSession(endings::NoContacts());
        return;
    }
    if (total > kMaxRecords) {
        protocol_.EndSession(endings::ListsTooLarge(total));
        return;
    }
    store_.Announced = int32_t(total);
    store_.Contacts.clear();
    // Records are made as they arrive: the announced number is the server's word only.
    store_.Contacts.reserve(size_t(std::min<int64_t>(total, 1 << 16)));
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
        presenceSent_ = protocol_.SendCommand("CHG", "HDN");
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

std::optional<mdlContact::StaleLists> mdlContact::SortLists(const std::function<bool()>& examined) const
{
    StaleLists stale;
    for (ListId list : kCleanableLists) {
        std::vector<QByteArray>& found = stale[size_t(list)];
        for (const QByteArray& address : store_.Collection(list)) {
            if (store_.IsStale(list, address))
                found.push_back(address);
            if (!examined())
                return std::nullopt;
        }
    }
    return stale;
}

int32_t mdlContact::ProgressStep(int trackWidthTwips, qint64 total)
{
    if (total <= 0)
        return 0;
    // Halfway cases go to the even neighbour.
    const int previous = std::fegetround();
    std::fesetround(FE_TONEAREST);
    const double step = std::nearbyint(double(trackWidthTwips - 200) / double(total));
    std::fesetround(previous);
    return int32_t(step);
}

double mdlContact::ProgressIncrement(int trackWidthTwips, qint64 total)
{
    const int32_t step = ProgressStep(trackWidthTwips, total);
    if (step != 0 || total <= 0)
        return step;
    return double(trackWidthTwips - 200) / double(total);
}

bool mdlContact::RemoveContact(const QByteArray& address, const QByteArray& listCode)
{
    return protocol_.SendCommand("REM", listCode + ' ' + address);
}

std::optional<mdlContact::Removals> mdlContact::CleanList(ListId list, const std::vector<QByteArray>& addresses)
{
    Removals removals;
    removals.refused.assign(addresses.size(), false);
    owed_.clear();
    answered_ = 0;
    answering_ = &removals;
    const qsizetype total = qsizetype(addresses.size());
    const QByteArray code = ListCode(list);
    const auto progress = [&] {
        if (events_.removalProgress)
            events_.removalProgress(answered_, total);
    };
    progress();
    // The first removal that cannot go out ends the session; nothing may then
    // claim that the list was cleaned. A long run yields now and then, so the
    // window keeps answering; answers that come meanwhile are counted.
    bool sent = true;
    for (size_t i = 0; i < addresses.size() && sent; ++i) {
        const int32_t id = protocol_.TrID();
        sent = RemoveContact(addresses[i], code);
        if (sent)
            owed_.insert(id, qsizetype(i));
        if (sent && (i + 1) % kSendSlice == 0) {
            progress();
            sent = protocol_.Yield();
        }
    }
    // A removal counts once the server has made it: wait for every answer,
    // as long as the server does not fall silent.
    if (sent)
        protocol_.StartSilenceWatch();
    while (sent && answered_ < total && !protocol_.Ending()) {
        progress();
        if (events_.wait)
            events_.wait();
    }
    answering_ = nullptr;
    owed_.clear();
    if (!sent || protocol_.Ending())
        return std::nullopt;
    protocol_.StopSilenceWatch();
    progress();
    return removals;
}

void mdlContact::OnAnswer(int32_t trId, bool refused)
{
    if (!answering_)
        return;
    const auto it = owed_.constFind(trId);
    if (it == owed_.constEnd())
        return;
    answering_->refused[size_t(*it)] = refused;
    owed_.erase(it);
    ++answered_;
}
