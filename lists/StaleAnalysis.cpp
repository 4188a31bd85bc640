// SPDX-FileCopyrightText: 2026 Brisvane developers
// SPDX-License-Identifier: MIT

#include "lists/StaleAnalysis.h"

#include <utility>

StaleAnalysis::StaleAnalysis(const ContactStore& store, std::function<void(mdlContact::StaleLists)> done)
    : store_(store), done_(std::move(done))
{
}

StaleAnalysis::~StaleAnalysis()
{
    stop_.store(true);
    if (worker_.joinable())
        worker_.join();
}

void StaleAnalysis::Start()
{
    worker_ = std::thread([this] {
        std::optional<mdlContact::StaleLists> stale = mdlContact::SortLists(store_, &examined_, &stop_);
        if (!stale)
            return;
        posted_.Post([this, lists = std::move(*stale)]() mutable {
            // The worker, whose last act this is, is joined first: what it
            // wrote is then this thread's by the ordinary rules of threads,
            // not only by the event queue's own locking.
            worker_.join();
            // Taken out first: whoever is told may destroy the job.
            if (done_)
                std::exchange(done_, nullptr)(std::move(lists));
        });
    });
}
