#include "fakes/Fakes.h"
#include "lists/frmProg.h"
#include "shell/Twips.h"
#include "shell/frmMain.h"
#include "shell/mdlProcess.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QLabel>
#include <gtest/gtest.h>

namespace {

struct Placement {
    const char* name;
    int left, top, width, height;  // twips; width 0: sized to its text
};

// Every control of the main window, relative to its container.
const Placement kMainWindow[] = {
    {"fraLogin", 60, 60, 4575, 1515},    {"Label1", 120, 360, 0, 0},         {"txtEmail", 660, 300, 2535, 285},
    {"Label2", 120, 705, 0, 0},          {"txtPassword", 660, 660, 2535, 285}, {"cmdLogin", 3300, 300, 1035, 675},
    {"lblProgress", 120, 1080, 4275, 315}, {"Frame2", 0, 0, 3135, 555},      {"lblEmail", 60, 240, 3015, 195},
    {"fraLists", 0, 660, 3135, 1335},    {"Picture2", 60, 180, 3015, 1035},  {"optFL", 60, 120, 1275, 255},
    {"optAL", 60, 450, 1035, 255},       {"optBL", 60, 780, 1095, 255},      {"cmdInfo", 1860, 600, 1095, 435},
    {"cmdLogOut", 0, 2100, 3135, 375},   {"fraFL", 3240, 0, 3855, 2535},     {"lstFL", 120, 240, 3615, 1680},
    {"Picture1_0", 60, 1800, 3675, 675}, {"cmdFL", 60, 180, 2175, 435},      {"cmdFLSel", 2280, 180, 1395, 435},
    {"fraAL", 3240, 0, 3855, 2535},      {"lstAL", 120, 240, 3615, 1680},    {"Picture1_1", 120, 1860, 3615, 615},
    {"cmdAL", 0, 120, 2175, 435},        {"cmdALSel", 2220, 120, 1395, 435}, {"fraBL", 3240, 0, 3855, 2535},
    {"lstBL", 120, 240, 3615, 1680},     {"Picture1_2", 120, 1860, 3615, 555}, {"cmdBL", 0, 120, 2175, 435},
    {"cmdBLSel", 2220, 120, 1395, 435},
};

const Placement kProgressDialog[] = {
    {"Label1", 1290, 180, 0, 0},  {"Frame1", 180, 660, 4635, 255},    {"lblBack", 0, 0, 4635, 255},
    {"lblProg", 60, 60, 15, 135}, {"cmdCancel", 180, 1080, 4635, 375},
};

void ExpectPlaced(QWidget* window, const Placement& p)
{
    auto* control = window->findChild<QWidget*>(QString::fromLatin1(p.name));
    ASSERT_NE(control, nullptr) << p.name;
    const QRect px = twips::ToPixels({p.left, p.top, p.width, p.height}, control);
    EXPECT_EQ(control->pos(), px.topLeft()) << p.name;
    if (p.width > 0)
        EXPECT_EQ(control->size(), px.size()) << p.name;
    else
        EXPECT_EQ(control->size(), control->sizeHint()) << p.name;
}

TEST(Layout, MainWindowControlsSitWhereTheTableSays)
{
    fakes::Harness h;
    for (const Placement& p : kMainWindow)
        ExpectPlaced(&h.app->Main(), p);
    // Before the list panel is shown it waits below the login panel.
    EXPECT_EQ(h.app->Main().picAll->geometry(), twips::ToPixels({180, 1800, 7215, 2655}, h.app->Main().picAll));
}

TEST(Layout, ProgressDialogControlsSitWhereTheTableSays)
{
    fakes::Harness h;
    frmProg dialog(*h.app, &h.app->Main());
    for (const Placement& p : kProgressDialog)
        ExpectPlaced(&dialog, p);
    EXPECT_EQ(dialog.size(), QSize(twips::ToPixelsX(4980, &dialog), twips::ToPixelsY(1560, &dialog)));
    EXPECT_EQ(dialog.windowTitle(), "Kelmar's Brisvane");
    EXPECT_EQ(dialog.Label1->text(), "Loading your lists...");
    EXPECT_EQ(dialog.cmdCancel->text(), "Cancel");
}

TEST(Layout, WindowOuterSizesAtStartAndAfterSignIn)
{
    fakes::Harness h;
    frmMain& f = h.app->Main();
    f.show();
    EXPECT_EQ(f.frameGeometry().size(), QSize(twips::ToPixelsX(4815, &f), twips::ToPixelsY(2160, &f)));
    h.app->Process().ShowLists();
    EXPECT_EQ(f.frameGeometry().size(), QSize(twips::ToPixelsX(7375, &f), twips::ToPixelsY(3040, &f)));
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
        {f.fraLogin, "Login Information"}, {f.Label1, "Email:"},       {f.Label2, "Pass:"},
        {f.cmdLogin, "Log In"},            {f.Frame2, "Cleaning Lists For"}, {f.fraLists, "Select List To Clean"},
        {f.optFL, "Contact List"},         {f.optAL, "Allow List"},    {f.optBL, "Block List"},
        {f.cmdInfo, "List Info"},          {f.cmdLogOut, "Log Out"},   {f.fraFL, "Contact List"},
        {f.fraAL, "Allow List"},           {f.fraBL, "Block List"},    {f.cmdFL, "Clean contact list"},
        {f.cmdAL, "Clean allow list"},     {f.cmdBL, "Clean block list"}, {f.cmdFLSel, "Delete Selected"},
        {f.cmdALSel, "Delete Selected"},   {f.cmdBLSel, "Delete Selected"},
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
    EXPECT_TRUE(f.cmdLogin->isDefault());
    EXPECT_EQ(f.lblEmail->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
}

}  // namespace
