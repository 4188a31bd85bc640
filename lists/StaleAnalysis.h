// SPDX-FileCopyrightText: 2026 Brisvane developers
// SPDX-License-Identifier: MIT

// The stale-entry analysis as a job: it runs on a worker over the complete
// contact store, which no longer changes, while the window's thread goes on
// serving the connection and the progress dialog. The worker touches no
// widget and no session state.
#pragma once

#include "lists/mdlContact.h"
#include "platform/CallGuard.h"

#include <atomic>
#include <functional>
#include <thread>

class StaleAnalysis {
public:
    // done runs on the thread that made the job, from its event loop, with
    // the stale lists in the boxes' order. It never runs once the job is
    // destroyed, and it may destroy the job.
    StaleAnalysis(const ContactStore& store, std::function<void(mdlContact::StaleLists)> done);
    // Stops the worker and waits for it.
    ~StaleAnalysis();
    StaleAnalysis(const StaleAnalysis&) = delete;
    StaleAnalysis& operator=(const StaleAnalysis&) = delete;

    void Start();
    // How many entries the worker has looked at so far.
    qint64 Examined() const { return examined_.load(std::memory_order_acquire); }

private:
    // First: the worker's result is posted through it, so it outlives the worker.
    CallGuard posted_;
    const ContactStore& store_;
    std::function<void(mdlContact::StaleLists)> done_;
    std::atomic<qint64> examined_{0};
    std::atomic<bool> stop_{false};
    std::thread worker_;
};
