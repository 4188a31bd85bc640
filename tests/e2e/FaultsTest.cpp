#include "Live.h"

namespace {

// The connection closed at each step: no crash, no restart on its own, and
// the program stays where it was. Each case first waits for the command the
// service closes on and for the client to see the close, so the quiet that
// follows is the program's answer to the fault and not a fault never reached.
TEST(LiveFaults, ConnectionClosedAtEachStep)
{
    struct Step {
        const char* name;
        const char* file;     // the connection's record
        QByteArray trigger;   // the start of the last line the client sends on it
    };
    const Step steps[] = {
        {"ds-ver", "dispatch-1.bin", "VER 0 MSNP9\r\n"},
        {"ds-cvr", "dispatch-1.bin", "CVR 2 0x0409 "},
        {"ds-usr", "dispatch-1.bin", "USR 1 TWN I "},
        {"ns-ver", "ns-1.bin", "VER 1 MSNP9\r\n"},
        {"ns-cvr", "ns-1.bin", "CVR 2 0x0409 "},
        {"ns-usr-i", "ns-1.bin", "USR 1 TWN I "},
        {"ns-usr-s", "ns-1.bin", "USR 2 TWN S "},
        {"syn", "ns-1.bin", "SYN 3 0\r\n"},
        {"lst:3", "ns-1.bin", "SYN 3 0\r\n"},
        {"chg", "ns-1.bin", "CHG 4 HDN\r\n"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        Live live({QStringLiteral("--fail"), QString::fromLatin1(step.name) + QStringLiteral(":close")});
        ASSERT_TRUE(live.StartAndLogIn(kDemo, kDemoPassword));
        ASSERT_TRUE(live.service.WaitForReceived(QString::fromLatin1(step.file), step.trigger, 10000));
        ASSERT_TRUE(live.WaitUntil([&] { return live.service.ServiceLog().contains(": planned failure"); }, 5000));
        ASSERT_TRUE(live.WaitUntil([&] { return !live.sock->IsConnected(); }, 5000));
        // Room for a wrong reaction to the close to show.
        live.WaitUntil([] { return false; }, 300);
        EXPECT_EQ(live.process.ends, 0);
        EXPECT_TRUE(live.ui.messages.empty());
        EXPECT_TRUE(live.Form().picAll->isHidden());
        // The triggering line was the last thing sent on that connection.
        const QByteArray received = live.service.Received(QString::fromLatin1(step.file));
        EXPECT_EQ(received.mid(received.indexOf(step.trigger)).count("\r\n"), 1) << received.toStdString();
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
    // Every byte of the long line has reached the client and waits for its end.
    ASSERT_TRUE(live.WaitUntil([&] { return live.app->Protocol().Framer().Pending().size() == 10000000; }, 15000))
        << live.app->Protocol().Framer().Pending().size();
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
    ASSERT_TRUE(live.WaitUntil([&] { return !live.sock->IsConnected(); }, 5000));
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
    // The service took the nexus request and held it: the client gave up on
    // an unanswered request, not on one that never arrived. (The request
    // blocks this thread, so there is nothing to wait for before it ends.)
    ASSERT_TRUE(live.service.Received("https.log").startsWith("GET /rdr/pprdr.asp "))
        << live.service.Received("https.log").toStdString();
    ASSERT_EQ(live.ui.messages.size(), 1u);
    EXPECT_EQ(live.ui.messages[0].title, "Passport Unreachable");
    EXPECT_FALSE(live.service.Received("https.log").contains("Authorization"));
}

}  // namespace
