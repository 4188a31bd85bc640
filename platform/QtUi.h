#pragma once

#include "platform/Platform.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QWidget>

namespace platform {

// Modal message boxes on QMessageBox, and the event-loop yield.
class QtUi : public Ui {
public:
    static constexpr char kAppTitle[] = "Brisvane";

    // The window that owns message boxes when no other window is active.
    void SetMainWindow(QWidget* window) { main_ = window; }
    MsgAnswer MessageBox(const Message& message) override;
    void ProcessEvents() override;

private:
    QPointer<QWidget> main_;
    QElapsedTimer sincePoll_;
};

}  // namespace platform
