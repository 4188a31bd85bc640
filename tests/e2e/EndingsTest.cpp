// SPDX-FileCopyrightText: 2026 Brisvane developers
// SPDX-License-Identifier: MIT

// Against the local service: a server that goes silent, answers in ways that
// lead nowhere, or drops the connection while a question is up. Every such
// session ends with a message that says what happened, then a restart.
#include "Live.h"

namespace {

using platform::MsgAnswer;

// The service stops answering at a step; after the wait the program says so.
TEST(LiveEndings, ASilentServerIsToldAfterTheWait)
{
    struct Step {
        const char* moment;
        const char* file;
        QByteArray trigger;  // the last line the client sends before the silence
        const char* status;
    };
    const Step steps[] = {
        {"ds-ver", "dispatch-1.bin", "VER 0 MSNP9\r\n", " Connecting..."},
        {"ns-usr-i", "ns-1.bin", "USR 1 TWN I ", " Sending Email Address..."},
        {"lst:3", "ns-1.bin", "SYN 3 0\r\n", " Receiving Lists: 11%"},
        {"chg", "ns-1.bin", "CHG 4 HDN\r\n", " Receiving Lists: 100%"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.moment);
        Live live({QStringLiteral("--silent-at"), QString::fromLatin1(step.moment)}, 2);
        ASSERT_TRUE(live.StartAndLogIn(kDemo, kDemoPassword));
        ASSERT_TRUE(live.service.WaitForReceived(QString::fromLatin1(step.file), step.trigger, 10000));
        ASSERT_TRUE(live.WaitForRestart());
        ASSERT_EQ(live.ui.messages.size(), 1u);
        EXPECT_EQ(live.ui.messages[0].text, "The server has not answered for 2 seconds.\r\nThe session has been closed.");
        EXPECT_EQ(live.ui.messages[0].title, "Connection Timed Out");
        EXPECT_EQ(live.ui.messages[0].icon, platform::MsgIcon::None);
        EXPECT_EQ(live.Form().Control<QLabel>("lblProgress")->text(), step.status);
        EXPECT_TRUE(live.Form().Control<QWidget>("picAll")->isHidden());
    }
}

// A Passport success without a ticket leads nowhere: it is a failed sign-in.
TEST(LiveEndings, ASuccessWithoutATicketIsAFailedSignIn)
{
    for (const char* form : {"empty-ticket", "no-ticket"}) {
        SCOPED_TRACE(form);
        Live live({QStringLiteral("--passport"), QString::fromLatin1(form)});
        ASSERT_TRUE(live.StartAndLogIn(kDemo, kDemoPassword));
        ASSERT_TRUE(live.WaitForRestart());
        EXPECT_EQ(live.ui.Titles(), QStringList{"Authentication failed"});
        EXPECT_FALSE(live.service.Received("ns-1.bin").contains("TWN S"));
    }
}

// A record the program cannot read still counts: the download ends where the
// server said, the presence change goes out, and the rest is shown as usual.
TEST(LiveEndings, AMalformedRecordStillLetsTheDownloadEnd)
{
    Live live({QStringLiteral("--lst-raw"), QStringLiteral("2=LST%20broken"), QStringLiteral("--lst-raw"),
               QStringLiteral("4=LST%20flags@x.test%20F%20300")});
    ASSERT_TRUE(live.StartAndLogIn(kDemo, kDemoPassword));
    ASSERT_TRUE(live.WaitForLists());
    EXPECT_EQ(live.process.ends, 0);
    EXPECT_TRUE(live.service.Received("ns-1.bin").contains("CHG 4 HDN\r\n"));
    EXPECT_EQ(live.app->Contact().Store().ContactsReceived, 26);
    EXPECT_TRUE(live.ui.messages.empty());
}

// A CHG that comes before the program asked for its presence change neither
// starts the analysis early nor uses it up.
TEST(LiveEndings, AnEarlyPresenceLineIsIgnored)
{
    Live live({QStringLiteral("--inject"), QStringLiteral("lst:2=CHG%200%20NLN%200%0D%0A")});
    ASSERT_TRUE(live.StartAndLogIn(kDemo, kDemoPassword));
    ASSERT_TRUE(live.WaitForLists());
    EXPECT_EQ(live.process.ends, 0);
    EXPECT_EQ(live.Form().Control<QGroupBox>("fraFL")->title(), "Contact List (5/13)");
    EXPECT_EQ(live.Form().Control<ListBox>("lstFL")->count(), 5);
    EXPECT_EQ(live.Form().Control<QGroupBox>("fraBL")->title(), "Block List (3/7)");
}

// The server drops the connection while the Clean question is up: the loss is
// told, and the Yes that follows sends nothing.
TEST(LiveEndings, ALossWhileTheCleanQuestionIsUp)
{
    Live live;
    ASSERT_TRUE(live.StartAndLogIn(kDemo, kDemoPassword));
    ASSERT_TRUE(live.WaitForLists());
    ASSERT_TRUE(live.service.WaitForReceived("ns-1.bin", "CHG 4 HDN\r\n", 5000));
    live.ui.onMessage = [&live](const platform::Message& m) {
        if (m.title != QStringLiteral("Clean List?"))
            return;
        // As while a real box is up: the event loop runs until the loss is seen.
        live.service.Command("close");
        live.WaitUntil([&live] { return live.process.ends > 0; }, 10000);
    };
    live.ui.answers = {MsgAnswer::Yes};
    live.Form().Control<QPushButton>("cmdAL")->click();
    EXPECT_EQ(live.ui.Titles(), (QStringList{"Clean List?", "Connection Closed."}));
    EXPECT_EQ(live.process.ends, 1);
    EXPECT_FALSE(live.service.Received("ns-1.bin").contains("REM "));
    EXPECT_EQ(live.Form().Control<ListBox>("lstAL")->count(), 4);
}

// The connection lost after the list panel is shown, while the user only looks.
TEST(LiveEndings, ALossWhileTheListsAreShown)
{
    Live live;
    ASSERT_TRUE(live.StartAndLogIn(kDemo, kDemoPassword));
    ASSERT_TRUE(live.WaitForLists());
    live.service.Command("close");
    ASSERT_TRUE(live.WaitForRestart());
    EXPECT_EQ(live.ui.Titles(), QStringList{"Connection Closed."});
    EXPECT_EQ(live.process.emailAtStart, QStringList{kDemo});
}

}  // namespace
