// SPDX-FileCopyrightText: 2026 Brisvane developers
// SPDX-License-Identifier: MIT

// Against the local service: server text that would end a line or a header
// early never reaches the wire, and odd addresses are neither merged nor sent
// on in pieces.
#include "Live.h"

namespace {

using platform::MsgAnswer;

struct PassportCase {
    const char* name;
    QStringList args;
    int requests;  // how many Passport requests were made before the program stopped
};

void PrintTo(const PassportCase& c, std::ostream* os) { *os << c.name; }

class LiveHostilePassport : public ::testing::TestWithParam<PassportCase> {};

// Each is a failed sign-in: no request carries the text, nothing more goes to
// the notification server, and the program restarts.
TEST_P(LiveHostilePassport, IsAFailedSignIn)
{
    Live live(GetParam().args);
    ASSERT_TRUE(live.StartAndLogIn(kDemo, kDemoPassword));
    ASSERT_TRUE(live.WaitForRestart());
    EXPECT_EQ(live.ui.Titles(), QStringList{"Authentication failed"});
    const QByteArray https = live.service.Received("https.log");
    EXPECT_EQ(https.count("GET "), GetParam().requests) << https.toStdString();
    const QByteArray ns = live.service.Received("ns-1.bin");
    EXPECT_FALSE(ns.contains("TWN S")) << ns.toStdString();
    EXPECT_FALSE(ns.contains("OUT")) << ns.toStdString();
    EXPECT_TRUE(ns.endsWith("USR 1 TWN I demo@brisvane.test \r\n")) << ns.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LiveHostilePassport,
    ::testing::Values(
        PassportCase{"TicketSpanningALineEnd", {"--ticket", "t=a%0D%0AX:%20y"}, 2},
        PassportCase{"TicketWithAControlByte", {"--ticket", "t=a%01b"}, 2},
        PassportCase{"ChallengeWithAControlByte", {"--twn-challenge", "lc=1033%01x"}, 0},
        PassportCase{"ChallengeWithADelete", {"--twn-challenge", "lc=1033%7Fx"}, 0},
        PassportCase{"LoginAddressWithAControlByte", {"--dalogin", "127.0.0.1/a%01b"}, 1},
        PassportCase{"RedirectWithAControlByte",
                     {"--passport", "redirect", "--location", "https://127.0.0.1/a%01b"}, 2}),
    [](const auto& info) { return std::string(info.param.name); });

// Addresses with control bytes are counted but never shown or sent. Two
// different addresses that are not UTF-8 stay two: one on the reverse list
// does not hide the other, which is stale, and its removal carries its own
// bytes.
TEST(LiveHostileLists, OddAddressesAreNeitherShownInPiecesNorMerged)
{
    const QString account = QStringLiteral("tester@brisvane.test:1:");
    Live live({"--extra-contact", account + "ctl%01@x.test", "--extra-contact", account + "lf%0A@x.test",
               "--extra-contact", account + "del%7F@x.test", "--extra-contact", account + "%FFa@x.test",
               "--extra-contact", QStringLiteral("tester@brisvane.test:8:%FEa@x.test")});
    ASSERT_TRUE(live.StartAndLogIn(QStringLiteral("tester@brisvane.test"), QString::fromUtf8("pa ss:w\xc3\xb6rd")));
    ASSERT_TRUE(live.WaitForLists());
    frmMain& f = live.Form();
    ASSERT_EQ(f.Control<ListBox>("lstFL")->count(), 2);
    EXPECT_EQ(live.app->Contact().Store().ContactsReceived, 11);
    EXPECT_EQ(f.Control<QGroupBox>("fraFL")->title(), "Contact List (2/3)");
    for (int i = 0; i < f.Control<ListBox>("lstFL")->count(); ++i)
        EXPECT_FALSE(f.Control<ListBox>("lstFL")->text(i).contains(QLatin1Char('\n')));

    live.ui.answers = {MsgAnswer::Yes};
    f.Control<QPushButton>("cmdFL")->click();
    ASSERT_TRUE(live.WaitForRestart());
    EXPECT_EQ(live.ui.Titles(), (QStringList{"Clean List?", "Done", "Contact List Changes"}));
    ASSERT_TRUE(live.service.WaitForReceived("ns-1.bin", "REM 6 FL ", 5000));
    const QByteArray ns = live.service.Received("ns-1.bin");
    EXPECT_TRUE(ns.contains("FL \xff" "a@x.test\r\n")) << ns.toStdString();
    EXPECT_TRUE(ns.contains("FL Two@Example.com\r\n"));
    EXPECT_EQ(ns.count("REM "), 2);
    EXPECT_FALSE(ns.contains("ctl\x01") || ns.contains("lf\n") || ns.contains("del\x7f"));
    // The service took each removal as naming one of its contacts: it refused none.
    EXPECT_FALSE(live.service.ServiceLog().contains(" for \"")) << live.service.ServiceLog().toStdString();
    EXPECT_EQ(live.ui.Titles(), (QStringList{"Clean List?", "Done", "Contact List Changes"}));
}

}  // namespace
