// SPDX-FileCopyrightText: 2026 Brisvane developers
// SPDX-License-Identifier: MIT

#include "lists/RemovalRun.h"

#include "lists/mdlContact.h"
#include "session/mdlProtocol.h"

#include <algorithm>
#include <utility>

RemovalRun::RemovalRun(mdlContact& contact, ListId list, std::vector<QByteArray> addresses,
                       std::function<void(Outcome)> finished)
    : contact_(contact), protocol_(contact.Protocol()), code_(ListCode(list)), addresses_(std::move(addresses)),
      finished_(std::move(finished)), refused_(addresses_.size(), false), self_(std::make_shared<RemovalRun*>(this))
{
    owed_.reserve(qsizetype(addresses_.size()));
}

RemovalRun::~RemovalRun() { *self_ = nullptr; }

void RemovalRun::Start() { SendSlice(); }

void RemovalRun::SendSlice()
{
    const size_t end = std::min(addresses_.size(), next_ + kSendSlice);
    for (; next_ < end; ++next_) {
        const Sent sent = contact_.RemoveContact(addresses_[next_], code_);
        // The first removal that cannot go out ends the session; nothing may
        // then claim that the list was cleaned.
        if (!sent) {
            Finish(Outcome::Ended);
            return;
        }
        owed_.insert(sent.trId, qsizetype(next_));
    }
    // Sending is no silence of the server's: the wait starts after it.
    quietTicks_ = 0;
    if (next_ < addresses_.size()) {
        protocol_.Defer([self = std::weak_ptr<RemovalRun*>(self_)] {
            if (const auto run = self.lock(); run && *run && !(*run)->finishing_)
                (*run)->SendSlice();
        });
    } else if (answered_ == Total()) {
        Finish(Outcome::Answered);
    }
}

void RemovalRun::OnAnswer(int32_t trId, bool refused)
{
    if (finishing_)
        return;
    const auto it = owed_.constFind(trId);
    if (it == owed_.constEnd())
        return;
    if (refused) {
        refused_[size_t(*it)] = true;
        ++refusedCount_;
    }
    owed_.erase(it);
    ++answered_;
    quietTicks_ = 0;
    if (answered_ == Total())
        Finish(Outcome::Answered);
}

void RemovalRun::Tick()
{
    if (finishing_ || protocol_.Ending()) {
        if (!finishing_)
            Finish(Outcome::Ended);
        return;
    }
    // The ticks run all the time: the first may come right after the last
    // answer, so a whole wait takes one tick more than kSilenceTicks.
    if (owed_.isEmpty() || ++quietTicks_ <= mdlProtocol::kSilenceTicks)
        return;
    protocol_.TimedOut();
    Finish(Outcome::TimedOut);
}

void RemovalRun::Finish(Outcome outcome)
{
    finishing_ = true;
    protocol_.Defer([self = std::weak_ptr<RemovalRun*>(self_), outcome] {
        // Taken out first: whoever is told may destroy the run.
        if (const auto run = self.lock(); run && *run && (*run)->finished_)
            std::exchange((*run)->finished_, nullptr)(outcome);
    });
}
