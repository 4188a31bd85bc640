// SPDX-FileCopyrightText: 2026 Brisvane developers
// SPDX-License-Identifier: MIT

// What a screen reader is told: controls with visible text are named by that
// text as it is now; the others carry names of their own.
#include "fakes/Fakes.h"
#include "lists/ListsFixture.h"
#include "lists/frmProg.h"
#include "shell/ListBox.h"
#include "shell/frmMain.h"
#include "shell/mdlProcess.h"

#include <QAccessible>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

// What a screen reader hears as the control's name; a control it cannot
// reach at all fails the test rather than passing as some text.
QString NameOf(QObject* object)
{
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(object);
    EXPECT_NE(accessible, nullptr) << object->objectName().toStdString();
    return accessible ? accessible->text(QAccessible::Name) : QString();
}

TEST(Accessibility, NamesFollowTheVisibleText)
{
    fakes::Harness h;
    frmMain& f = h.app->Main();
    EXPECT_EQ(NameOf(f.Control<QLabel>("lblProgress")), " Enter account information and click \"Log In\"");
    EXPECT_EQ(NameOf(f.Control<QLineEdit>("txtEmail")), "Email");
    EXPECT_EQ(NameOf(f.Control<QLineEdit>("txtPassword")), "Password");
    EXPECT_EQ(NameOf(f.Control<QPushButton>("cmdLogin")), "Log In");

    // A label without a set name also tells the screen reader of each change
    // (Qt sends the name-changed event itself then; the black-box run hears it).
    h.app->Main().SetStatus(QStringLiteral("Receiving Lists: 42%"));
    EXPECT_EQ(NameOf(f.Control<QLabel>("lblProgress")), " Receiving Lists: 42%");

    f.Control<QGroupBox>("fraFL")->setTitle(QStringLiteral("Contact List (5/13)"));
    EXPECT_EQ(NameOf(f.Control<QGroupBox>("fraFL")), "Contact List (5/13)");
    f.Control<QLabel>("lblEmail")->setText(QStringLiteral("demo@brisvane.test"));
    EXPECT_EQ(NameOf(f.Control<QLabel>("lblEmail")), "demo@brisvane.test");
    // The boxes and containers show no text of their own: they are named.
    EXPECT_EQ(NameOf(f.Control<ListBox>("lstFL")), "Stale contact-list entries");
    EXPECT_EQ(NameOf(f.Control<ListBox>("lstAL")), "Stale allow-list entries");
    EXPECT_EQ(NameOf(f.Control<ListBox>("lstBL")), "Stale block-list entries");
    EXPECT_EQ(NameOf(f.Control<QWidget>("picAll")), "Lists");
    EXPECT_EQ(NameOf(f.Control<QWidget>("Picture2")), "List selector");
}

// The bar has no text; it is named by how far it has come.
TEST(Accessibility, TheProgressBarSaysHowFarItHasCome)
{
    fakes::Harness h;
    frmProg progress({}, &h.app->Main());
    EXPECT_EQ(NameOf(progress.lblProg), "Progress 0%");
    progress.Widen(4435 / 2.0);
    EXPECT_EQ(NameOf(progress.lblProg), "Progress 50%");
    progress.Widen(4435 / 2.0);
    EXPECT_EQ(NameOf(progress.lblProg), "Progress 100%");
    EXPECT_EQ(NameOf(progress.Label1), "Loading your lists...");
    EXPECT_EQ(NameOf(progress.cmdCancel), "Cancel");
}

// A list box is heard as a list named for what it holds, whose items are its
// entries in the box's order. The offscreen platform has no accessibility
// bridge: Qt then passes on no change and would hand out the items it made
// before one. So the box is read afresh each time, as a screen reader does
// once told of a change.
QStringList ReadOut(ListBox* box)
{
    QStringList heard;
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(box);
    EXPECT_NE(list, nullptr);
    if (!list)
        return heard;
    EXPECT_EQ(list->role(), QAccessible::List);
    heard.append(list->text(QAccessible::Name));
    for (int i = 0; i < list->childCount(); ++i) {
        QAccessibleInterface* item = list->child(i);
        heard.append(item ? item->text(QAccessible::Name) : QStringLiteral("<none>"));
    }
    QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(list));
    return heard;
}

using ListEntries = StaleOnEveryList;

TEST_F(ListEntries, AreHeardAsTheBoxShowsThem)
{
    Form().Control<QRadioButton>("optAL")->click();
    EXPECT_EQ(ReadOut(Form().Control<ListBox>("lstAL")),
              (QStringList{"Stale allow-list entries", "al-a@x", "al-b@x", "al-C@x", "al-D@x", "al-e@x"}));
    Select(Form().Control<ListBox>("lstAL"), {1, 3});
    Click(Form().Control<QPushButton>("cmdALSel"));
    EXPECT_EQ(ReadOut(Form().Control<ListBox>("lstAL")), (QStringList{"Stale allow-list entries", "al-a@x", "al-C@x", "al-e@x"}));
    EXPECT_EQ(ReadOut(Form().Control<ListBox>("lstBL")), (QStringList{"Stale block-list entries", "bl-a@x", "bl-b@x", "bl-C@x",
                                                  "bl-D@x", "bl-e@x"}));
}

}  // namespace
