// SPDX-FileCopyrightText: 2026 Brisvane developers
// SPDX-License-Identifier: MIT

// Runs the event loop until a condition holds, asleep while nothing is due:
// the program's analysis works on a thread of its own, and a loop that spun
// meanwhile would add its own processor time to the program's.
#pragma once

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QTimer>

#include <functional>

namespace bench {

// False when done() still does not hold after timeoutMs.
inline bool RunUntil(const std::function<bool()>& done, int timeoutMs)
{
    bool timedOut = false;
    QTimer limit;
    limit.setSingleShot(true);
    limit.callOnTimeout([&timedOut] { timedOut = true; });
    limit.start(timeoutMs);
    QAbstractEventDispatcher* dispatcher = QCoreApplication::eventDispatcher();
    while (!done() && !timedOut)
        dispatcher->processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    return done();
}

}  // namespace bench
