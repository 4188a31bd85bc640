#pragma once

#include "platform/Platform.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QWidget>
#include <limits>

namespace platform {

// Modal message boxes on QMessageBox, and the event-loop yield.
class QtUi : public Ui {
public:
    static constexpr char kAppTitle[] = "Brisvane";

    QtUi() { clock_.start(); }

    // The window that owns message boxes when no other window is active.
    void SetMainWindow(QWidget* window) { main_ = window; }
    MsgAnswer MessageBox(const Message& message) override;
    void ProcessEvents() override;
    void WaitForEvents(int maxMs) override;

private:
    QPointer<QWidget> main_;
    // The yields' timing, to tell a run of them from a yield on its own.
    QElapsedTimer clock_;
    qint64 lastYieldEndNs_ = std::numeric_limits<qint64>::min() / 2;
    qint64 lastPollNs_ = std::numeric_limits<qint64>::min() / 2;
    int runLength_ = 0;
};

}  // namespace platform
