// SPDX-FileCopyrightText: 2026 Brisvane developers
// SPDX-License-Identifier: MIT

#include "fakes/Fakes.h"
#include "lists/mdlContact.h"
#include "passport/mdlSSL.h"
#include "shell/ListBox.h"
#include "shell/frmMain.h"
#include "shell/mdlProcess.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <gtest/gtest.h>

using platform::MsgButtons;
using platform::MsgIcon;

namespace {

// Reads the form's own focus child, which tells where focus will land even while the window is
// hidden or inactive.
QWidget* Focused(frmMain& form) { return form.focusWidget(); }

// Keys go to the active window only.
bool ShowActive(frmMain& form)
{
    // Showing alone is not enough: the keyboard tests ASSERT on the result, so they stop rather
    // than send keys to a window that never became active.
    form.show();
    QApplication::setActiveWindow(&form);
    return QTest::qWaitForWindowActive(&form);
}

TEST(Load, FirstRunHasAnEmptyAddressAndFocusInIt)
{
    // A null and an empty remembered address are both a first run: same empty field, same focus,
    // same prompt.
    for (const QString& remembered : {QString(), QStringLiteral("")}) {
        fakes::Harness h(remembered);
        frmMain& f = h.app->Main();
        EXPECT_EQ(f.Control<QLineEdit>("txtEmail")->text(), "");
        EXPECT_EQ(Focused(f), f.Control<QLineEdit>("txtEmail"));
        EXPECT_EQ(f.Control<QLabel>("lblProgress")->text(), " Enter account information and click \"Log In\"");
        EXPECT_EQ(f.windowTitle(), "Kelmar's Brisvane");
        // isVisibleTo checks visibility relative to the form, so it holds before the form is ever
        // shown.
        EXPECT_TRUE(f.Control<QGroupBox>("fraLogin")->isVisibleTo(&f));
        EXPECT_FALSE(f.Control<QWidget>("picAll")->isVisibleTo(&f));
    }
}

TEST(Load, RememberedAddressPutsTheFocusInThePasswordField)
{
    fakes::Harness h(QStringLiteral("back@again.org"));
    frmMain& f = h.app->Main();
    EXPECT_EQ(f.Control<QLineEdit>("txtEmail")->text(), "back@again.org");
    EXPECT_EQ(Focused(f), f.Control<QLineEdit>("txtPassword"));
    EXPECT_EQ(f.Control<QLineEdit>("txtPassword")->text(), "");
    EXPECT_EQ(f.Control<QLineEdit>("txtPassword")->echoMode(), QLineEdit::Password);
}

// Tab walks the focus order of the login panel; Enter presses Log In.
TEST(Keyboard, TabOrderAndEnterOnTheLoginPanel)
{
    // Each pass builds a fresh harness, so the two starting focus points are checked
    // independently.
    for (bool remembered : {false, true}) {
        fakes::Harness h(remembered ? QStringLiteral("a@b.c") : QString());
        frmMain& f = h.app->Main();
        ASSERT_TRUE(ShowActive(f));
        std::vector<QWidget*> order;
        // Four presses cover the three login widgets and one wrap, which proves the cycle closes
        // back after Log In.
        for (int i = 0; i < 4; ++i) {
            order.push_back(QApplication::focusWidget());
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        // With a remembered address the cycle starts in the password field, so the same ring is
        // seen from another point.
        if (remembered)
            EXPECT_EQ(order, (std::vector<QWidget*>{f.Control<QLineEdit>("txtPassword"), f.Control<QLineEdit>("txtEmail"), f.Control<QPushButton>("cmdLogin"), f.Control<QLineEdit>("txtPassword")}));
        else
            EXPECT_EQ(order, (std::vector<QWidget*>{f.Control<QLineEdit>("txtEmail"), f.Control<QLineEdit>("txtPassword"), f.Control<QPushButton>("cmdLogin"), f.Control<QLineEdit>("txtEmail")}));

        f.Control<QLineEdit>("txtPassword")->setFocus();
        QTest::keyClicks(f.Control<QLineEdit>("txtPassword"), QStringLiteral("pw"));
        // Without a remembered address the e-mail has to be filled in, since Log In does nothing
        // unless both fields hold text.
        if (!remembered)
            f.Control<QLineEdit>("txtEmail")->setText(QStringLiteral("x@y.z"));
        QTest::keyClick(f.Control<QLineEdit>("txtPassword"), Qt::Key_Return);
        // Return in the password field counts as pressing Log In: exactly one connection is
        // opened.
        EXPECT_EQ(h.sock.connects.size(), 1);
        // Escape does not close the main window.
        QTest::keyClick(&f, Qt::Key_Escape);
        EXPECT_TRUE(f.isVisible());
    }
}

TEST(Close, SavesTheAddressAsItStands)
{
    // Both a typed address and an emptied field replace the old remembered one; closing saves but
    // neither restarts nor ends the process.
    for (const QString& typed : {QStringLiteral("kept@x.org"), QString()}) {
        fakes::Harness h(QStringLiteral("old@x.org"));
        h.app->Main().Control<QLineEdit>("txtEmail")->setText(typed);
        h.app->Main().show();
        h.app->Main().close();
        // Whatever the field holds at close is written, even when it is empty.
        EXPECT_EQ(h.settings.values[fakes::Settings::Key()], typed);
        EXPECT_EQ(h.process.ends, 0);
        EXPECT_TRUE(h.process.started.isEmpty());
    }
}

TEST(RestartApp, SavesStartsTheExecutableAndEnds)
{
    fakes::Harness h;
    h.app->Main().Control<QLineEdit>("txtEmail")->setText(QStringLiteral("typed@x.org"));
    // The address is typed but never confirmed; RestartApp saves it from the field itself.
    h.app->Process().RestartApp();
    EXPECT_EQ(h.settings.values[fakes::Settings::Key()], "typed@x.org");
    EXPECT_EQ(h.process.started, QStringList{"/opt/brisvane/bin/brisvane"});
    // The new copy reads the address at its start: it must be saved by then.
    EXPECT_EQ(h.process.emailAtStart, QStringList{"typed@x.org"});
    EXPECT_EQ(h.process.ends, 1);
    // After ending, the process module reports itself as no longer running.
    EXPECT_FALSE(h.app->Process().Running());
}

TEST(RestartApp, MissingExecutableStartsNothingButStillEnds)
{
    fakes::Harness h;
    // The fake reports the executable as absent.
    h.process.exists = false;
    h.app->Process().RestartApp();
    // The address is still saved exactly once even though nothing is started.
    EXPECT_EQ(h.settings.writes, 1);
    EXPECT_TRUE(h.process.started.isEmpty());
    EXPECT_EQ(h.process.ends, 1);
}

TEST(AppDir, EndsInExactlyOneSeparator)
{
    // Three cases: the root keeps its single separator, a folder without one gains it, and a
    // folder that already ends in one is not doubled.
    for (const auto& [dir, expected] : {std::pair{"/", "/"}, std::pair{"/opt/brisvane", "/opt/brisvane/"},
                                        std::pair{"/usr/bin/", "/usr/bin/"}}) {
        fakes::Harness h;
        h.process.dir = QString::fromLatin1(dir);
        EXPECT_EQ(h.app->Process().AppDir(), expected);
    }
}

TEST(SetStatus, PutsOneSpaceFirst)
{
    fakes::Harness h;
    h.app->Main().SetStatus(QStringLiteral("Connecting..."));
    EXPECT_EQ(h.app->Main().Control<QLabel>("lblProgress")->text(), " Connecting...");
    // An empty status still yields the leading space alone, so the label is never empty.
    h.app->Main().SetStatus(QString());
    EXPECT_EQ(h.app->Main().Control<QLabel>("lblProgress")->text(), " ");
}

TEST(LogOut, RestartsWithoutAQuestion)
{
    fakes::Harness h;
    // The list panel is shown first so Log Out is clicked where it appears.
    h.app->Main().ShowLists();
    h.app->Main().Control<QPushButton>("cmdLogOut")->click();
    // No message is recorded, so the restart follows the click directly and ends the process once.
    EXPECT_TRUE(h.ui.messages.empty());
    EXPECT_EQ(h.process.ends, 1);
}

TEST(ShowLists, SwapsThePanelsAndSelectsTheContactList)
{
    fakes::Harness h;
    frmMain& f = h.app->Main();
    // The Block List option is checked beforehand so that ShowLists can be seen resetting the
    // choice to the Contact List.
    f.Control<QRadioButton>("optBL")->setChecked(true);
    f.show();
    h.app->Main().ShowLists();
    EXPECT_TRUE(f.Control<QGroupBox>("fraLogin")->isHidden());
    EXPECT_FALSE(f.Control<QWidget>("picAll")->isHidden());
    // At 15 twips per pixel 60 gives 4; the outer size below rounds to the nearest pixel, since
    // 7375/15 is about 491.7, giving 492, and 3040/15 is about 202.7, giving 203.
    EXPECT_EQ(f.Control<QWidget>("picAll")->pos(), QPoint(4, 4));  // 60 twips at 96 dpi
    EXPECT_TRUE(f.Control<QRadioButton>("optFL")->isChecked());
    EXPECT_FALSE(f.Control<QGroupBox>("fraFL")->isHidden());
    EXPECT_TRUE(f.Control<QGroupBox>("fraAL")->isHidden());
    EXPECT_TRUE(f.Control<QGroupBox>("fraBL")->isHidden());
    // 7375 x 3040 twips outer; the offscreen platform draws no frame.
    EXPECT_EQ(f.frameGeometry().size(), QSize(492, 203));
}

TEST(Options, EachShowsItsFrameOnly)
{
    fakes::Harness h;
    frmMain& f = h.app->Main();
    h.app->Main().ShowLists();
    QRadioButton* options[] = {f.Control<QRadioButton>("optFL"), f.Control<QRadioButton>("optAL"), f.Control<QRadioButton>("optBL")};
    QWidget* frames[] = {f.Control<QGroupBox>("fraFL"), f.Control<QGroupBox>("fraAL"), f.Control<QGroupBox>("fraBL")};
    // The sequence repeats options (2 then 2, 0 then 0), so clicking the option that is already
    // checked must keep its own frame shown and the other two hidden.
    for (int clicked : {1, 2, 2, 0, 0, 1}) {
        options[clicked]->click();
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(frames[i]->isHidden(), i != clicked) << clicked << " " << i;
    }
}

TEST(ListInfo, ExplainsTheSelectedList)
{
    // Each case pairs an option index (0 contact, 1 allow, 2 block) with the exact title and text
    // expected for it, CR LF line breaks included.
    const struct {
        int option;
        const char* title;
        const char* text;
    } cases[] = {
        {0, "Contact List",
         "This is the list of people who you have on your contact list, but who don't have you on their contact lists anymore.\r\n"
         "These users are also called to as \"Fake Friends\", because they will never talk to you, but they don't mind u talking to them."},
        {1, "Allow List",
         "This is the list of people who are allowed to see you online, but who don't have you on their contact lists, and who you don't have on yours.\r\n"
         "Why allowing them to see you online, when they don't even have you on their list?"},
        {2, "Block List",
         "This is the list of people that are on your bock list, but that you have deleted and who don't have you on their contact list anymore.\r\n"
         "If you're not on their contact list anymore, they can't talk to you, se there is no point in blocking them, is there?"},
    };
    for (const auto& c : cases) {
        fakes::Harness h;
        frmMain& f = h.app->Main();
        h.app->Main().ShowLists();
        QRadioButton* options[] = {f.Control<QRadioButton>("optFL"), f.Control<QRadioButton>("optAL"), f.Control<QRadioButton>("optBL")};
        // The click on the option decides which text the Info button explains.
        options[c.option]->click();
        f.Control<QPushButton>("cmdInfo")->click();
        // ASSERT rather than EXPECT, so messages[0] is only read when exactly one message was
        // shown.
        ASSERT_EQ(h.ui.messages.size(), 1u);
        EXPECT_EQ(h.ui.messages[0].title, c.title);
        EXPECT_EQ(h.ui.messages[0].text, c.text);
        EXPECT_EQ(h.ui.messages[0].icon, MsgIcon::Information);
        EXPECT_EQ(h.ui.messages[0].buttons, MsgButtons::Ok);
    }
}

TEST(ListInfo, NothingSelectedShowsNothing)
{
    fakes::Harness h;
    frmMain& f = h.app->Main();
    for (QRadioButton* option : {f.Control<QRadioButton>("optFL"), f.Control<QRadioButton>("optAL"), f.Control<QRadioButton>("optBL")}) {
        // An auto-exclusive radio button ignores setChecked(false) while it is the checked one, so
        // exclusivity is turned off first to leave all three options unchecked.
        option->setAutoExclusive(false);
        option->setChecked(false);
    }
    // With no option checked, Info has no list to explain and records no message.
    f.Control<QPushButton>("cmdInfo")->click();
    EXPECT_TRUE(h.ui.messages.empty());
}

TEST(Keyboard, ListPanelFocusOrder)
{
    fakes::Harness h;
    frmMain& f = h.app->Main();
    ASSERT_TRUE(ShowActive(f));
    h.app->Main().ShowLists();
    // Choosing the Allow List shows its frame, so lstAL and its buttons take part in the tab
    // chain.
    f.Control<QRadioButton>("optAL")->click();
    f.Control<ListBox>("lstAL")->setFocus();
    std::vector<QWidget*> order;
    // Seven presses cover the six widgets of the list panel plus one wrap back to the list.
    for (int i = 0; i < 7; ++i) {
        order.push_back(QApplication::focusWidget());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    EXPECT_EQ(order, (std::vector<QWidget*>{f.Control<ListBox>("lstAL"), f.Control<QPushButton>("cmdAL"), f.Control<QPushButton>("cmdALSel"), f.Control<QRadioButton>("optAL"), f.Control<QPushButton>("cmdInfo"), f.Control<QPushButton>("cmdLogOut"), f.Control<ListBox>("lstAL")}));
}

}  // namespace

namespace {

TEST(Keyboard, ArrowKeysMoveBetweenTheOptions)
{
    fakes::Harness h;
    frmMain& f = h.app->Main();
    ASSERT_TRUE(ShowActive(f));
    h.app->Main().ShowLists();
    f.Control<QRadioButton>("optFL")->setFocus();
    // Down on a focused radio button checks the next one in the group, and that check alone swaps
    // the visible frame.
    QTest::keyClick(f.Control<QRadioButton>("optFL"), Qt::Key_Down);
    EXPECT_TRUE(f.Control<QRadioButton>("optAL")->isChecked());
    EXPECT_FALSE(f.Control<QGroupBox>("fraAL")->isHidden());
    EXPECT_TRUE(f.Control<QGroupBox>("fraFL")->isHidden());
}

}  // namespace

// A harness that runs many sessions on one window renews the modules between
// them: everything a session left behind goes, the window stays and hands its
// events to the new modules.
TEST(RenewModules, FreshModulesBehindTheSameWindow)
{
    // Builds an ended session: the burst closes with OUT and trails bytes with no line end, so the
    // old modules have stopped the process, used transaction ids and stored one contact.
    fakes::Harness h;
    h.Connected();
    h.sock.Arrive("CHL 0 1\r\nSYN 1 12 3 0\r\nLST a@x.org A 1 0\r\nOUT OTH\r\nXY");
    ASSERT_FALSE(h.app->Process().Running());
    ASSERT_GT(h.app->Protocol().TrID(), 0);
    ASSERT_EQ(h.app->Contact().Store().Contacts.size(), 1u);
    // The window's address is kept to prove the renewal replaces the modules but not the window.
    frmMain* const window = &h.app->Main();

    // After renewal every piece of session state is back at its start: ids, framer input, the
    // silence watch, the address, the secrets and the contact store.
    h.app->RenewModules();
    EXPECT_EQ(&h.app->Main(), window);
    EXPECT_TRUE(h.app->Process().Running());
    EXPECT_EQ(h.app->Protocol().TrID(), 0);
    EXPECT_TRUE(h.app->Protocol().Framer().Pending().isEmpty());
    EXPECT_FALSE(h.app->Protocol().Framer().Overflowed());
    EXPECT_FALSE(h.app->Protocol().WatchingSilence());
    EXPECT_TRUE(h.app->Protocol().Email().isEmpty());
    EXPECT_FALSE(h.app->SSL().HoldsSecrets());
    EXPECT_EQ(h.app->Contact().Store().Announced, 0);
    EXPECT_TRUE(h.app->Contact().Store().Contacts.empty());
    EXPECT_TRUE(h.app->Contact().Store().colFL.empty());

    // The ending closed the connection; the next session has one again.
    EXPECT_EQ(h.sock.orderlyCloses, 1);
    // The connection is restored by hand and the wire cleared, so only the new modules' reply is
    // seen.
    h.sock.connected = true;
    h.sock.wire.clear();
    h.sock.Arrive("CHL 0 1\r\n");
    // The new protocol module answers the challenge with transaction id 0, so its counter really
    // did restart.
    EXPECT_TRUE(h.sock.wire.startsWith("QRY 0 "));
}
