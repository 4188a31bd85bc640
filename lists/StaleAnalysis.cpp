// SPDX-FileCopyrightText: 2026 Brisvane developers
// SPDX-License-Identifier: MIT

#include "lists/StaleAnalysis.h"

#include <QPointer>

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
        // Queued to the window's thread; a job destroyed meanwhile takes the
        // call with it. There the worker, whose last act this is, is joined
        // first: what it wrote is then the window thread's by the ordinary
        // rules of threads, not only by the event queue's own locking.
        QMetaObject::invokeMethod(
            this,
            [this, lists = std::move(*stale)]() mutable {
                worker_.join();
                done_(std::move(lists));
            },
            Qt::QueuedConnection);
    });
}
