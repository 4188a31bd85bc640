// SPDX-FileCopyrightText: 2026 Brisvane developers
// SPDX-License-Identifier: MIT

// The one way a call is posted to the event loop in this program: it runs
// later, from the event loop of the thread that made the guard, after the
// event being handled is over, and never once the guard is gone. Whoever owns
// the guard owns the calls posted through it.
#pragma once

#include <QMetaObject>
#include <QObject>
#include <utility>

class CallGuard {
public:
    CallGuard() = default;
    CallGuard(const CallGuard&) = delete;
    CallGuard& operator=(const CallGuard&) = delete;

    // May be called from any thread, as long as the guard outlives the call
    // to Post itself (an owner with a worker joins it before the guard goes).
    template <typename Call>
    void Post(Call&& call)
    {
        QMetaObject::invokeMethod(&context_, std::forward<Call>(call), Qt::QueuedConnection);
    }

private:
    QObject context_;
};
