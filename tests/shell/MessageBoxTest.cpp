// SPDX-FileCopyrightText: 2026 Brisvane developers
// SPDX-License-Identifier: MIT

#include "platform/QtUi.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QThread>
#include <gtest/gtest.h>

namespace {

using platform::Message;
using platform::MsgAnswer;
using platform::MsgButtons;
using platform::MsgIcon;

struct Seen {
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
};

// Reads the box that the next exec() shows, then presses one of its buttons.
Seen ShowAndPress(const Message& message, QMessageBox::StandardButton press, MsgAnswer* answer)
{
    Seen seen;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        poll.stop();
        seen = {box->windowTitle(), box->text(), box->icon(), box->standardButtons()};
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
    Seen seen = ShowAndPress({QStringLiteral("one\r\ntwo"), MsgIcon::Information, MsgButtons::Ok, QStringLiteral("Done")},
                             QMessageBox::Ok, &answer);
    EXPECT_EQ(seen.title, "Done");
    EXPECT_EQ(seen.text, "one\ntwo");
    EXPECT_EQ(seen.icon, QMessageBox::Information);
    EXPECT_EQ(seen.buttons, QMessageBox::Ok);
    EXPECT_EQ(answer, MsgAnswer::Ok);

    seen = ShowAndPress({QStringLiteral("Sure?"), MsgIcon::Question, MsgButtons::YesNo, {}}, QMessageBox::No, &answer);
    EXPECT_EQ(seen.title, "Brisvane");
    EXPECT_EQ(seen.icon, QMessageBox::Question);
    EXPECT_EQ(seen.buttons, QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(answer, MsgAnswer::No);

    seen = ShowAndPress({QStringLiteral("x"), MsgIcon::Error, MsgButtons::YesNo, {}}, QMessageBox::Yes, &answer);
    EXPECT_EQ(seen.icon, QMessageBox::Critical);
    EXPECT_EQ(answer, MsgAnswer::Yes);

    seen = ShowAndPress({QStringLiteral("x"), MsgIcon::None, MsgButtons::Ok, {}}, QMessageBox::Ok, &answer);
    EXPECT_EQ(seen.icon, QMessageBox::NoIcon);
}

// The analysis's yield: what the program posted is handled at every yield,
// and new input from the system (a timer here) is taken in too: at once by a
// yield on its own, soon within a run of yields back to back.
TEST(QtUiYield, PostedEventsEveryTimeAndSystemInputSoon)
{
    platform::QtUi ui;
    int fired = 0;
    QTimer timer;
    timer.setInterval(0);
    QObject::connect(&timer, &QTimer::timeout, [&fired] { ++fired; });
    ui.ProcessEvents();
    timer.start();
    ui.ProcessEvents();
    EXPECT_GE(fired, 1) << "a yield right after another, not in a run, asks the system";
    timer.stop();

    // A run of yields, then something posted: the very next yield handles it.
    for (int i = 0; i < 64; ++i)
        ui.ProcessEvents();
    bool posted = false;
    QMetaObject::invokeMethod(qApp, [&posted] { posted = true; }, Qt::QueuedConnection);
    ui.ProcessEvents();
    EXPECT_TRUE(posted);

    fired = 0;
    timer.start();
    QThread::msleep(5);
    ui.ProcessEvents();
    EXPECT_GE(fired, 1) << "a yield after a pause asks the system";
    timer.stop();
}

// Within a run of yields back to back the system is asked about once a
// millisecond: counted on a clock the test moves, 10 us per reading.
TEST(QtUiYield, ARunOfYieldsAsksTheSystemOnceAMillisecond)
{
    qint64 now = 0;
    platform::QtUi ui([&now] { return now += 10000; });
    constexpr int kYields = 3000;
    for (int i = 0; i < kYields; ++i)
        ui.ProcessEvents();
    // Each yield reads the clock two or three times: 3000 yields span 60 to
    // 90 ms, so about that many polls, plus the 16 that make up the run.
    const qint64 polls = ui.SystemPolls();
    EXPECT_GE(polls, 16 + 50) << "asks less than once in a few milliseconds";
    EXPECT_LE(polls, 16 + 100) << "asks at every yield of a run";
    // A pause ends the run: the next yield asks at once.
    now += 1000000;
    const qint64 before = ui.SystemPolls();
    ui.ProcessEvents();
    EXPECT_EQ(ui.SystemPolls(), before + 1);
}

}  // namespace
