// SPDX-FileCopyrightText: 2026 Brisvane developers
// SPDX-License-Identifier: MIT

#include "Live.h"

#include <QRegularExpression>
#include <ostream>

namespace {

using platform::MsgIcon;

// The wrong-password text, which mentions the account. It is reused by the redirect endings, whose
// Passport refusal shows the same message.
const QString kAuthFailed = QStringLiteral(
    "There was a problem signing you in. The server returned an \"Authentication failed\" error code.\r\n"
    "Perhaps you entered the wrong password for that account, or the .Net service is under maintenance.");

// The CVR line is the same for the dispatch and notification servers. The space after the address,
// before CRLF, is part of the expected bytes.
QByteArray ClientVersion(const QByteArray& email)
{
    return "CVR 2 0x0409 win 4.10 i386 MSNMSGR 5.0.0544 MSMSGS " + email + " \r\n";
}

// Checks everything the program sent to each server, the nexus and login requests, and the status
// lines shown during a clean sign-in.
TEST(LiveSignIn, TheWholeExchangeByteForByte)
{
    Live live;
    ASSERT_TRUE(live.StartAndLogIn(kDemo, kDemoPassword));
    ASSERT_TRUE(live.WaitForLists());
    // The streamed text is built only when the assertion fails, so messages[0] exists whenever it
    // is read.
    ASSERT_TRUE(live.ui.messages.empty()) << live.ui.messages[0].text.toStdString();

    const QByteArray email = kDemo.toUtf8();
    // The dispatch server sees only the version, the client version and the first USR. Nothing
    // follows, because the connection moves to the notification server after that.
    EXPECT_EQ(live.service.Received("dispatch-1.bin"),
              "VER 0 MSNP9\r\n" + ClientVersion(email) + "USR 1 TWN I " + email + " \r\n");
    const QString ns = QString::fromUtf8(live.service.Received("ns-1.bin"));
    // The ticket differs on every run, so only its t= and p= shape is matched. The rest is escaped
    // literally, and the anchored pattern allows no extra bytes before or after.
    const QRegularExpression exchange(QRegularExpression::anchoredPattern(QRegularExpression::escape(
        QString::fromUtf8("VER 1 MSNP9\r\n" + ClientVersion(email) + "USR 1 TWN I " + email + " \r\nUSR 2 TWN S ")) +
        QStringLiteral("t=[^\\r\\n ]+&p=[^\\r\\n ]+\\r\\nSYN 3 0\\r\\nCHG 4 HDN\\r\\n")));
    EXPECT_TRUE(exchange.match(ns).hasMatch()) << ns.toStdString();

    // The nexus request carries no credentials; the login request carries them escaped.
    const QByteArray https = live.service.Received("https.log");
    const qsizetype login = https.indexOf("GET /login2.srf");
    // Greater than 0, not just found: the nexus request must come before the login request in the
    // log.
    ASSERT_GT(login, 0);
    EXPECT_FALSE(https.left(login).contains("Authorization"));
    EXPECT_TRUE(https.mid(login).contains(
        "Authorization: Passport1.4 OrgVerb=GET,OrgURL=http%3A%2F%2Fmessenger%2Emsn%2Ecom,sign-in="
        "%64%65%6D%6F%40%62%72%69%73%76%61%6E%65%2E%74%65%73%74,pwd=%62%72%69%73%76%61%6E%65,lc=1033,"));

    // The number of "Receiving Lists" percentages depends on the list sizes. So only the first ten
    // and the last two statuses are pinned, which makes 12 the minimum.
    ASSERT_GE(live.statuses.size(), 12);
    EXPECT_EQ(live.statuses.mid(0, 10),
              (QStringList{" Connecting...", " Connected. Protocol Established.", " Sending Email Address...",
                           " Redirected to Notification Server.", " Connected. Protocol Established.",
                           " Sending Email Address...", " SSL Authentication Started", " Sending Password...",
                           " Username and password verified", " Receiving Lists: 0%"}));
    EXPECT_EQ(live.statuses.mid(live.statuses.size() - 2),
              (QStringList{" Receiving Lists: 100%", " Login completed! Sorting Lists..."}));
}

// The dispatch server writes more after its transfer: a challenge and the
// start of a line. None of it is answered, and none of it is read as part of
// the notification server's lines: the sign-in goes on as if it never came.
TEST(LiveSignIn, WhatFollowsTheTransferIsLeftBehind)
{
    Live live({QStringLiteral("--inject"), QStringLiteral("ds-usr=USR%204%20TWN%20S%20from-dispatch%0D%0AJUNK")});
    ASSERT_TRUE(live.StartAndLogIn(kDemo, kDemoPassword));
    ASSERT_TRUE(live.WaitForLists());
    EXPECT_TRUE(live.ui.messages.empty()) << live.ui.messages[0].text.toStdString();
    // Had the injected bytes been read as notification server lines, their ticket text would reach
    // the login request or cause a second one.
    EXPECT_FALSE(live.service.Received("https.log").contains("from-dispatch"));
    EXPECT_EQ(live.service.Received("https.log").count("GET /login2.srf"), 1);
}

TEST(LiveSignIn, NonAsciiPasswordTravelsAsEscapedUtf8)
{
    Live live;
    ASSERT_TRUE(live.StartAndLogIn(QStringLiteral("tester@brisvane.test"), QString::fromUtf8("pa ss:wörd")));
    ASSERT_TRUE(live.WaitForLists());
    EXPECT_TRUE(live.ui.messages.empty());
    // The space and colon are escaped, and the non-ASCII letter goes out as its two UTF-8 bytes,
    // each escaped.
    EXPECT_TRUE(live.service.Received("https.log").contains(",pwd=%70%61%20%73%73%3A%77%C3%B6%72%64,"));
}

TEST(LiveSignIn, EveryByteDeliveredAloneStillSignsIn)
{
    Live live({QStringLiteral("--split"), QStringLiteral("1")});
    ASSERT_TRUE(live.StartAndLogIn(QStringLiteral("clean@brisvane.test"), QStringLiteral("clean")));
    ASSERT_TRUE(live.WaitForLists());
    EXPECT_TRUE(live.ui.messages.empty());
    // This account's list sizes are fixed by the service, so the caption proves the lists were
    // assembled from one-byte reads.
    EXPECT_EQ(live.Form().Control<QGroupBox>("fraFL")->title(), "Contact List (0/2)");
}

TEST(LiveSignIn, RevivalServiceForms)
{
    Live live({QStringLiteral("--nexus-form"), QStringLiteral("revival")});
    ASSERT_TRUE(live.StartAndLogIn(kDemo, kDemoPassword));
    ASSERT_TRUE(live.WaitForLists());
    EXPECT_TRUE(live.ui.messages.empty());
    // Signed in and showing the lists, not restarted.
    EXPECT_EQ(live.process.ends, 0);
    // The lists panel is shown and the login frame hidden: the form switched views rather than
    // ending.
    EXPECT_FALSE(live.Form().Control<QWidget>("picAll")->isHidden());
    EXPECT_TRUE(live.Form().Control<QGroupBox>("fraLogin")->isHidden());
}

// The challenge comes in the same write as USR OK: the rest of that arrival
// is handled before the list request goes out. The service closes the
// connection on a wrong answer.
TEST(LiveSignIn, ChallengeRightAfterTheUserIsAcceptedIsAnswered)
{
    Live live({QStringLiteral("--chl-at"), QStringLiteral("usr-ok"), QStringLiteral("--chl-text"),
               QStringLiteral("15570131571988941333")});
    ASSERT_TRUE(live.StartAndLogIn(kDemo, kDemoPassword));
    ASSERT_TRUE(live.WaitForLists());
    EXPECT_TRUE(live.ui.messages.empty());
    // The 32-byte answer follows the QRY header with no line ending. SYN is numbered 4 because QRY
    // took 3, which shows the challenge was answered before the list request.
    EXPECT_TRUE(live.service.Received("ns-1.bin").contains(
        "QRY 3 msmsgs@msnmsgr.com 32\r\n8f2f5a91b72102cd28355e9fc9000d6eSYN 4 0\r\nCHG 5 HDN\r\n"));
}

// One sign-in that ends in a message box and a restart, with what that box and the notification
// server log must show.
struct EndingCase {
    const char* name;
    QStringList args;
    QString email, password;
    QString title;
    MsgIcon icon;
    // When empty, the text is not compared at all; only the title and icon are checked.
    QString text;  // empty: only the start is checked
    // False for endings that come before the program sends its first USR, so no USR line is
    // expected in the log.
    bool challenged = true;  // the notification server asked for a ticket
};

// Test lists and failure reports name a case by its name, not its bytes.
void PrintTo(const EndingCase& c, std::ostream* os) { *os << c.name; }

class LiveEndings : public ::testing::TestWithParam<EndingCase> {};

TEST_P(LiveEndings, ShowTheirMessageAndRestart)
{
    const EndingCase& c = GetParam();
    Live live(c.args);
    ASSERT_TRUE(live.StartAndLogIn(c.email, c.password));
    // On failure, the progress label shows how far the sign-in got.
    ASSERT_TRUE(live.WaitForRestart()) << live.Form().Control<QLabel>("lblProgress")->text().toStdString();
    ASSERT_EQ(live.ui.messages.size(), 1u);
    EXPECT_EQ(live.ui.messages[0].title, c.title);
    EXPECT_EQ(live.ui.messages[0].icon, c.icon);
    if (!c.text.isEmpty()) {
        EXPECT_EQ(live.ui.messages[0].text, c.text);
    }
    // The restart reads the saved address as it stood at StartDetached, so the typed address must
    // have been saved before the restart.
    EXPECT_EQ(live.process.emailAtStart, QStringList{c.email});
    // Where the server asked for a ticket, none went out.
    const QByteArray ns = live.service.Received("ns-1.bin");
    // Checked both ways: the first USR is present exactly when the case expects a ticket request.
    EXPECT_EQ(ns.contains("USR 1 TWN I "), c.challenged);
    if (c.challenged) {
        EXPECT_FALSE(ns.contains("TWN S "));
    }
}

// The unknown-account text: like kAuthFailed but without "for that account".
const QString k911 = QStringLiteral(
    "There was a problem signing you in. The server returned an \"Authentication failed\" error code.\r\n"
    "Perhaps you entered the wrong password, or the .Net service is under maintenance.");

// Tests are named by the case name. The certificate and plain-HTTP endings leave the text empty,
// so only their title and icon are checked.
INSTANTIATE_TEST_SUITE_P(
    Cases, LiveEndings,
    ::testing::Values(
        EndingCase{"WrongPassword", {}, kDemo, "wrong", "Authentication failed", MsgIcon::Information, kAuthFailed},
        EndingCase{"UnknownAccount", {}, "nobody@else.test", "x", "Authentication failed", MsgIcon::Information, k911},
        EndingCase{"TwoRedirects", {"--passport", "redirect2"}, kDemo, kDemoPassword, "Authentication failed",
                   MsgIcon::Information, kAuthFailed},
        EndingCase{"RedirectInTheClear", {"--passport", "redirect-http"}, kDemo, kDemoPassword,
                   "Authentication failed", MsgIcon::Information, kAuthFailed},
        EndingCase{"Error540", {"--fail", "ns-cvr:540"}, kDemo, kDemoPassword, "Challenge Error...",
                   MsgIcon::Error, "Wrong Challenge sent to server.\r\nThe session has been closed.", false},
        EndingCase{"OutOthAtVersion", {"--fail", "ns-ver:OUT-OTH"}, kDemo, kDemoPassword, "Signed Out",
                   MsgIcon::Information, "You have signed in from another location.\r\nThis session has been closed.", false},
        EndingCase{"OutSsdAtVersion", {"--fail", "ds-cvr:OUT-SSD"}, kDemo, kDemoPassword, "Singed Out",
                   MsgIcon::Information,
                   "The server is going down. Please check .Net's service status.\r\nThis session has been closed.", false},
        EndingCase{"ExpiredCertificate", {"--cert", "expired"}, kDemo, kDemoPassword, "Passport Unreachable",
                   MsgIcon::Error, {}},
        EndingCase{"CertificateForAnotherHost", {"--cert", "wronghost"}, kDemo, kDemoPassword,
                   "Passport Unreachable", MsgIcon::Error, {}},
        EndingCase{"UnknownAuthority", {"--cert", "unknownca"}, kDemo, kDemoPassword, "Passport Unreachable",
                   MsgIcon::Error, {}},
        EndingCase{"PlainHttpOnTheHttpsPort", {"--https-plain"}, kDemo, kDemoPassword, "Passport Unreachable",
                   MsgIcon::Error, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LiveSignIn, RedirectThenSuccess)
{
    // The service answers the first login request with a redirect and then accepts the credentials
    // at the new place.
    Live live({QStringLiteral("--passport"), QStringLiteral("redirect")});
    ASSERT_TRUE(live.StartAndLogIn(kDemo, kDemoPassword));
    ASSERT_TRUE(live.WaitForLists());
    EXPECT_TRUE(live.ui.messages.empty());
    const QByteArray https = live.service.Received("https.log");
    // Two headers: the credentials go once before the redirect and once after it.
    EXPECT_EQ(https.count("Authorization: Passport1.4"), 2);
}

TEST(LiveSignIn, CertificateFailuresNeverSendTheCredentials)
{
    // Each pass builds its own Live, which is torn down at the end of the pass. "plain" maps to
    // --https-plain instead of a certificate kind.
    for (const char* cert : {"expired", "wronghost", "unknownca", "plain"}) {
        Live live(QByteArray(cert) == "plain" ? QStringList{QStringLiteral("--https-plain")}
                                              : QStringList{QStringLiteral("--cert"), QString::fromLatin1(cert)});
        ASSERT_TRUE(live.StartAndLogIn(kDemo, kDemoPassword));
        ASSERT_TRUE(live.WaitForRestart());
        EXPECT_FALSE(live.service.Received("https.log").contains("Authorization")) << cert;
        // Neither the credentials nor the login path may reach the service when the TLS connection
        // is not accepted.
        EXPECT_FALSE(live.service.Received("https.log").contains("/login2.srf")) << cert;
    }
}

TEST(LiveSignIn, RefusedConnectionIsASocketError)
{
    Live live;
    ASSERT_TRUE(live.Start());
    // Nothing listens on the dispatch port any more.
    live.service.Stop();
    live.LogIn(kDemo, kDemoPassword);
    ASSERT_TRUE(live.WaitForRestart());
    ASSERT_EQ(live.ui.messages.size(), 1u);
    // The title carries the socket error number and the icon is None. The description comes from
    // the socket, so only its presence is checked.
    EXPECT_EQ(live.ui.messages[0].title, "Winsock Error 10061");
    EXPECT_EQ(live.ui.messages[0].icon, MsgIcon::None);
    EXPECT_FALSE(live.ui.messages[0].text.isEmpty());
}

}  // namespace
