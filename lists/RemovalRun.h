// SPDX-FileCopyrightText: 2026 Brisvane developers
// SPDX-License-Identifier: MIT

// One click's removals from one list: a REM per entry, then the wait until
// the server has answered each. The wait is the run's own state, ended by the
// answers or by the server's silence.
#pragma once

#include "lists/ContactStore.h"
#include "platform/CallGuard.h"
#include "session/SilenceWatch.h"

#include <QByteArray>
#include <QHash>
#include <cstdint>
#include <functional>
#include <vector>

struct Sent;

class RemovalRun {
public:
    // Removals sent in one go; the rest follow from the event loop, so that
    // the window keeps answering while a long list goes out.
    static constexpr size_t kSendSlice = 512;

    // One entry to remove: its row in the list box and the record of its
    // address, whose bytes go out exactly as the server sent them. A record
    // number, not a copy: a Clean of a long list copies no address at the click.
    struct Removal {
        int row;
        RecordNo record;
    };

    enum class Outcome {
        Answered,  // the server answered every removal: made or refused
        TimedOut,  // the server answered none for a whole wait
        Ended,     // a removal could not be sent: the session is ending
    };

    // Sends one REM for a record's address on a list, and says with which transaction id.
    using Send = std::function<Sent(RecordNo record, const QByteArray& listCode)>;

    // finished runs once, from the event loop, never from inside a line's handling.
    RemovalRun(ListId list, std::vector<Removal> removals, Send send, std::function<void(Outcome)> finished);
    RemovalRun(const RemovalRun&) = delete;
    RemovalRun& operator=(const RemovalRun&) = delete;

    // Sends the first slice; the others follow from the event loop.
    void Start();
    // A REM line (made) or an error (refused) naming a transaction id; ids
    // this run does not owe are not its business.
    void OnAnswer(int32_t trId, bool refused);
    // One tick of the application's clock: a whole wait with no answer to
    // any owed removal ends the run, whatever else arrives. True at that tick.
    bool Tick();

    ListId List() const { return list_; }
    qsizetype Total() const { return qsizetype(removals_.size()); }
    qsizetype Answered() const { return answered_; }
    qsizetype RefusedCount() const { return refusedCount_; }
    qsizetype Made() const { return answered_ - refusedCount_; }
    // The rows whose removal the server made, in ascending order.
    std::vector<int> RemovedRows() const;

private:
    void SendSlice();
    void Finish(Outcome outcome);

    ListId list_;
    QByteArray code_;
    std::vector<Removal> removals_;
    Send send_;
    std::function<void(Outcome)> finished_;
    size_t next_ = 0;  // the next removal to send
    QHash<int32_t, qsizetype> owed_;  // transaction id -> the removal's index
    std::vector<bool> refused_;  // one per removal
    qsizetype answered_ = 0;
    qsizetype refusedCount_ = 0;
    SilenceWatch answers_;
    bool finishing_ = false;
    // Last: the slices and the report posted by this run go before the run's state.
    CallGuard posted_;
};
