// SPDX-FileCopyrightText: 2026 Brisvane developers
// SPDX-License-Identifier: MIT

#include "lists/Cleaning.h"

#include "lists/StaleAnalysis.h"
#include "session/Endings.h"
#include "session/mdlProtocol.h"

#include <utility>

Cleaning::Cleaning(mdlProtocol& protocol, mdlContact& contact, Events events)
    : protocol_(protocol), contact_(contact), events_(std::move(events))
{
    progress_.setInterval(kProgressIntervalMs);
    progress_.callOnTimeout([this] { ReportProgress(); });
}

// The worker and the run stop before what they read goes.
Cleaning::~Cleaning() = default;

bool Cleaning::Busy() const { return analysis_ || run_; }

void Cleaning::StartAnalysis()
{
    if (Busy())
        return;
    const qint64 total = contact_.AnalysisSize();
    if (events_.analysisStarted)
        events_.analysisStarted(total);
    analysis_ = std::make_unique<StaleAnalysis>(contact_.Store(), [this](mdlContact::StaleLists stale) {
        analysisResultIn_ = true;
        Told([this, stale = std::move(stale)]() mutable { AnalysisOver(std::move(stale)); });
    });
    progress_.start();
    analysis_->Start();
}

void Cleaning::AnalysisOver(mdlContact::StaleLists stale)
{
    analysis_.reset();
    progress_.stop();
    if (protocol_.Ending())
        return;
    StaleFound found{std::move(stale), {}, &contact_.Store()};
    for (ListId list : kCleanableLists)
        found.listSizes[size_t(list)] = qsizetype(contact_.Store().Collection(list).size());
    if (events_.staleFound)
        events_.staleFound(std::move(found));
}

void Cleaning::Remove(ListId list, std::vector<Removal> removals, bool wholeList)
{
    // A question answered while the session ended leaves nothing to do.
    if (Busy() || removals.empty() || protocol_.Ending())
        return;
    wholeList_ = wholeList;
    if (events_.removalsStarted)
        events_.removalsStarted();
    runSince_.start();
    run_ = std::make_unique<RemovalRun>(
        list, std::move(removals),
        [this](RecordNo record, const QByteArray& code) {
            return contact_.RemoveContact(contact_.Store().Address(record).toByteArray(), code);
        },
        [this](RemovalRun::Outcome outcome) { RunFinished(outcome); });
    progress_.start();
    run_->Start();
}

void Cleaning::RunFinished(RemovalRun::Outcome outcome)
{
    // A run that timed out or could not send has ended the session: the
    // ending's message is all that shows.
    if (outcome == RemovalRun::Outcome::Answered)
        Told([this] { RunAnswered(); });
}

void Cleaning::RunAnswered()
{
    const std::unique_ptr<RemovalRun> run = std::move(run_);
    progress_.stop();
    runSince_.invalidate();
    // Whatever ended the session meanwhile, with the last answer or after
    // it, is all that shows: no "Done" counts these removals.
    if (protocol_.Ending())
        return;
    const ListId list = run->List();
    const RunOver over{list, wholeList_, wholeList_ && run->RefusedCount() == 0, run->RemovedRows(),
                       run->Made(), run->RefusedCount(), qsizetype(contact_.Store().Collection(list).size())};
    if (events_.removalsAnswered)
        events_.removalsAnswered(over);
    // The report may have waited for a person: the session may have ended since.
    if (protocol_.Ending())
        return;
    if (over.everyOne && events_.listEmptied)
        events_.listEmptied(list);
    // A changed contact list is downloaded afresh.
    if (list == ListId::FL)
        protocol_.EndSession(endings::ContactListChanged());
}

void Cleaning::OnAnswer(int32_t trId, bool refused)
{
    if (run_)
        run_->OnAnswer(trId, refused);
}

void Cleaning::Tick()
{
    if (run_ && !protocol_.Ending() && run_->Tick())
        protocol_.TimedOut();
}

void Cleaning::ReportProgress()
{
    if (analysis_) {
        if (events_.analysisProgress)
            events_.analysisProgress(analysis_->Examined());
    } else if (run_ && runSince_.isValid() && runSince_.elapsed() >= kQuietRunMs) {
        if (events_.removalProgress)
            events_.removalProgress(run_->Answered(), run_->Total());
    }
}

void Cleaning::Stop()
{
    analysis_.reset();
    run_.reset();
    progress_.stop();
    runSince_.invalidate();
    held_ = false;
    heldOutcome_ = nullptr;
}

void Cleaning::Told(std::function<void()> outcome)
{
    if (held_)
        heldOutcome_ = std::move(outcome);
    else
        outcome();
}

void Cleaning::HoldOutcomes(bool held)
{
    held_ = held;
    if (!held && heldOutcome_)
        std::exchange(heldOutcome_, nullptr)();
}
