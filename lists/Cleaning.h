// SPDX-FileCopyrightText: 2026 Brisvane developers
// SPDX-License-Identifier: MIT

// The work of one list session once the lists are in: the stale-entry
// analysis, then each click's removals with what they are about (which list,
// which rows, the whole list or a selection). It is fed the server's answers
// and the clock's ticks, and tells what happened through its events; it
// knows no widget.
#pragma once

#include "lists/RemovalRun.h"
#include "lists/mdlContact.h"

#include <QElapsedTimer>
#include <QTimer>
#include <array>
#include <functional>
#include <memory>
#include <vector>

class StaleAnalysis;
class mdlProtocol;

class Cleaning {
public:
    // How often the work in progress is reported.
    static constexpr int kProgressIntervalMs = 15;
    // Removals answered within this time report no progress.
    static constexpr int kQuietRunMs = 500;

    // One entry to remove: its row in its list box and its address.
    using Removal = RemovalRun::Removal;

    struct StaleFound {
        mdlContact::StaleLists stale;  // each list's stale entries, in the boxes' order
        std::array<qsizetype, 3> listSizes;  // each list's size as downloaded
        const ContactStore* store;  // whose records the entries are
    };
    struct RunOver {
        ListId list;
        bool wholeList;  // a clean of the whole list, or a selection
        bool everyOne;   // a whole list, every removal made: the list is empty
        std::vector<int> removedRows;  // ascending
        qsizetype made;
        qsizetype refused;
        qsizetype listSize;  // the list's size as downloaded
    };

    // Every member may be left empty.
    struct Events {
        // The analysis starts over this many entries.
        std::function<void(qint64 total)> analysisStarted;
        std::function<void(qint64 examined)> analysisProgress;
        std::function<void(StaleFound found)> staleFound;
        // A click's removals go out; the answers are owed from now on.
        std::function<void()> removalsStarted;
        // Removals that take their time: how many the server has answered.
        std::function<void(qsizetype answered, qsizetype total)> removalProgress;
        // The server has answered every removal of the run, the session going on.
        std::function<void(const RunOver& run)> removalsAnswered;
        // After removalsAnswered, if the session still goes on and the whole
        // list went: its entries are gone.
        std::function<void(ListId list)> listEmptied;
    };

    Cleaning(mdlProtocol& protocol, mdlContact& contact, Events events);
    ~Cleaning();
    Cleaning(const Cleaning&) = delete;
    Cleaning& operator=(const Cleaning&) = delete;

    // The lists are in and the presence is confirmed.
    void StartAnalysis();
    // Removes these entries of a list, unless work is under way or the
    // session is ending.
    void Remove(ListId list, std::vector<Removal> removals, bool wholeList);
    // Whether the analysis or a run is under way.
    bool Busy() const;
    // Whether a run is under way.
    bool Removing() const { return run_ != nullptr; }

    // The server's answer to a command: a removal's, if the run owes it.
    void OnAnswer(int32_t trId, bool refused);
    // One tick of the application's clock.
    void Tick();
    // While held (a question is up), outcomes wait; they are told when the
    // hold ends.
    void HoldOutcomes(bool held);
    // Stops the analysis and the run under way, without a word.
    void Stop();
    // Whether the analysis's result has come from its worker.
    bool AnalysisResultIn() const { return analysisResultIn_; }
    // Whether an outcome has come and waits for the hold to end.
    bool OutcomeWaiting() const { return bool(heldOutcome_); }

private:
    void ReportProgress();
    void Told(std::function<void()> outcome);
    void AnalysisOver(mdlContact::StaleLists stale);
    void RunFinished(RemovalRun::Outcome outcome);
    // Every removal of the run is answered, made or refused.
    void RunAnswered();

    mdlProtocol& protocol_;
    mdlContact& contact_;
    Events events_;
    std::unique_ptr<StaleAnalysis> analysis_;
    std::unique_ptr<RemovalRun> run_;
    bool wholeList_ = false;  // the run's
    QElapsedTimer runSince_;
    QTimer progress_;
    bool analysisResultIn_ = false;
    bool held_ = false;
    std::function<void()> heldOutcome_;
};
