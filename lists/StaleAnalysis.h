// SPDX-FileCopyrightText: 2026 Brisvane developers
// SPDX-License-Identifier: MIT

// The stale-entry analysis as a job: it runs on a worker over the complete
// contact store, which no longer changes, while the window's thread goes on
// serving the connection and the progress dialog. The worker touches no
// widget and no session state.
#pragma once

#include "lists/mdlContact.h"

#include <QObject>
#include <atomic>
#include <functional>
#include <thread>

class StaleAnalysis : public QObject {
    Q_OBJECT
public:
    // done runs on the window's thread, from the event loop, with the stale
    // lists in the boxes' order. It never runs once the job is destroyed.
    StaleAnalysis(const ContactStore& store, std::function<void(mdlContact::StaleLists)> done);
    // Stops the worker and waits for it.
    ~StaleAnalysis() override;

    void Start();
    // How many entries the worker has looked at so far.
    qint64 Examined() const { return examined_.load(std::memory_order_acquire); }

private:
    const ContactStore& store_;
    std::function<void(mdlContact::StaleLists)> done_;
    std::atomic<qint64> examined_{0};
    std::atomic<bool> stop_{false};
    std::thread worker_;
};
