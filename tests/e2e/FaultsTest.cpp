#include "Live.h"

namespace {

// The connection closed at each step: no crash, no restart on its own, and
// the program stays where it was.
TEST(LiveFaults, ConnectionClosedAtEachStep)
{
    for (const char* step :
         {"ds-ver", "ds-cvr", "ds-usr", "ns-ver", "ns-cvr", "ns-usr-i", "ns-usr-s", "syn", "lst:3", "chg"}) {
        Live live({QStringLiteral("--fail"), QString::fromLatin1(step) + QStringLiteral(":close")});
        ASSERT_TRUE(live.StartAndLogIn(kDemo, kDemoPassword));
        live.WaitUntil([] { return false; }, 700);
        EXPECT_EQ(live.process.ends, 0) << step;
        EXPECT_TRUE(live.Form().picAll->isHidden()) << step;
    }
}

// Ten megabytes without a line end right after USR OK swallow the list
// announcement that follows them: the one long line is ignored, and so are the
// records after it, without a crash or a hang.
TEST(LiveFaults, ATenMegabyteLineIsSurvived)
{
    Live live({QStringLiteral("--long-line"), QStringLiteral("10000000")});
    ASSERT_TRUE(live.StartAndLogIn(kDemo, kDemoPassword));
    ASSERT_TRUE(live.service.WaitForReceived("ns-1.bin", "SYN 3 0\r\n", 10000));
    live.WaitUntil([] { return false; }, 1500);
    EXPECT_EQ(live.process.ends, 0);
    EXPECT_TRUE(live.ui.messages.empty());
    EXPECT_EQ(live.Form().lblProgress->text(), " Username and password verified");
}

// The connection closed by the server at the first removal: the rest of the
// removals cannot all go out, the program says so for those it could not send
// and finishes the click as usual, without a crash or a restart of its own.
TEST(LiveFaults, ConnectionClosedDuringTheCleaning)
{
    Live live({QStringLiteral("--fail"), QStringLiteral("rem:close")});
    ASSERT_TRUE(live.StartAndLogIn(kDemo, kDemoPassword));
    ASSERT_TRUE(live.WaitForLists());
    ASSERT_TRUE(live.service.WaitForReceived("ns-1.bin", "CHG 4 HDN\r\n", 5000));
    live.Form().lstAL->item(0)->setSelected(true);
    live.Form().cmdALSel->click();
    ASSERT_TRUE(live.service.WaitForReceived("ns-1.bin", "REM 5 AL judy.k@example.com\r\n", 5000));
    live.WaitUntil([] { return false; }, 500);
    live.ui.answers = {platform::MsgAnswer::Yes};
    live.Form().cmdBL->click();
    EXPECT_EQ(live.Form().lstBL->count(), 0);
    EXPECT_EQ(live.process.ends, 0);
    // Every removal after the close was refused with the message, none sent.
    int closedMessages = 0;
    for (const platform::Message& m : live.ui.messages)
        closedMessages += m.title == QStringLiteral("Connection Closed.");
    EXPECT_EQ(closedMessages, 3);
    EXPECT_FALSE(live.service.Received("ns-1.bin").contains("REM 6"));
}

// A Passport service that takes the connection and never answers: the wait
// is bounded, then the program says the service could not be reached.
TEST(LiveFaults, APassportServiceThatNeverAnswers)
{
    Live live({QStringLiteral("--passport"), QStringLiteral("hang")});
    ASSERT_TRUE(live.StartAndLogIn(kDemo, kDemoPassword));
    ASSERT_TRUE(live.WaitUntil([&] { return live.process.ends > 0; }, 75000));
    ASSERT_EQ(live.ui.messages.size(), 1u);
    EXPECT_EQ(live.ui.messages[0].title, "Passport Unreachable");
    EXPECT_FALSE(live.service.Received("https.log").contains("Authorization"));
}

}  // namespace
