// SPDX-FileCopyrightText: 2026 Brisvane developers
// SPDX-License-Identifier: MIT

#include "fakes/Fakes.h"
#include "lists/frmProg.h"
#include "shell/frmMain.h"
#include "shell/mdlProcess.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QLabel>
#include <gtest/gtest.h>
#include <ostream>

// Geometry in failure reports as numbers, not bytes.
void PrintTo(const QPoint& p, std::ostream* os) { *os << "(" << p.x() << ", " << p.y() << ")"; }
void PrintTo(const QSize& s, std::ostream* os) { *os << s.width() << " x " << s.height(); }
void PrintTo(const QRect& r, std::ostream* os) { *os << "(" << r.x() << ", " << r.y() << ") " << r.width() << " x " << r.height(); }

namespace {

// The expected pixels are written for 96 dpi, where a pixel is 15 twips:
// each is the design's twips divided by 15, worked out apart from the code.
// Every control's twips divide exactly; only the main window's outer size
// after sign-in does not (7375 x 3040 twips = 491.67 x 202.67), and rounds
// to the nearest pixel, 492 x 203. No value falls on a half.
constexpr int kDpi = 96;

struct Placement {
    const char* name;
    int left, top, width, height;  // pixels at 96 dpi; labels sized to their text in the 8-point dialog font
};

// Every control of the main window, relative to its container.
const Placement kMainWindow[] = {
    {"fraLogin", 4, 4, 305, 101},    {"Label1", 8, 24, 35, 13},          {"txtEmail", 44, 20, 169, 19},
    {"Label2", 8, 47, 28, 13},         {"txtPassword", 44, 44, 169, 19}, {"cmdLogin", 220, 20, 69, 45},
    {"lblProgress", 8, 72, 285, 21}, {"Frame2", 0, 0, 209, 37},        {"lblEmail", 4, 16, 201, 13},
    {"fraLists", 0, 44, 209, 89},    {"Picture2", 4, 12, 201, 69},     {"optFL", 4, 8, 85, 17},
    {"optAL", 4, 30, 69, 17},        {"optBL", 4, 52, 73, 17},         {"cmdInfo", 124, 40, 73, 29},
    {"cmdLogOut", 0, 140, 209, 25},  {"fraFL", 216, 0, 257, 169},      {"lstFL", 8, 16, 241, 112},
    {"Picture1_0", 4, 120, 245, 45}, {"cmdFL", 4, 12, 145, 29},        {"cmdFLSel", 152, 12, 93, 29},
    {"fraAL", 216, 0, 257, 169},     {"lstAL", 8, 16, 241, 112},       {"Picture1_1", 8, 124, 241, 41},
    {"cmdAL", 0, 8, 145, 29},        {"cmdALSel", 148, 8, 93, 29},     {"fraBL", 216, 0, 257, 169},
    {"lstBL", 8, 16, 241, 112},      {"Picture1_2", 8, 124, 241, 37},  {"cmdBL", 0, 8, 145, 29},
    {"cmdBLSel", 148, 8, 93, 29},
};

const Placement kProgressDialog[] = {
    {"Label1", 86, 12, 176, 21},  {"Frame1", 12, 44, 309, 17},    {"lblBack", 0, 0, 309, 17},
    {"lblProg", 4, 4, 1, 9},   {"cmdCancel", 12, 72, 309, 25},
};

// The numbers above hold only at 96 dpi, which the offscreen platform the
// tests run on reports.
void ExpectDpi(const QWidget* window)
{
    ASSERT_EQ(window->logicalDpiX(), kDpi) << "the expected pixels are written for 96 dpi";
    ASSERT_EQ(window->logicalDpiY(), kDpi) << "the expected pixels are written for 96 dpi";
}

void ExpectPlaced(QWidget* window, const Placement& p)
{
    auto* control = window->findChild<QWidget*>(QString::fromLatin1(p.name));
    ASSERT_NE(control, nullptr) << p.name;
    EXPECT_EQ(control->pos(), QPoint(p.left, p.top)) << p.name;
    EXPECT_EQ(control->size(), QSize(p.width, p.height)) << p.name;
}

TEST(Layout, MainWindowControlsSitWhereTheTableSays)
{
    fakes::Harness h;
    ASSERT_NO_FATAL_FAILURE(ExpectDpi(&h.app->Main()));
    for (const Placement& p : kMainWindow)
        ExpectPlaced(&h.app->Main(), p);
    // Before the list panel is shown it waits below the login panel
    // (180, 1800, 7215 x 2655 twips).
    EXPECT_EQ(h.app->Main().Control<QWidget>("picAll")->geometry(), QRect(12, 120, 481, 177));
}

TEST(Layout, ProgressDialogControlsSitWhereTheTableSays)
{
    fakes::Harness h;
    frmProg dialog({}, &h.app->Main());
    ASSERT_NO_FATAL_FAILURE(ExpectDpi(&dialog));
    for (const Placement& p : kProgressDialog)
        ExpectPlaced(&dialog, p);
    EXPECT_EQ(dialog.size(), QSize(332, 104));  // 4980 x 1560 twips
    EXPECT_EQ(dialog.windowTitle(), "Kelmar's Brisvane");
    EXPECT_EQ(dialog.Label1->text(), "Loading your lists...");
    EXPECT_EQ(dialog.cmdCancel->text(), "Cancel");
}

TEST(Layout, WindowOuterSizesAtStartAndAfterSignIn)
{
    fakes::Harness h;
    frmMain& f = h.app->Main();
    ASSERT_NO_FATAL_FAILURE(ExpectDpi(&f));
    f.show();
    EXPECT_EQ(f.frameGeometry().size(), QSize(321, 144));  // 4815 x 2160 twips
    h.app->Main().ShowLists();
    EXPECT_EQ(f.frameGeometry().size(), QSize(492, 203));  // 7375 x 3040 twips, rounded
    // A fixed border: the user cannot resize it.
    EXPECT_EQ(f.minimumSize(), f.maximumSize());
    EXPECT_FALSE(f.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(f.windowFlags() & Qt::WindowMaximizeButtonHint);
}

TEST(Layout, CaptionsAndTexts)
{
    fakes::Harness h;
    frmMain& f = h.app->Main();
    const std::pair<QWidget*, const char*> captions[] = {
        {f.Control<QGroupBox>("fraLogin"), "Login Information"}, {f.Control<QLabel>("Label1"), "Email:"},       {f.Control<QLabel>("Label2"), "Pass:"},
        {f.Control<QPushButton>("cmdLogin"), "Log In"},            {f.Control<QGroupBox>("Frame2"), "Cleaning Lists For"}, {f.Control<QGroupBox>("fraLists"), "Select List To Clean"},
        {f.Control<QRadioButton>("optFL"), "Contact List"},         {f.Control<QRadioButton>("optAL"), "Allow List"},    {f.Control<QRadioButton>("optBL"), "Block List"},
        {f.Control<QPushButton>("cmdInfo"), "List Info"},          {f.Control<QPushButton>("cmdLogOut"), "Log Out"},   {f.Control<QGroupBox>("fraFL"), "Contact List"},
        {f.Control<QGroupBox>("fraAL"), "Allow List"},           {f.Control<QGroupBox>("fraBL"), "Block List"},    {f.Control<QPushButton>("cmdFL"), "Clean contact list"},
        {f.Control<QPushButton>("cmdAL"), "Clean allow list"},     {f.Control<QPushButton>("cmdBL"), "Clean block list"}, {f.Control<QPushButton>("cmdFLSel"), "Delete Selected"},
        {f.Control<QPushButton>("cmdALSel"), "Delete Selected"},   {f.Control<QPushButton>("cmdBLSel"), "Delete Selected"},
    };
    for (const auto& [control, caption] : captions) {
        QString text;
        if (auto* box = qobject_cast<QGroupBox*>(control))
            text = box->title();
        else if (auto* button = qobject_cast<QAbstractButton*>(control))
            text = button->text();
        else if (auto* label = qobject_cast<QLabel*>(control))
            text = label->text();
        EXPECT_EQ(text, caption) << control->objectName().toStdString();
        // A control with visible text is announced by that text, as it is now.
        EXPECT_TRUE(control->accessibleName().isEmpty()) << control->objectName().toStdString();
    }
    EXPECT_TRUE(f.Control<QPushButton>("cmdLogin")->isDefault());
    EXPECT_EQ(f.Control<QLabel>("lblEmail")->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
}

}  // namespace
