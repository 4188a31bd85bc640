// SPDX-FileCopyrightText: 2026 Brisvane developers
// SPDX-License-Identifier: MIT

#include "lists/RemovalRun.h"

#include "session/mdlProtocol.h"

#include <algorithm>
#include <utility>

RemovalRun::RemovalRun(ListId list, std::vector<Removal> removals, Send send, std::function<void(Outcome)> finished)
    : list_(list), code_(ListCode(list)), removals_(std::move(removals)), send_(std::move(send)),
      finished_(std::move(finished)), refused_(removals_.size(), false)
{
    owed_.reserve(qsizetype(removals_.size()));
}

void RemovalRun::Start()
{
    answers_.Start();
    SendSlice();
}

void RemovalRun::SendSlice()
{
    const size_t end = std::min(removals_.size(), next_ + kSendSlice);
    for (; next_ < end; ++next_) {
        const Sent sent = send_(removals_[next_].record, code_);
        // The first removal that cannot go out ends the session; nothing may
        // then claim that the list was cleaned.
        if (!sent) {
            Finish(Outcome::Ended);
            return;
        }
        owed_.insert(sent.trId, qsizetype(next_));
    }
    // Sending is no silence of the server's: the wait starts after it.
    answers_.Heard();
    if (next_ < removals_.size()) {
        posted_.Post([this] {
            if (!finishing_)
                SendSlice();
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
    answers_.Heard();
    if (answered_ == Total())
        Finish(Outcome::Answered);
}

bool RemovalRun::Tick()
{
    // Only removals owed an answer wait for one.
    if (finishing_ || owed_.isEmpty() || !answers_.Tick())
        return false;
    Finish(Outcome::TimedOut);
    return true;
}

std::vector<int> RemovalRun::RemovedRows() const
{
    std::vector<int> rows;
    rows.reserve(removals_.size() - size_t(refusedCount_));
    for (size_t i = 0; i < removals_.size(); ++i) {
        if (!refused_[i])
            rows.push_back(removals_[i].row);
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

void RemovalRun::Finish(Outcome outcome)
{
    finishing_ = true;
    posted_.Post([this, outcome] {
        // Taken out first: whoever is told may destroy the run.
        if (finished_)
            std::exchange(finished_, nullptr)(outcome);
    });
}
