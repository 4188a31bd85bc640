// SPDX-FileCopyrightText: 2026 Brisvane developers
// SPDX-License-Identifier: MIT

// One click's removals from one list: a REM per address, then the wait until
// the server has answered each. The wait is the run's own state, ended by the
// answers, by the server's silence or by the end of the session.
#pragma once

#include "lists/ContactStore.h"

#include <QByteArray>
#include <QHash>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class mdlContact;
class mdlProtocol;

class RemovalRun {
public:
    // Removals sent in one go; the rest follow from the event loop, so that
    // the window keeps answering while a long list goes out.
    static constexpr size_t kSendSlice = 512;

    enum class Outcome {
        Answered,  // the server answered every removal: made or refused
        TimedOut,  // the server answered none for a whole wait: the session is closed
        Ended,     // the session ended on the way
    };

    // finished runs once, from the event loop, never from inside a line's handling.
    RemovalRun(mdlContact& contact, ListId list, std::vector<QByteArray> addresses,
               std::function<void(Outcome)> finished);
    ~RemovalRun();
    RemovalRun(const RemovalRun&) = delete;
    RemovalRun& operator=(const RemovalRun&) = delete;

    // Sends the first slice; the others follow from the event loop.
    void Start();
    // A REM line (made) or an error (refused) naming a transaction id; ids
    // this run does not owe are not its business.
    void OnAnswer(int32_t trId, bool refused);
    // Called mdlProtocol::kSilenceTicks times a wait: a wait with no answer
    // to any owed removal closes the session, whatever else arrives.
    void Tick();

    qsizetype Total() const { return qsizetype(addresses_.size()); }
    qsizetype Answered() const { return answered_; }
    // One per address, in order: whether the server refused its removal.
    const std::vector<bool>& Refused() const { return refused_; }
    qsizetype RefusedCount() const { return refusedCount_; }
    qsizetype Made() const { return answered_ - refusedCount_; }

private:
    void SendSlice();
    void Finish(Outcome outcome);

    mdlContact& contact_;
    mdlProtocol& protocol_;
    QByteArray code_;
    std::vector<QByteArray> addresses_;
    std::function<void(Outcome)> finished_;
    size_t next_ = 0;  // the next address to send
    QHash<int32_t, qsizetype> owed_;  // transaction id -> the address's index
    std::vector<bool> refused_;
    qsizetype answered_ = 0;
    qsizetype refusedCount_ = 0;
    int quietTicks_ = 0;
    bool finishing_ = false;
    // Calls posted to the event loop find out through this whether the run still exists.
    std::shared_ptr<RemovalRun*> self_;
};
