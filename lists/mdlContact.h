// SPDX-FileCopyrightText: 2026 Brisvane developers
// SPDX-License-Identifier: MIT

// The list download, the stale-entry analysis and the removal of entries,
// on the contact store. What is shown and asked is the window's business.
#pragma once

#include "lists/ContactStore.h"
#include "session/Wire.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class mdlProtocol;

class mdlContact {
public:
    // The most records a download may announce; more would let a server fill
    // the memory with the records it promises.
    static constexpr int64_t kMaxRecords = 1000000;
    // The longest address taken; a longer one makes the record malformed.
    static constexpr qsizetype kMaxAddress = 320;
    // Removals sent between two yields.
    static constexpr size_t kSendSlice = 512;

    struct Events {
        std::function<void(const QString& text)> status;
        // The presence change is confirmed: the lists are ready for the analysis.
        std::function<void()> listsReady;
        // While removals are owed an answer: hands control to the event loop
        // until something arrives or a moment passes.
        std::function<void()> wait;
        // How many of the removals sent the server has answered so far.
        std::function<void(qsizetype answered, qsizetype total)> removalProgress;
    };

    // The stale entries of the contact, allow and block lists, in list order.
    using StaleLists = std::array<std::vector<QByteArray>, 3>;

    // The outcome of a run of removals: which of them the server refused.
    struct Removals {
        std::vector<bool> refused;  // one per address, in order
        qsizetype Refused() const;
        qsizetype Made() const { return qsizetype(refused.size()) - Refused(); }
    };

    mdlContact(mdlProtocol& protocol, Events events);

    ContactStore& Store() { return store_; }
    const ContactStore& Store() const { return store_; }

    // Server lines.
    void OnSyn(const Fields& fields);
    void OnLst(const Fields& fields);
    void OnPresenceConfirmed();
    void OnAnswer(int32_t trId, bool refused);

    // The stale entries of the three lists. examined runs after every entry;
    // when it says stop, so does the analysis, with nothing.
    std::optional<StaleLists> SortLists(const std::function<bool()>& examined) const;
    // The number of entries the analysis examines.
    qint64 AnalysisSize() const;

    // The progress step in twips: (trackWidth - 200) / total, rounded half to even.
    static int32_t ProgressStep(int trackWidthTwips, qint64 total);
    // What the bar grows by per examined entry: the step, or the exact
    // fraction where the step rounds to 0, so that a long analysis still
    // fills the track.
    static double ProgressIncrement(int trackWidthTwips, qint64 total);
    // The percentage after record n of N, as the status line shows it.
    static int ReceivedPercent(int32_t n, int32_t total);

    // One REM naming the list and the address. False when it could not go
    // out: the session is then ending.
    [[nodiscard]] bool RemoveContact(const QByteArray& address, const QByteArray& listCode);
    // Removes the addresses given from the list, the whole box's (Clean) or
    // the selected ones (Delete Selected): one REM each, in order, then the
    // wait until the server has answered each. Nothing when the session
    // ended on the way.
    std::optional<Removals> CleanList(ListId list, const std::vector<QByteArray>& addresses);

private:
    mdlProtocol& protocol_;
    Events events_;
    ContactStore store_;
    bool presenceSent_ = false;  // CHG HDN went out; its reply starts the analysis
    bool analysisStarted_ = false;
    int shownPercent_ = -1;  // the download's last percentage on the status line
    // The removals owed an answer: transaction id -> index in the run.
    QHash<int32_t, qsizetype> owed_;
    Removals* answering_ = nullptr;
    qsizetype answered_ = 0;
};
