// SPDX-FileCopyrightText: 2026 Brisvane developers
// SPDX-License-Identifier: MIT

#include "Live.h"

#include "support/Loopback.h"

#include <QFile>

namespace {

// The connection closed by the server at each step: the program says so and
// restarts. Each case first waits for the command the service closes on, so
// the reaction seen is the one to that close.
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
        ASSERT_TRUE(live.WaitForRestart());
        ASSERT_EQ(live.ui.messages.size(), 1u);
        EXPECT_EQ(live.ui.messages[0].title, "Connection Closed.");
        EXPECT_EQ(live.ui.messages[0].text,
                  "The connection to the server has been interrupted and your session has been closed.");
        EXPECT_TRUE(live.Form().Control<QWidget>("picAll")->isHidden());
        EXPECT_EQ(live.settings.values.value(fakes::Settings::Key()), kDemo);
        // The triggering line was the last thing sent on that connection.
        const QByteArray received = live.service.Received(QString::fromLatin1(step.file));
        EXPECT_EQ(received.mid(received.indexOf(step.trigger)).count("\r\n"), 1) << received.toStdString();
    }
}

// The process's peak resident memory in KiB.
qint64 PeakKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// A line that never ends, right after USR OK: past 1 MiB the program closes the
// connection and says so, having held no more than a bounded amount of it.
TEST(LiveFaults, ALineThatNeverEndsEndsTheSession)
{
    constexpr qint64 kLineBytes = 64 << 20;
    Live live({QStringLiteral("--long-line"), QString::number(kLineBytes)});
    ASSERT_TRUE(live.Start());
    const qint64 before = PeakKiB();
    ASSERT_GT(before, 0);
    live.LogIn(kDemo, kDemoPassword);
    ASSERT_TRUE(live.WaitForRestart());
    EXPECT_EQ(live.ui.Titles(), QStringList{"Connection Closed."});
    // The line follows USR OK in the same write, so it may end the session
    // during that line's yield, before the list request goes out.
    EXPECT_TRUE(live.service.Received("ns-1.bin").contains("USR 2 TWN S "));
    EXPECT_TRUE(live.Form().Control<QLabel>("lblProgress")->text() == " Username and password verified" ||
                live.Form().Control<QLabel>("lblProgress")->text() == " Sending Password...")
        << live.Form().Control<QLabel>("lblProgress")->text().toStdString();
    // Holding the line would take 64 MiB and more; a bounded reader takes a few
    // (more under the address sanitizer, which keeps freed memory for a while).
    EXPECT_LT(PeakKiB() - before, 32 * 1024) << "peak grew from " << before << " KiB";
}

// The connection closed by the server at the first removal: the removal went
// out but was never confirmed, so no "Done" claims it; the loss is told once,
// and the program restarts; nothing more is sent.
TEST(LiveFaults, ConnectionClosedDuringTheCleaning)
{
    Live live({QStringLiteral("--fail"), QStringLiteral("rem:close")});
    ASSERT_TRUE(live.StartAndLogIn(kDemo, kDemoPassword));
    ASSERT_TRUE(live.WaitForLists());
    ASSERT_TRUE(live.service.WaitForReceived("ns-1.bin", "CHG 4 HDN\r\n", 5000));
    live.Form().Control<ListBox>("lstAL")->SetSelected(0, true);
    live.Form().Control<QPushButton>("cmdALSel")->click();
    ASSERT_TRUE(live.service.WaitForReceived("ns-1.bin", "REM 5 AL judy.k@example.com\r\n", 5000));
    ASSERT_TRUE(live.WaitForRestart());
    EXPECT_EQ(live.ui.Titles(), (QStringList{"Connection Closed."}));
    EXPECT_FALSE(live.service.Received("ns-1.bin").contains("REM 6"));
}

// A server wait of several seconds, so that an HTTPS client that kept a
// shorter limit of its own would give up first: a Passport service that
// fails to answer is given up on at the wait, and the message says so.
constexpr int kLongPassportWait = 6;
const QString kPassportTimeUp =
    QStringLiteral("The Passport sign-in service could not be reached.\r\nIt did not answer within %1 seconds.")
        .arg(kLongPassportWait);

// A Passport service that takes the connection and never answers: the wait
// is bounded, then the program says the service could not be reached.
TEST(LiveFaults, APassportServiceThatNeverAnswers)
{
    Live live({QStringLiteral("--passport"), QStringLiteral("hang")}, kLongPassportWait);
    ASSERT_TRUE(live.StartAndLogIn(kDemo, kDemoPassword));
    ASSERT_TRUE(live.WaitUntil([&] { return live.process.ends > 0; }, 30000));
    // The service took the nexus request and held it: the client gave up on
    // an unanswered request, not on one that never arrived. (The client gave
    // up only after the request had gone out, so its head is logged by now.)
    ASSERT_TRUE(live.service.Received("https.log").startsWith("GET /rdr/pprdr.asp "))
        << live.service.Received("https.log").toStdString();
    ASSERT_EQ(live.ui.messages.size(), 1u);
    EXPECT_EQ(live.ui.messages[0].title, "Passport Unreachable");
    EXPECT_EQ(live.ui.messages[0].text, kPassportTimeUp);
    EXPECT_FALSE(live.service.Received("https.log").contains("Authorization"));
}

// Takes connections into its queue and never accepts one: a client's
// connection is made by the system, and its TLS handshake never starts.
class UnacceptedPort {
public:
    UnacceptedPort() : fd_(ListenOnLoopback(8, &port_)) {}
    ~UnacceptedPort() { ::close(fd_); }
    UnacceptedPort(const UnacceptedPort&) = delete;
    UnacceptedPort& operator=(const UnacceptedPort&) = delete;
    quint16 Port() const { return port_; }

private:
    quint16 port_ = 0;  // first: the listener's making writes it
    int fd_ = -1;
};

// The Passport connection never gets past its start: the fetch still ends
// at the server wait, in the program's words, not earlier in the HTTPS
// library's.
TEST(LiveFaults, APassportConnectionThatNeverCompletesEndsAtTheWait)
{
    UnacceptedPort passport;
    ASSERT_NE(passport.Port(), 0);
    Live live({}, kLongPassportWait);
    live.nexusHost = QStringLiteral("127.0.0.1:") + QString::number(passport.Port());
    ASSERT_TRUE(live.Start());
    QElapsedTimer clock;
    clock.start();
    live.LogIn(kDemo, kDemoPassword);
    ASSERT_TRUE(live.WaitUntil([&] { return live.process.ends > 0; }, 30000));
    EXPECT_GE(clock.elapsed(), kLongPassportWait * 1000);
    ASSERT_EQ(live.ui.messages.size(), 1u);
    EXPECT_EQ(live.ui.messages[0].title, "Passport Unreachable");
    EXPECT_EQ(live.ui.messages[0].text, kPassportTimeUp);
    EXPECT_FALSE(live.service.Received("ns-1.bin").contains("TWN S "));
}

}  // namespace
