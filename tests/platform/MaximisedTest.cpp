// SPDX-FileCopyrightText: 2026 Brisvane developers
// SPDX-License-Identifier: MIT

// A window of fixed size that is maximised takes the size it is given, from
// the moment it asks, and its fixed size back once it has been restored. The
// offscreen platform answers a request to maximise at once, as a compositor
// would later: what the window does between the request and the answer is
// read before the events are processed.

#include "platform/Twips.h"

#include <QCoreApplication>
#include <QDialog>
#include <QEvent>
#include <QWindow>
#include <gtest/gtest.h>
#include <ostream>

void PrintTo(const QSize& s, std::ostream* os) { *os << s.width() << " x " << s.height(); }

namespace {

const QSize kUnbounded(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);

// Keeps its outer size as the main window does: again whenever it is resized.
class Window : public QDialog {
protected:
    bool event(QEvent* event) override
    {
        const bool handled = QDialog::event(event);
        if (event->type() == QEvent::Resize)
            twips::ReapplyOuterSize(this);
        return handled;
    }
};

void Settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

struct Case {
    const char* name;
    // Fixes the window's size the way the program does it for one kind of window.
    void (*fix)(QWidget* window);
    // Changes the fixed size while the window is maximised, if it can be.
    void (*refix)(QWidget* window);
    bool outer;      // whether restored is the outer size or the client's
    QSize restored;  // once restored, at 96 dpi
};

const Case kCases[] = {
    // The main window: an outer size in twips, set again after sign-in.
    {"outer size", [](QWidget* w) { twips::SetOuterSize(w, 4815, 2160); },
     [](QWidget* w) { twips::SetOuterSize(w, 7375, 3040); }, true, QSize(492, 203)},
    // The progress dialog and the message boxes: a fixed client size.
    {"fixed size", [](QWidget* w) {
         w->setFixedSize(332, 104);
         twips::AcceptMaximised(w);
     },
     nullptr, false, QSize(332, 104)},
};

TEST(MaximisedWindow, TakesTheGivenSizeAndItsFixedSizeBack)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        Window window;
        c.fix(&window);
        window.show();
        Settle();
        const QSize fixed = window.size();
        ASSERT_EQ(window.minimumSize(), fixed);
        ASSERT_EQ(window.maximumSize(), fixed);
        QWindow* native = window.windowHandle();
        ASSERT_NE(native, nullptr);

        // The compositor answers with the size it holds the window to: the
        // limits must be gone when the request leaves.
        native->setWindowStates(Qt::WindowMaximized);
        EXPECT_EQ(window.maximumSize(), kUnbounded);
        EXPECT_EQ(window.minimumSize(), QSize(0, 0));
        Settle();
        ASSERT_TRUE(window.isMaximized());
        const QSize maximised = native->geometry().size();
        EXPECT_GT(maximised.width(), fixed.width());
        EXPECT_GT(maximised.height(), fixed.height());
        EXPECT_EQ(window.size(), maximised);
        // Neither the window's own reapplying nor a new outer size shrinks it.
        twips::ReapplyOuterSize(&window);
        if (c.refix)
            c.refix(&window);
        Settle();
        EXPECT_EQ(window.size(), maximised);
        EXPECT_EQ(window.maximumSize(), kUnbounded);

        // Until the compositor has restored it, a maximised window keeps the
        // size it was given.
        native->setWindowStates(Qt::WindowNoState);
        EXPECT_EQ(window.maximumSize(), kUnbounded);
        EXPECT_EQ(window.size(), maximised);
        Settle();
        EXPECT_FALSE(window.isMaximized());
        EXPECT_EQ(c.outer ? window.frameGeometry().size() : window.size(), c.restored);
        EXPECT_EQ(window.minimumSize(), window.size());
        EXPECT_EQ(window.maximumSize(), window.size());

        // And it can be maximised again.
        native->setWindowStates(Qt::WindowMaximized);
        Settle();
        EXPECT_EQ(window.size(), maximised);
    }
}

}  // namespace
