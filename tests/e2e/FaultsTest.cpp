#include "Live.h"

namespace {

// The connection closed at each step: no crash, no restart on its own, and
// the program stays where it was.
TEST(LiveFaults, ConnectionClosedAtEachStep)
{
    for (const char* step : {"ds-ver", "ds-cvr", "ds-usr", "ns-ver", "ns-cvr", "ns-usr-i", "ns-usr-s", "syn", "lst:3"}) {
        Live live({QStringLiteral("--fail"), QString::fromLatin1(step) + QStringLiteral(":close")});
        ASSERT_TRUE(live.Start());
        live.LogIn(kDemo, kDemoPassword);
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
    ASSERT_TRUE(live.Start());
    live.LogIn(kDemo, kDemoPassword);
    ASSERT_TRUE(live.service.WaitForReceived("ns-1.bin", "SYN 3 0\r\n", 10000));
    live.WaitUntil([] { return false; }, 1500);
    EXPECT_EQ(live.process.ends, 0);
    EXPECT_TRUE(live.ui.messages.empty());
    EXPECT_EQ(live.Form().lblProgress->text(), " Username and password verified");
}

}  // namespace
