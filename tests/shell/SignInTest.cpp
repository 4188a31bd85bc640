// SPDX-FileCopyrightText: 2026 Brisvane developers
// SPDX-License-Identifier: MIT

#include "fakes/Fakes.h"
#include "passport/mdlSSL.h"
#include "session/mdlProtocol.h"
#include "shell/frmMain.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <ostream>

using platform::MsgButtons;
using platform::MsgIcon;

namespace {


// The message says the session has been closed, so it is: one message, then
// the restart, and nothing more is tried.
TEST(SendWhileNotConnected, ShowsTheMessageOnceAndRestarts)
{
    fakes::Harness h;
    EXPECT_FALSE(h.app->Protocol().SendCommand("SYN", "0"));
    EXPECT_FALSE(h.app->Protocol().SendCommand("SYN", "0"));
    // The message comes from the event loop, once the send's caller is done.
    EXPECT_TRUE(h.ui.messages.empty());
    fakes::Settle();
    EXPECT_TRUE(h.sock.sent.empty());
    EXPECT_EQ(h.app->Protocol().TrID(), 0);
    ASSERT_EQ(h.ui.messages.size(), 1u);
    EXPECT_EQ(h.ui.messages[0].text, "The connection to the server has been interrupted and your session has been closed.");
    EXPECT_EQ(h.ui.messages[0].title, "Connection Closed.");
    EXPECT_EQ(h.ui.messages[0].icon, MsgIcon::None);
    EXPECT_EQ(h.ui.messages[0].buttons, MsgButtons::Ok);
    EXPECT_EQ(h.process.ends, 1);
}

// ---- Endings -------------------------------------------------------------------

// The session's message goes up as a box, then the program restarts with the
// typed address remembered; the messages themselves are the session's tests'.
TEST(Endings, ShowTheirMessageThenRestart)
{
    for (const QByteArray line : {"OUT OTH", "OUT SSD", "540 7", "911 3"}) {
        fakes::Harness h;
        h.Connected(QStringLiteral("typed@x.org"));
        h.sock.Arrive(line + "\r\nVER 9 MSNP9\r\n");
        ASSERT_EQ(h.ui.messages.size(), 1u) << line.constData();
        EXPECT_EQ(h.ui.messages[0].buttons, MsgButtons::Ok);
        EXPECT_EQ(h.process.ends, 1);
        EXPECT_EQ(h.process.started, QStringList{"/opt/brisvane/bin/brisvane"});
        EXPECT_EQ(h.process.emailAtStart, QStringList{"typed@x.org"});
        EXPECT_TRUE(h.sock.sent.empty());
    }
}

TEST(SocketError, ClosesShowsTheNumberAndRestarts)
{
    fakes::Harness h;
    h.sock.Fail(10061, QStringLiteral("Connection refused"));
    fakes::Settle();
    EXPECT_EQ(h.sock.closes, 1);
    ASSERT_EQ(h.ui.messages.size(), 1u);
    EXPECT_EQ(h.ui.messages[0].text, "Connection refused");
    EXPECT_EQ(h.ui.messages[0].title, "Winsock Error 10061");
    EXPECT_EQ(h.ui.messages[0].icon, MsgIcon::None);
    EXPECT_EQ(h.process.ends, 1);
}

// ---- Log In and the whole sign-in -----------------------------------------------

TEST(LogIn, DoesNothingUnlessBothFieldsHoldText)
{
    for (const auto& [email, password] : {std::pair{"", "pw"}, std::pair{"a@b.c", ""}, std::pair{"", ""}}) {
        fakes::Harness h;
        frmMain& f = h.app->Main();
        f.Control<QLineEdit>("txtEmail")->setText(QString::fromUtf8(email));
        f.Control<QLineEdit>("txtPassword")->setText(QString::fromUtf8(password));
        const QString before = f.Control<QLabel>("lblProgress")->text();
        f.Control<QPushButton>("cmdLogin")->click();
        EXPECT_EQ(f.Control<QLabel>("lblProgress")->text(), before);
        EXPECT_TRUE(f.Control<QLineEdit>("txtEmail")->isEnabled());
        EXPECT_TRUE(f.Control<QPushButton>("cmdLogin")->isEnabled());
        EXPECT_TRUE(h.sock.connects.isEmpty());
    }
}

// A space or a control byte inside the address would split the sign-in lines:
// such an address is refused before anything is sent. Surrounding spaces go.
struct AddressCase {
    const char* name;
    QString typed;
    QByteArray sentAs;  // empty: refused
};

void PrintTo(const AddressCase& c, std::ostream* os) { *os << c.name; }

class LogInAddress : public ::testing::TestWithParam<AddressCase> {};

TEST_P(LogInAddress, IsCheckedBeforeAnythingIsSent)
{
    fakes::Harness h;
    frmMain& f = h.app->Main();
    f.Control<QLineEdit>("txtEmail")->setText(GetParam().typed);
    f.Control<QLineEdit>("txtPassword")->setText(QStringLiteral(" "));
    f.Control<QPushButton>("cmdLogin")->click();
    if (GetParam().sentAs.isEmpty()) {
        ASSERT_EQ(h.ui.messages.size(), 1u);
        EXPECT_EQ(h.ui.messages[0].text, "The e-mail address cannot contain spaces or line breaks.");
        EXPECT_EQ(h.ui.messages[0].title, "Log In");
        EXPECT_EQ(h.ui.messages[0].icon, MsgIcon::Error);
        EXPECT_TRUE(h.sock.connects.isEmpty());
        EXPECT_TRUE(f.Control<QLineEdit>("txtEmail")->isEnabled());
        EXPECT_EQ(h.process.ends, 0);
        return;
    }
    EXPECT_TRUE(h.ui.messages.empty());
    EXPECT_EQ(h.sock.connects, QStringList{"messenger.test:1863"});
    h.sock.Accept();
    h.sock.Arrive("VER 0 MSNP9\r\nCVR 1 x\r\n");
    EXPECT_EQ(h.sock.wire, "VER 0 MSNP9\r\nCVR 2 0x0409 win 4.10 i386 MSNMSGR 5.0.0544 MSMSGS " + GetParam().sentAs +
                               " \r\nUSR 1 TWN I " + GetParam().sentAs + " \r\n");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LogInAddress,
    ::testing::Values(AddressCase{"Plain", QStringLiteral("a@b.c"), "a@b.c"},
                      AddressCase{"SurroundingSpacesTrimmed", QStringLiteral("  a@b.c "), "a@b.c"},
                      AddressCase{"InnerSpace", QStringLiteral("a @b.c"), {}},
                      AddressCase{"LineBreak", QStringLiteral("a@b.c\r\nOUT"), {}},
                      AddressCase{"LoneLineFeed", QStringLiteral("a@b.c\nx"), {}},
                      AddressCase{"Tab", QStringLiteral("a\t@b.c"), {}},
                      AddressCase{"DeleteByte", QStringLiteral("a\x7f@b.c"), {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LogIn, SpacesAloneAreNoAddress)
{
    fakes::Harness h;
    frmMain& f = h.app->Main();
    f.Control<QLineEdit>("txtEmail")->setText(QStringLiteral("   "));
    f.Control<QLineEdit>("txtPassword")->setText(QStringLiteral("pw"));
    f.Control<QPushButton>("cmdLogin")->click();
    EXPECT_TRUE(h.sock.connects.isEmpty());
    EXPECT_TRUE(h.ui.messages.empty());
}

TEST(LogIn, ConnectsDisablesTheFieldsAndNamesTheAccount)
{
    fakes::Harness h;
    frmMain& f = h.app->Main();
    f.Control<QLineEdit>("txtEmail")->setText(QStringLiteral("user@example.com"));
    f.Control<QLineEdit>("txtPassword")->setText(QStringLiteral("secret"));
    f.Control<QPushButton>("cmdLogin")->click();
    EXPECT_EQ(f.Control<QLabel>("lblProgress")->text(), " Connecting...");
    EXPECT_FALSE(f.Control<QLineEdit>("txtEmail")->isEnabled());
    EXPECT_FALSE(f.Control<QLineEdit>("txtPassword")->isEnabled());
    EXPECT_FALSE(f.Control<QPushButton>("cmdLogin")->isEnabled());
    EXPECT_EQ(f.Control<QLabel>("lblEmail")->text(), "user@example.com");
    EXPECT_EQ(h.sock.closes, 1);
    EXPECT_EQ(h.sock.connects, QStringList{"messenger.test:1863"});
}

// The password leaves the window at Log In: the field that was typed in goes,
// with its text and its edit history (a line edit keeps each typed character
// there); the one in its place shows as many masked characters and holds
// none of the password, as a person and a screen reader see it.
TEST(LogIn, ThePasswordLeavesTheWindow)
{
    fakes::Harness h;
    frmMain& f = h.app->Main();
    f.Control<QLineEdit>("txtEmail")->setText(QStringLiteral("user@example.com"));
    const QPointer<QLineEdit> typed = f.Control<QLineEdit>("txtPassword");
    QTest::keyClicks(typed, QStringLiteral("s3cr3t!"));
    ASSERT_EQ(typed->text(), "s3cr3t!");
    f.Control<QPushButton>("cmdLogin")->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    EXPECT_TRUE(typed.isNull()) << "the field that was typed in is still there";
    QLineEdit* shown = f.Control<QLineEdit>("txtPassword");
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(f.findChildren<QLineEdit*>(QStringLiteral("txtPassword")).size(), 1);
    EXPECT_EQ(shown->text(), "*******");
    EXPECT_EQ(shown->echoMode(), QLineEdit::Password);
    EXPECT_EQ(shown->accessibleName(), "Password");
    EXPECT_FALSE(shown->isEnabled());
    EXPECT_TRUE(shown->isVisibleTo(&f));
    // Nothing to undo: the masked text was set, never typed.
    shown->setEchoMode(QLineEdit::Normal);
    EXPECT_FALSE(shown->isUndoAvailable());
    EXPECT_FALSE(shown->isRedoAvailable());
    // The password reached the sign-in all the same.
    EXPECT_TRUE(h.app->SSL().HoldsPassword());
}

TEST(SignIn, WholeExchangeWithIdsAndStatusTexts)
{
    fakes::Harness h;
    frmMain& f = h.app->Main();
    QStringList statuses;
    QObject::connect(&f, &frmMain::StatusShown, [&](const QString& text) { statuses.append(text); });
    f.Control<QLineEdit>("txtEmail")->setText(QStringLiteral("user@example.com"));
    f.Control<QLineEdit>("txtPassword")->setText(QStringLiteral("pw"));

    f.Control<QPushButton>("cmdLogin")->click();
    h.sock.Accept();
    h.sock.Arrive("VER 0 MSNP9\r\n");
    h.sock.Arrive("CVR 1 6.0.0602 6.0.0602 1.0.0000 http://d http://i\r\n");
    h.sock.Arrive("XFR 2 NS 10.1.2.3:1864 0 10.1.2.3:1864\r\n");
    h.sock.Accept();
    h.sock.Arrive("VER 1 MSNP9\r\nCVR 2 6.0.0602 6.0.0602 1.0.0000 http://d http://i\r\n");
    h.http.responses = {
        {true, "HTTP/1.1 200 OK\r\nPassportURLs: DARealm=Passport.Net,DALogin=login.test/login2.srf,DAReg=x\r\n\r\n", {}},
        {true, "HTTP/1.1 200 OK\r\nAuthentication-Info: Passport1.4 da-status=success,from-PP='t=1&p=2',ru=x\r\n\r\n", {}},
    };
    h.sock.Arrive("USR 3 TWN S lc=1033,id=507,tw=40\r\n");
    // Each Passport request goes out from the event loop and is answered there.
    for (int i = 0; i < 2; ++i) {
        fakes::Settle();
        ASSERT_TRUE(h.http.Answer());
    }
    h.sock.Arrive("USR 4 OK user@example.com Name 1 0\r\n");

    EXPECT_EQ(h.sock.connects, (QStringList{"messenger.test:1863", "10.1.2.3:1864"}));
    const QByteArray cvr = "CVR 2 0x0409 win 4.10 i386 MSNMSGR 5.0.0544 MSMSGS user@example.com \r\n";
    const QByteArray usr = "USR 1 TWN I user@example.com \r\n";
    EXPECT_EQ(h.sock.wire, "VER 0 MSNP9\r\n" + cvr + usr + "VER 1 MSNP9\r\n" + cvr + usr +
                               "USR 2 TWN S t=1&p=2\r\nSYN 3 0\r\n");
    // Every text the status line showed, in order: the notification server's
    // greeting repeats the dispatch server's.
    EXPECT_EQ(statuses, (QStringList{" Connecting...", " Connected. Protocol Established.", " Sending Email Address...",
                                     " Redirected to Notification Server.", " Connected. Protocol Established.",
                                     " Sending Email Address...", " SSL Authentication Started",
                                     " Sending Password...", " Username and password verified"}));
    EXPECT_TRUE(h.ui.messages.empty());
}

}  // namespace
