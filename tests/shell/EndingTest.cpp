// SPDX-FileCopyrightText: 2026 Brisvane developers
// SPDX-License-Identifier: MIT

// How a session ends: every loss is told, once, and nothing is read or sent
// after an ending has begun.
#include "fakes/Fakes.h"
#include "lists/ListsFixture.h"
#include "lists/frmProg.h"
#include "lists/mdlContact.h"
#include "session/mdlProtocol.h"
#include "shell/ListBox.h"
#include "shell/frmMain.h"
#include "shell/mdlProcess.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>
#include <ostream>

using platform::MsgButtons;
using platform::MsgIcon;

namespace {

const QString kClosedText =
    QStringLiteral("The connection to the server has been interrupted and your session has been closed.");

// Runs the event loop for a while, as a message box or an idle program does.
void RunEvents(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Feeds the server's side of a sign-in up to a given point.
const QByteArray kToList = "VER 1 MSNP9\r\nCVR 2 1 1 1 1\r\nUSR 3 OK me@x.org Me 1 0\r\n";
const QByteArray kDownload = "SYN 3 12 2 0\r\nLST a@x A 1 0\r\nLST b@x B 2\r\n";

// ---- A connection the server closes ------------------------------------------

struct DropCase {
    const char* name;
    QByteArray before;  // what the server sent before it closed
    QString status;     // the status line the user saw when it happened
};

class LostConnection : public ::testing::TestWithParam<DropCase> {};

TEST_P(LostConnection, IsToldThenTheProgramRestarts)
{
    fakes::Harness h;
    h.app->Main().Control<QLineEdit>("txtEmail")->setText(QStringLiteral("me@x.org"));
    h.app->Main().Control<QLineEdit>("txtPassword")->setText(QStringLiteral("pw"));
    h.app->Main().Control<QPushButton>("cmdLogin")->click();
    h.sock.Accept();
    // Line by line, as a server answers each request.
    for (const QByteArray& line : GetParam().before.split('\n')) {
        if (!line.isEmpty())
            h.sock.Arrive(line + '\n');
    }
    h.sock.wire.clear();
    h.sock.Drop();
    fakes::Settle();
    ASSERT_EQ(h.ui.messages.size(), 1u);
    EXPECT_EQ(h.ui.messages[0].text, kClosedText);
    EXPECT_EQ(h.ui.messages[0].icon, MsgIcon::None);
    EXPECT_EQ(h.ui.messages[0].buttons, MsgButtons::Ok);
    EXPECT_EQ(h.ui.messages[0].title, "Connection Closed.");
    EXPECT_EQ(h.process.ends, 1);
    EXPECT_EQ(h.app->Main().Control<QLabel>("lblProgress")->text(), GetParam().status);
    EXPECT_TRUE(h.sock.wire.isEmpty());
    // A second report of the same loss says nothing more.
    h.sock.Drop();
    h.sock.Fail(10054, QStringLiteral("reset"));
    fakes::Settle();
    EXPECT_EQ(h.ui.messages.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, LostConnection,
    ::testing::Values(DropCase{"AfterConnecting", "", " Connecting..."},
                      DropCase{"AfterTheVersion", "VER 1 MSNP9\r\n", " Connected. Protocol Established."},
                      DropCase{"DuringTheDownload", kToList + "SYN 3 12 2 0\r\nLST a@x A 1 0\r\n",
                               " Receiving Lists: 50%"},
                      DropCase{"WaitingForThePresenceReply", kToList + kDownload, " Receiving Lists: 100%"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LostConnection, AfterTheListPanelIsShown)
{
    fakes::Harness h;
    h.Connected();
    h.sock.Arrive(kDownload + "CHG 4 HDN 0\r\n");
    ASSERT_TRUE(WaitForPanel(h));
    ASSERT_FALSE(h.app->Main().Control<QWidget>("picAll")->isHidden());
    h.sock.Drop();
    fakes::Settle();
    EXPECT_EQ(h.ui.Titles(), QStringList{"Connection Closed."});
    EXPECT_EQ(h.process.ends, 1);
    EXPECT_EQ(h.settings.values.value(fakes::Settings::Key()), "me@x.org");
}

// The program's own close on a transfer is no loss.
TEST(LostConnection, TheTransferIsNotALoss)
{
    fakes::Harness h;
    h.Connected();
    h.sock.Arrive("XFR 3 NS 10.0.0.1:1863 0\r\n");
    EXPECT_EQ(h.sock.connects, QStringList{"10.0.0.1:1863"});
    EXPECT_TRUE(h.ui.messages.empty());
    EXPECT_EQ(h.process.ends, 0);
}

// ---- A server that goes silent ----------------------------------------------

struct SilentHarness : fakes::Harness {
    SilentHarness()
        : fakes::Harness({}, {QStringLiteral("messenger.test"), QStringLiteral("1863"), QStringLiteral("nexus.test"), 1})
    {}
    bool WaitForEnd(int ms)
    {
        QElapsedTimer timer;
        timer.start();
        while (process.ends == 0 && timer.elapsed() < ms)
            RunEvents(20);
        return process.ends > 0;
    }
};

TEST(SilentServer, AConnectThatNeverCompletesTimesOut)
{
    SilentHarness h;
    h.app->Main().Control<QLineEdit>("txtEmail")->setText(QStringLiteral("me@x.org"));
    h.app->Main().Control<QLineEdit>("txtPassword")->setText(QStringLiteral("pw"));
    h.app->Main().Control<QPushButton>("cmdLogin")->click();
    ASSERT_TRUE(h.WaitForEnd(5000));
    ASSERT_EQ(h.ui.messages.size(), 1u);
    EXPECT_EQ(h.ui.messages[0].text, "The server has not answered for 1 seconds.\r\nThe session has been closed.");
    EXPECT_EQ(h.ui.messages[0].icon, MsgIcon::None);
    EXPECT_EQ(h.ui.messages[0].buttons, MsgButtons::Ok);
    EXPECT_EQ(h.ui.messages[0].title, "Connection Timed Out");
    EXPECT_EQ(h.process.ends, 1);
}

// Every line starts the wait again, one that comes in pieces included; a
// server that keeps talking is never cut off.
TEST(SilentServer, EveryArrivalRestartsTheClock)
{
    SilentHarness h;
    h.Connected();
    h.sock.Accept();
    for (int i = 0; i < 8; ++i) {
        RunEvents(300);
        h.sock.Arrive(i % 2 ? "\r\n" : "X");
    }
    QElapsedTimer sinceLast;
    sinceLast.start();
    EXPECT_EQ(h.process.ends, 0);
    EXPECT_TRUE(h.ui.messages.empty());
    EXPECT_TRUE(h.WaitForEnd(5000));
    // Never before the wait is up, counted from the last arrival.
    EXPECT_GE(sinceLast.elapsed(), 1000);
    EXPECT_EQ(h.ui.Titles(), QStringList{"Connection Timed Out"});
}

TEST(SilentServer, AfterThePresenceReplyTheServerMayBeQuiet)
{
    SilentHarness h;
    h.Connected();
    h.sock.Arrive(kDownload + "CHG 4 HDN 0\r\n");
    ASSERT_TRUE(WaitForPanel(h));
    ASSERT_FALSE(h.app->Main().Control<QWidget>("picAll")->isHidden());
    EXPECT_FALSE(h.app->Protocol().WatchingSilence());
    // Three waits' worth of the watch's ticks change nothing.
    for (int i = 0; i < 3 * SilenceWatch::kTicksPerWait; ++i)
        h.app->Protocol().SilenceTick();
    EXPECT_TRUE(h.ui.messages.empty());
    EXPECT_EQ(h.process.ends, 0);
}

// ---- The presence reply -------------------------------------------------------

// A CHG before the client asked for its presence change neither starts the
// analysis nor uses it up.
TEST(PresenceReply, OnlyTheOneAfterOurChangeStartsTheAnalysis)
{
    fakes::Harness h;
    h.Connected();
    h.sock.Arrive("CHG 0 NLN 0\r\nSYN 3 12 2 0\r\nLST a@x A 1 0\r\nCHG 0 NLN 0\r\n");
    EXPECT_TRUE(h.app->Main().Control<QWidget>("picAll")->isHidden());
    EXPECT_TRUE(h.app->Main().isEnabled());
    EXPECT_EQ(h.app->Main().findChild<frmProg*>(), nullptr);
    h.sock.Arrive("LST b@x B 2\r\n");
    EXPECT_EQ(h.sock.wire, "CHG 0 HDN\r\n");
    h.sock.Arrive("CHG 0 HDN 0\r\n");
    ASSERT_TRUE(WaitForPanel(h));
    EXPECT_FALSE(h.app->Main().Control<QWidget>("picAll")->isHidden());
    EXPECT_EQ(h.app->Main().Control<ListBox>("lstFL")->count(), 1);
}

// ---- An ending is final -------------------------------------------------------

// The real message box runs the event loop: lines that arrive while it is up,
// and those behind the ending line in the same arrival, are not handled.
TEST(EndingIsFinal, NothingIsHandledWhileTheMessageIsUpOrAfterIt)
{
    fakes::Harness h;
    h.Connected();
    h.ui.onMessage = [&h](const platform::Message&) {
        QTimer::singleShot(0, [&h] { h.sock.Arrive("VER 5 MSNP9\r\nCHL 0 1234\r\nXFR 6 NS 10.0.0.9:1863 0\r\n"); });
        RunEvents(50);
    };
    h.sock.Arrive("OUT OTH\r\nXFR 4 NS 10.0.0.8:1863 0\r\nCHL 0 99\r\n");
    EXPECT_EQ(h.ui.Titles(), QStringList{"Signed Out"});
    EXPECT_TRUE(h.sock.wire.isEmpty());
    EXPECT_TRUE(h.sock.connects.isEmpty());
    EXPECT_EQ(h.process.ends, 1);
}

// A connection lost while a question is up ends the session: the answer that
// follows changes nothing.
TEST(EndingIsFinal, ALossWhileTheCleanQuestionIsUp)
{
    fakes::Harness h;
    h.Connected();
    h.sock.Arrive("SYN 3 12 1 0\r\nLST al@x A 2\r\nCHG 1 HDN 0\r\n");
    ASSERT_TRUE(WaitForPanel(h));
    ASSERT_EQ(h.app->Main().Control<ListBox>("lstAL")->count(), 1);
    h.sock.wire.clear();
    h.ui.onMessage = [&h](const platform::Message& m) {
        if (m.title == QStringLiteral("Clean List?"))
            h.sock.Drop();
    };
    h.ui.answers = {platform::MsgAnswer::Yes};
    ListsFixture::Click(h.app->Main().Control<QPushButton>("cmdAL"));
    EXPECT_EQ(h.ui.Titles(), (QStringList{"Clean List?", "Connection Closed."}));
    EXPECT_TRUE(h.sock.wire.isEmpty());
    EXPECT_EQ(h.app->Main().Control<ListBox>("lstAL")->count(), 1);
    EXPECT_EQ(h.process.ends, 1);
}

// ---- Lines too long to hold ---------------------------------------------------

TEST(LongLine, EndsTheSessionLikeALostConnection)
{
    fakes::Harness h;
    h.Connected();
    h.sock.Arrive("VER 1 MSNP9\r\n" + QByteArray(LineFramer::kMaxLine, 'A'));
    EXPECT_TRUE(h.ui.messages.empty());
    h.sock.Arrive("BB");
    EXPECT_EQ(h.ui.Titles(), QStringList{"Connection Closed."});
    EXPECT_EQ(h.ui.messages[0].text, kClosedText);
    EXPECT_EQ(h.sock.closes, 1);
    EXPECT_EQ(h.process.ends, 1);
    // The line before it was handled; nothing after it.
    EXPECT_TRUE(h.sock.wire.startsWith("CVR 2 "));
    EXPECT_TRUE(h.app->Protocol().Framer().Pending().isEmpty());
}

// ---- The window while it takes no input -----------------------------------------

// While the lists are analysed, and while removals wait for their answers, the
// window takes no input and cannot be closed; once it takes input again it
// closes as usual and remembers the address.
struct BusyCase {
    const char* name;
    bool removing;  // answers owed to a Clean; else the analysis runs
};

void PrintTo(const BusyCase& c, std::ostream* os) { *os << c.name; }

class BusyWindow : public ListsFixture, public ::testing::WithParamInterface<BusyCase> {};

TEST_P(BusyWindow, CannotBeClosedUntilItTakesInputAgain)
{
    const std::vector<Contact> account = {{"al-a@x", 2}, {"al-b@x", 2}};
    Form().show();
    if (GetParam().removing) {
        Analyse(account);
        h.sock.answerRemovals = false;
        h.ui.answers = {platform::MsgAnswer::Yes};
        Click(Form().Control<QPushButton>("cmdAL"));
        ASSERT_EQ(h.sock.wire.count("REM "), 2);
    } else {
        StartAnalysis(account);
    }
    QCloseEvent refused;
    QCoreApplication::sendEvent(&Form(), &refused);
    EXPECT_FALSE(refused.isAccepted());
    EXPECT_FALSE(Form().isEnabled());
    EXPECT_TRUE(Form().isVisible());
    EXPECT_EQ(h.settings.writes, 0);

    if (GetParam().removing)
        h.sock.AnswerRemovals();
    else
        ASSERT_TRUE(WaitForPanel());
    ASSERT_TRUE(Form().isEnabled());
    QCloseEvent close;
    QCoreApplication::sendEvent(&Form(), &close);
    EXPECT_TRUE(close.isAccepted());
    EXPECT_EQ(h.settings.writes, 1);
    EXPECT_EQ(h.settings.values.value(fakes::Settings::Key()), "me@x.org");
    EXPECT_EQ(h.process.ends, 0);
}

INSTANTIATE_TEST_SUITE_P(States, BusyWindow,
                         ::testing::Values(BusyCase{"DuringTheAnalysis", false},
                                           BusyCase{"WhileAnswersAreOwed", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// A socket whose system buffer takes only part of each write: the rest waits
// in the program's own buffer until the orderly close hands it over.
class SlowLink : public fakes::Socket {
public:
    bool Send(const QByteArray& bytes) override
    {
        fakes::Socket::Send(bytes);
        queued += bytes;
        Take(kPerWrite);
        return true;
    }
    void CloseAfterSending(int waitMs) override
    {
        Take(queued.size());
        fakes::Socket::CloseAfterSending(waitMs);
    }
    static constexpr qsizetype kPerWrite = 7;
    QByteArray delivered;  // what reached the system
    QByteArray queued;

private:
    void Take(qsizetype n)
    {
        delivered += queued.left(n);
        queued.remove(0, n);
    }
};

struct ProcessRecordingEnd : fakes::Process {
    void EndNow() override
    {
        fakes::Process::EndNow();
        if (link)
            deliveredAtEnd = link->delivered;
    }
    SlowLink* link = nullptr;
    QByteArray deliveredAtEnd;
};

// A clean of thousands of entries, then the restart: every REM byte reaches
// the system before the process would end.
TEST(Drain, EveryQueuedRemovalReachesTheSystemBeforeTheProcessEnds)
{
    SlowLink sock;
    fakes::Http http;
    fakes::Settings settings;
    ProcessRecordingEnd process;
    process.link = &sock;
    fakes::Ui ui;
    sock.answerRemovals = true;
    App app(platform::Platform{sock, http, settings, process, ui,
                               {QStringLiteral("m.test"), QStringLiteral("1863"), QStringLiteral("n.test")}});
    app.Main().Control<QLineEdit>("txtEmail")->setText(QStringLiteral("me@x.org"));
    app.Main().Control<QLineEdit>("txtPassword")->setText(QStringLiteral("pw"));
    app.Main().cmdLogin_Click();
    sock.connected = true;
    constexpr int kEntries = 3000;
    QByteArray download = "SYN 1 1 " + QByteArray::number(kEntries) + " 0\r\n";
    for (int i = 0; i < kEntries; ++i)
        download += "LST c" + QByteArray::number(100000 + i) + "@x N 1 0\r\n";
    sock.Arrive(download + "CHG 2 HDN 0\r\n");
    ASSERT_TRUE(QTest::qWaitFor([&app] { return app.Main().Control<ListBox>("lstFL")->count() == kEntries; }));
    sock.delivered.clear();
    sock.queued.clear();
    sock.wire.clear();

    ui.answers = {platform::MsgAnswer::Yes};
    ListsFixture::Click(app.Main().Control<QPushButton>("cmdFL"));
    ASSERT_EQ(process.ends, 1);
    EXPECT_EQ(sock.wire.count("REM "), kEntries);
    EXPECT_EQ(process.deliveredAtEnd, sock.wire);
    EXPECT_EQ(sock.orderlyCloses, 1);
    EXPECT_EQ(sock.lastCloseWaitMs, mdlProcess::kCloseWaitMs);
}

// A server that will not take the last bytes never holds a visible, frozen
// window: the window is off the screen before the orderly close begins, at
// a restart and when the window closes alike.
struct ClosingLink : fakes::Socket {
    void CloseAfterSending(int waitMs) override
    {
        if (window)
            windowShownAtClose.push_back(window->isVisible());
        fakes::Socket::CloseAfterSending(waitMs);
    }
    QWidget* window = nullptr;
    std::vector<bool> windowShownAtClose;
};

TEST(Drain, TheWindowIsHiddenBeforeTheLastBytesGoOut)
{
    for (const bool logOut : {true, false}) {
        ClosingLink sock;
        fakes::Http http;
        fakes::Settings settings;
        fakes::Process process;
        fakes::Ui ui;
        App app(platform::Platform{sock, http, settings, process, ui,
                                   {QStringLiteral("m.test"), QStringLiteral("1863"), QStringLiteral("n.test")}});
        sock.window = &app.Main();
        app.Main().show();
        ASSERT_TRUE(app.Main().isVisible());
        if (logOut)
            app.Main().cmdLogOut_Click();
        else
            app.Main().close();
        EXPECT_EQ(sock.windowShownAtClose, std::vector<bool>{false}) << (logOut ? "Log Out" : "close");
    }
}

// Closing the window hands over what is queued too, and keeps the address.
TEST(Drain, ClosingTheWindowClosesTheConnectionInOrder)
{
    fakes::Harness h;
    h.Connected(QStringLiteral("kept@x.org"));
    h.app->Main().close();
    EXPECT_EQ(h.sock.orderlyCloses, 1);
    EXPECT_EQ(h.settings.values.value(fakes::Settings::Key()), "kept@x.org");
    EXPECT_EQ(h.process.ends, 0);
    h.sock.connected = true;
    h.sock.Arrive("CHL 0 1\r\n");
    EXPECT_TRUE(h.sock.wire.isEmpty());
}

}  // namespace
