// SPDX-FileCopyrightText: 2026 Brisvane developers
// SPDX-License-Identifier: MIT

#pragma once

#include "platform/Platform.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <limits>

namespace platform {

// Modal message boxes on QMessageBox, and the event-loop yield.
class QtUi : public Ui {
public:
    static constexpr char kAppTitle[] = "Brisvane";

    // nowNs: a clock in nanoseconds for the yields' timing; the real one
    // unless a test brings its own.
    explicit QtUi(std::function<qint64()> nowNs = {});

    // The window that owns message boxes when no other window is active.
    void SetMainWindow(QWidget* window) { main_ = window; }
    MsgAnswer MessageBox(const Message& message) override;
    void ProcessEvents() override;
    void WaitForEvents(int maxMs) override;
    // How many yields asked the system for new input.
    qint64 SystemPolls() const { return systemPolls_; }

private:
    QPointer<QWidget> main_;
    // The yields' timing, to tell a run of them from a yield on its own.
    QElapsedTimer clock_;
    std::function<qint64()> nowNs_;
    qint64 systemPolls_ = 0;
    qint64 lastYieldEndNs_ = std::numeric_limits<qint64>::min() / 2;
    qint64 lastPollNs_ = std::numeric_limits<qint64>::min() / 2;
    int runLength_ = 0;
};

}  // namespace platform
