// SPDX-FileCopyrightText: 2026 Brisvane developers
// SPDX-License-Identifier: MIT

#pragma once

#include "platform/Platform.h"

#include <QPointer>
#include <QWidget>

namespace platform {

// Modal message boxes on QMessageBox.
class QtUi : public Ui {
public:
    // The window that owns message boxes when no other window is active.
    void SetMainWindow(QWidget* window) { main_ = window; }
    MsgAnswer MessageBox(const Message& message) override;

private:
    QPointer<QWidget> main_;
};

}  // namespace platform
