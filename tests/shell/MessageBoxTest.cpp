// SPDX-FileCopyrightText: 2026 Brisvane developers
// SPDX-License-Identifier: MIT

#include "platform/QtUi.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

using platform::Message;
using platform::MsgAnswer;
using platform::MsgButtons;
using platform::MsgIcon;

// What the box displayed, copied from the live QMessageBox before its button is pressed, so the
// test can compare it once exec() has returned.
struct Seen {
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
};

// Reads the box that the next exec() shows, then presses one of its buttons.
Seen ShowAndPress(const Message& message, QMessageBox::StandardButton press, MsgAnswer* answer)
{
    Seen seen;
    // The timer fires inside the modal loop that MessageBox() runs, which is how the lambda finds
    // the box through activeModalWidget(); ticks before the box appears return early.
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        // Stopping on the first hit makes the copy and the click happen exactly once per call.
        poll.stop();
        seen = {box->windowTitle(), box->text(), box->icon(), box->standardButtons()};
        // The press must be one of the buttons the message asks for, because the click goes to the
        // button found for it.
        box->button(press)->click();
    });
    poll.start();
    platform::QtUi ui;
    *answer = ui.MessageBox(message);
    return seen;
}

TEST(QtMessageBox, TitleIconButtonsAndLineBreaks)
{
    MsgAnswer answer;
    // The CR LF pair is shown as a single line feed, and the given title becomes the window title.
    Seen seen = ShowAndPress({QStringLiteral("one\r\ntwo"), MsgIcon::Information, MsgButtons::Ok, QStringLiteral("Done")},
                             QMessageBox::Ok, &answer);
    EXPECT_EQ(seen.title, "Done");
    EXPECT_EQ(seen.text, "one\ntwo");
    EXPECT_EQ(seen.icon, QMessageBox::Information);
    EXPECT_EQ(seen.buttons, QMessageBox::Ok);
    EXPECT_EQ(answer, MsgAnswer::Ok);

    // An empty title falls back to the program name.
    seen = ShowAndPress({QStringLiteral("Sure?"), MsgIcon::Question, MsgButtons::YesNo, {}}, QMessageBox::No, &answer);
    EXPECT_EQ(seen.title, "Brisvane");
    EXPECT_EQ(seen.icon, QMessageBox::Question);
    EXPECT_EQ(seen.buttons, QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(answer, MsgAnswer::No);

    // MsgIcon::Error is shown with Qt's Critical icon.
    seen = ShowAndPress({QStringLiteral("x"), MsgIcon::Error, MsgButtons::YesNo, {}}, QMessageBox::Yes, &answer);
    EXPECT_EQ(seen.icon, QMessageBox::Critical);
    EXPECT_EQ(answer, MsgAnswer::Yes);

    seen = ShowAndPress({QStringLiteral("x"), MsgIcon::None, MsgButtons::Ok, {}}, QMessageBox::Ok, &answer);
    EXPECT_EQ(seen.icon, QMessageBox::NoIcon);
}

}  // namespace
