// SPDX-FileCopyrightText: 2026 Brisvane developers
// SPDX-License-Identifier: MIT

// The session core fed with bytes: what it sends, what it reports, and how it
// ends. Nothing here needs a window.
#include "session/SessionRig.h"

#include <gtest/gtest.h>

using platform::MsgButtons;
using platform::MsgIcon;

namespace {

// ---- Command framing -------------------------------------------------------------

struct SendCase {
    const char* name;
    QByteArray command, parameters;
    bool noLineEnd;
    QByteArray wire;
    int32_t trIdAfter;
};

void PrintTo(const SendCase& c, std::ostream* os) { *os << c.name; }

class SendCommandShape : public ::testing::TestWithParam<SendCase> {};

TEST_P(SendCommandShape, BuildsOneLine)
{
    SessionRig h;
    EXPECT_TRUE(h.protocol->SendCommand(GetParam().command, GetParam().parameters, GetParam().noLineEnd));
    ASSERT_EQ(h.sink.sent.size(), 1u);
    EXPECT_EQ(h.sink.sent[0], GetParam().wire);
    EXPECT_EQ(h.protocol->TrID(), GetParam().trIdAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SendCommandShape,
    ::testing::Values(SendCase{"WithParameters", "VER", "MSNP9", false, "VER 0 MSNP9\r\n", 1},
                      SendCase{"EmptyParametersTakeNoId", "CVR 2 x ", "", false, "CVR 2 x  \r\n", 0},
                      SendCase{"NoLineEnd", "QRY", "id 32\r\nabc", true, "QRY 0 id 32\r\nabc", 1},
                      SendCase{"NoLineEndNoParameters", "X", "", true, "X ", 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TransactionIds, CountUpFromZeroAndWrapAfterTheLargest)
{
    SessionRig h;
    mdlProtocol& p = *h.protocol;
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_EQ(p.NextTrID(), i);
    p.SetNextTrID(2147483646);
    EXPECT_EQ(p.NextTrID(), 2147483646);
    EXPECT_EQ(p.NextTrID(), 2147483647);
    EXPECT_EQ(p.NextTrID(), 0);
    p.SetNextTrID(2147483647);
    p.SendCommand("SYN", "0");
    p.SendCommand("SYN", "0");
    EXPECT_EQ(h.sink.wire, "SYN 2147483647 0\r\nSYN 0 0\r\n");
    EXPECT_EQ(p.TrID(), 1);
}

// A connection that is down ends the session once; no id is used up.
TEST(SendCommand, OnADeadConnectionEndsTheSessionOnce)
{
    SessionRig h;
    h.sink.connected = false;
    EXPECT_FALSE(h.protocol->SendCommand("SYN", "0"));
    EXPECT_FALSE(h.protocol->SendCommand("SYN", "0"));
    EXPECT_TRUE(h.sink.sent.empty());
    EXPECT_EQ(h.protocol->TrID(), 0);
    EXPECT_TRUE(h.protocol->Ending());
    ASSERT_EQ(h.Reported().size(), 1u);
    EXPECT_EQ(h.messages[0].title, "Connection Closed.");
    EXPECT_EQ(h.messages[0].text, "The connection to the server has been interrupted and your session has been closed.");
}

// A line the connection does not take ends the session as a lost connection
// does: once, with its message from the event loop, never from inside the
// handler that was sending. The line counts as never sent, and the rest of
// the arrival is not handled.
TEST(SendCommand, AWriteThatFailsEndsTheSessionOnceFromTheEventLoop)
{
    SessionRig h;
    h.LoggedIn();
    h.sink.writesFail = true;
    h.protocol->OnDataArrival("VER 0 MSNP9\r\nCVR 1 x\r\n");
    EXPECT_EQ(h.sink.failedWrites, 1);
    EXPECT_TRUE(h.protocol->Ending());
    EXPECT_EQ(h.sink.closes, 1);
    EXPECT_TRUE(h.messages.empty());
    ASSERT_EQ(h.Reported().size(), 1u);
    EXPECT_EQ(h.messages[0].title, "Connection Closed.");
    EXPECT_EQ(h.messages[0].text, "The connection to the server has been interrupted and your session has been closed.");

    SessionRig direct;
    direct.sink.writesFail = true;
    const Sent sent = direct.protocol->SendCommand("SYN", "0");
    EXPECT_FALSE(sent);
    EXPECT_EQ(sent.trId, -1);
    EXPECT_TRUE(direct.protocol->Ending());
    EXPECT_EQ(direct.Reported().size(), 1u);
}

// ---- Routing -----------------------------------------------------------------------

struct RouteCase {
    const char* name;
    QByteArray line;
    QByteArray wire;  // what the client sends in answer
};

void PrintTo(const RouteCase& c, std::ostream* os) { *os << c.name; }

class Routing : public ::testing::TestWithParam<RouteCase> {};

TEST_P(Routing, AnswersOrIgnores)
{
    SessionRig h;
    h.LoggedIn();
    h.protocol->ProcessLine(GetParam().line);
    EXPECT_EQ(h.sink.wire, GetParam().wire);
    EXPECT_TRUE(h.messages.empty());
    EXPECT_TRUE(h.connects.isEmpty());
    EXPECT_TRUE(h.challenges.isEmpty() && h.announced.isEmpty() && h.records.isEmpty() && h.answers.isEmpty());
}

const QByteArray kCvr = "CVR 2 0x0409 win 4.10 i386 MSNMSGR 5.0.0544 MSMSGS me@x.org \r\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, Routing,
    ::testing::Values(
        RouteCase{"Ver", "VER 0 MSNP9", kCvr},
        RouteCase{"VerAlone", "VER", kCvr},
        RouteCase{"VerOtherVersion", "VER 0 MSNP8", kCvr},
        RouteCase{"VersionIsRoutedAsVer", "VERSION", kCvr},
        RouteCase{"LowerCaseIgnored", "ver 0 MSNP9", ""},
        RouteCase{"MixedCaseIgnored", "Ver 0 MSNP9", ""},
        RouteCase{"ShortLineIgnored", "VE", ""},
        RouteCase{"EmptyLineIgnored", "", ""},
        RouteCase{"Cvr", "CVR 1 6.0.0602 6.0.0602 1.0.0000 http://x http://y", "USR 1 TWN I me@x.org \r\n"},
        RouteCase{"XfrToSwitchboardIgnored", "XFR 2 SB 1.2.3.4:1863 CKI abc", ""},
        RouteCase{"XfrWithoutFieldTwoIgnored", "XFR 2", ""},
        RouteCase{"XfrNsWithoutAddressIgnored", "XFR 2 NS", ""},
        RouteCase{"XfrNsWithoutPortIgnored", "XFR 2 NS 1.2.3.4", ""},
        RouteCase{"UserOtherFieldIgnored", "USR 5 MD5 S abc", ""},
        RouteCase{"UserTwnWithoutChallengeIgnored", "USR 5 TWN S", ""},
        RouteCase{"UserShortIgnored", "USR 5", ""},
        RouteCase{"ChallengeWithoutTextIgnored", "CHL 0", ""},
        RouteCase{"ChallengeEmptyText", "CHL 0 ", "QRY 0 msmsgs@msnmsgr.com 32\r\nd76cf52396a7746938e8b16730882661"},
        RouteCase{"ChallengePublished", "CHL 0 15570131571988941333",
                  "QRY 0 msmsgs@msnmsgr.com 32\r\n8f2f5a91b72102cd28355e9fc9000d6e"},
        RouteCase{"OutOtherReasonIgnored", "OUT XYZ", ""},
        RouteCase{"OutWithoutReasonIgnored", "OUT", ""},
        RouteCase{"ErrorWithoutIdIgnored", "201", ""},
        RouteCase{"ErrorWithWordIdIgnored", "201 x", ""},
        RouteCase{"FourDigitsAreNoError", "2011 5", ""},
        RouteCase{"RemWithoutIdIgnored", "REM", ""},
        RouteCase{"PresenceOfContactIgnored", "ILN 7 NLN a@b.c Name", ""},
        RouteCase{"MessageIgnored", "MSG Hotmail Hotmail 100", ""},
        RouteCase{"QryAnswerIgnored", "QRY 3", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// The lines other parts of the program handle are reported, with their fields.
TEST(Routing, ReportsWhatOthersHandle)
{
    SessionRig h;
    h.LoggedIn();
    h.Arrive("USR 5 TWN S lc=1033,id=507\r\nSYN 3 12 2 0\r\nLST a@x A 1\r\nCHG 4 HDN 0\r\n"
             "REM 7 AL 13 b@x\r\n216 8\r\n201 9 extra\r\n");
    EXPECT_EQ(h.challenges, QByteArrayList{"lc=1033,id=507"});
    EXPECT_EQ(h.announced, QByteArrayList{"2"});
    EXPECT_EQ(h.records, QByteArrayList{"a@x"});
    EXPECT_EQ(h.presenceReplies, 1);
    EXPECT_EQ(h.answers, (QList<SessionRig::Answer>{{7, false}, {8, true}, {9, true}}));
    EXPECT_TRUE(h.sink.wire.isEmpty());
}

TEST(Transfer, AsksForTheNotificationServer)
{
    SessionRig h;
    h.LoggedIn();
    h.protocol->ProcessLine("XFR 2 NS 207.46.1.2:1863 0 207.46.1.2:1863");
    EXPECT_EQ(h.connects, QStringList{"207.46.1.2:1863"});
    EXPECT_EQ(h.Status(), "Redirected to Notification Server.");
}

// What came after the transfer came from the server the client leaves: the
// rest of that arrival is neither handled nor carried over to the next
// server, whose first line is read whole.
TEST(Transfer, DropsWhatFollowedItFromTheServerLeft)
{
    SessionRig h;
    h.LoggedIn();
    h.Arrive("XFR 3 NS h:1863 0\r\nUSR 4 TWN S from-dispatch\r\nJUNK");
    EXPECT_EQ(h.connects, QStringList{"h:1863"});
    EXPECT_TRUE(h.challenges.isEmpty());
    EXPECT_TRUE(h.protocol->Framer().Pending().isEmpty());
    h.sink.connected = true;
    h.Arrive("VER 5 MSNP9\r\n");
    EXPECT_EQ(h.sink.wire, kCvr);
    EXPECT_TRUE(h.Reported().empty());
}

TEST(LogIn, ConnectsToTheDispatchServerAndWatchesForSilence)
{
    SessionRig h;
    h.protocol->LogIn(QStringLiteral("me@x.org"));
    EXPECT_EQ(h.connects, QStringList{"messenger.test:1863"});
    EXPECT_TRUE(h.protocol->WatchingSilence());
    h.sink.connected = true;
    h.protocol->OnConnect();
    EXPECT_EQ(h.sink.wire, "VER 0 MSNP9\r\n");
}

TEST(UserAccepted, AsksForTheListsOnceTheEventIsOver)
{
    SessionRig h;
    h.LoggedIn();
    h.protocol->NextTrID();
    h.protocol->ProcessLine("USR 6 OK someone@else.org Whatever 1 0");
    // Nothing yet: what else is pending runs first.
    EXPECT_TRUE(h.sink.wire.isEmpty());
    EXPECT_NE(h.Status(), "Username and password verified");
    h.RunDeferred();
    EXPECT_EQ(h.sink.wire, "SYN 1 0\r\n");
    EXPECT_EQ(h.Status(), "Username and password verified");
}

// ---- Endings -----------------------------------------------------------------------

struct EndingCase {
    const char* name;
    QByteArray line;
    QString text;
    MsgIcon icon;
    QString title;
};

void PrintTo(const EndingCase& c, std::ostream* os) { *os << c.name; }

class ServerEndings : public ::testing::TestWithParam<EndingCase> {};

TEST_P(ServerEndings, ReportTheirMessageOnceAndStopReading)
{
    SessionRig h;
    h.LoggedIn();
    // Lines after the ending, in the same arrival or later, are not handled.
    h.Arrive(GetParam().line + "\r\nVER 9 MSNP9\r\n");
    h.Arrive("CHL 0 1\r\n");
    ASSERT_EQ(h.Reported().size(), 1u);
    EXPECT_EQ(h.messages[0].text, GetParam().text);
    EXPECT_EQ(h.messages[0].icon, GetParam().icon);
    EXPECT_EQ(h.messages[0].buttons, MsgButtons::Ok);
    EXPECT_EQ(h.messages[0].title, GetParam().title);
    EXPECT_TRUE(h.protocol->Ending());
    EXPECT_FALSE(h.protocol->WatchingSilence());
    EXPECT_TRUE(h.sink.sent.empty());
    EXPECT_FALSE(h.protocol->SendCommand("SYN", "0"));
}

// The ending's message waits until the arrival that caused it has been
// handled: no window opens from inside the socket's delivery.
TEST(ServerEnding, IsReportedAfterTheArrival)
{
    SessionRig h;
    h.LoggedIn();
    h.protocol->OnDataArrival("911 3\r\n");
    EXPECT_TRUE(h.protocol->Ending());
    EXPECT_TRUE(h.messages.empty());
    h.RunDeferred();
    EXPECT_EQ(h.messages.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ServerEndings,
    ::testing::Values(
        EndingCase{"OutOth", "OUT OTH",
                   "You have signed in from another location.\r\nThis session has been closed.",
                   MsgIcon::Information, "Signed Out"},
        EndingCase{"OutSsd", "OUT SSD",
                   "The server is going down. Please check .Net's service status.\r\nThis session has been closed.",
                   MsgIcon::Information, "Singed Out"},
        EndingCase{"Error540", "540 7", "Wrong Challenge sent to server.\r\nThe session has been closed.",
                   MsgIcon::Error, "Challenge Error..."},
        EndingCase{"Error911", "911 3",
                   "There was a problem signing you in. The server returned an \"Authentication failed\" error code.\r\n"
                   "Perhaps you entered the wrong password, or the .Net service is under maintenance.",
                   MsgIcon::Information, "Authentication failed"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ConnectionEvents, ErrorsAndLossesDropTheConnectionAndEndOnce)
{
    for (int which = 0; which < 3; ++which) {
        SessionRig h;
        h.LoggedIn();
        if (which == 0)
            h.protocol->OnError(10061, QStringLiteral("Connection refused"));
        else if (which == 1)
            h.protocol->OnClosed();
        else
            h.Arrive(QByteArray(LineFramer::kMaxLine + 1, 'A'));
        h.protocol->OnClosed();
        h.protocol->OnError(10054, QStringLiteral("reset"));
        EXPECT_EQ(h.sink.closes, 1) << which;
        ASSERT_EQ(h.Reported().size(), 1u) << which;
        EXPECT_EQ(h.messages[0].title, which == 0 ? "Winsock Error 10061" : "Connection Closed.") << which;
        EXPECT_EQ(h.messages[0].text, which == 0 ? QStringLiteral("Connection refused")
                                                 : QStringLiteral("The connection to the server has been "
                                                                  "interrupted and your session has been closed."));
    }
}

// Stop ends without a message: a restart or a close is under way.
TEST(Stop, SilencesTheSessionWithoutAMessage)
{
    SessionRig h;
    h.LoggedIn();
    h.protocol->Stop();
    h.Arrive("CHL 0 1\r\nOUT OTH\r\n");
    h.protocol->EndSession({QStringLiteral("late"), MsgIcon::None, MsgButtons::Ok, {}});
    EXPECT_TRUE(h.messages.empty());
    EXPECT_TRUE(h.sink.sent.empty());
}

// ---- The silence watch ---------------------------------------------------------------

TEST(SilenceWatch, EndsAfterAWaitOfQuietTicksCountedFromTheLastArrival)
{
    SessionRig h(30);
    h.LoggedIn();
    EXPECT_EQ(SilenceWatch::TickMs(30), 1875);
    // The first tick after Log In may come at once: it starts the count.
    for (int i = 0; i < SilenceWatch::kTicksPerWait; ++i)
        h.protocol->SilenceTick();
    h.Arrive("GTC A\r\n");
    for (int i = 0; i < SilenceWatch::kTicksPerWait; ++i)
        h.protocol->SilenceTick();
    EXPECT_TRUE(h.messages.empty());
    h.protocol->SilenceTick();
    ASSERT_EQ(h.Reported().size(), 1u);
    EXPECT_EQ(h.messages[0].title, "Connection Timed Out");
    EXPECT_EQ(h.messages[0].text, "The server has not answered for 30 seconds.\r\nThe session has been closed.");
    EXPECT_EQ(h.sink.closes, 1);
}

// Only a whole line is a sign of life: bytes that end no line, however
// often they come, are silence; the byte that ends a line starts the wait
// again.
TEST(SilenceWatch, BytesThatEndNoLineAreSilence)
{
    SessionRig h(30);
    h.LoggedIn();
    for (int i = 0; i < SilenceWatch::kTicksPerWait; ++i) {
        h.protocol->SilenceTick();
        h.Arrive("X");
    }
    h.Arrive("\r\n");
    for (int i = 0; i < SilenceWatch::kTicksPerWait; ++i) {
        h.protocol->SilenceTick();
        h.Arrive("Y");
    }
    EXPECT_TRUE(h.messages.empty());
    h.protocol->SilenceTick();
    ASSERT_EQ(h.Reported().size(), 1u);
    EXPECT_EQ(h.messages[0].title, "Connection Timed Out");
    EXPECT_EQ(h.messages[0].text, "The server has not answered for 30 seconds.\r\nThe session has been closed.");
}

TEST(SilenceWatch, IsNotCountedWhileHeldNorAfterItStops)
{
    SessionRig h;
    h.LoggedIn();
    h.protocol->HoldSilenceWatch(true);
    for (int i = 0; i < 3 * SilenceWatch::kTicksPerWait; ++i)
        h.protocol->SilenceTick();
    h.protocol->HoldSilenceWatch(false);
    for (int i = 0; i < SilenceWatch::kTicksPerWait; ++i)
        h.protocol->SilenceTick();
    EXPECT_TRUE(h.messages.empty());
    h.protocol->StopSilenceWatch();
    for (int i = 0; i < 3 * SilenceWatch::kTicksPerWait; ++i)
        h.protocol->SilenceTick();
    EXPECT_TRUE(h.messages.empty());
    // Started again, it counts from the start.
    h.protocol->StartSilenceWatch();
    for (int i = 0; i <= SilenceWatch::kTicksPerWait; ++i)
        h.protocol->SilenceTick();
    EXPECT_EQ(h.Reported().size(), 1u);
}

// ---- Lines that arrive before the list request goes out -------------------------------

// The list request waits for the event loop: lines that arrive before it
// runs are handled first, in stream order, and the request follows them.
TEST(DeferredListRequest, AChallengeArrivingFirstIsAnsweredFirst)
{
    SessionRig h;
    h.LoggedIn(QStringLiteral("a@b.c"));
    h.protocol->OnDataArrival("USR 6 OK a@b.c Name 1 0\r\n");
    h.protocol->OnDataArrival("CHL 0 15570131571988941333\r\nOUT");
    h.RunDeferred();
    EXPECT_EQ(h.sink.wire, QByteArray("QRY 0 msmsgs@msnmsgr.com 32\r\n8f2f5a91b72102cd28355e9fc9000d6e"
                                      "SYN 1 0\r\n"));
    EXPECT_EQ(h.protocol->Framer().Pending(), "OUT");
}

TEST(DeferredListRequest, LinesKeepStreamOrder)
{
    SessionRig h;
    h.LoggedIn();
    // CHL 0 1 came with USR OK, CHL 0 2 and CHL 0 3 in a later arrival: all
    // three are answered in stream order. Each answer is found by its digest
    // of "<challenge>Q1P7W2E4J9R8U3S5", worked out apart from the client.
    h.protocol->OnDataArrival("USR 6 OK a@b.c Name 1 0\r\nCHL 0 1\r\n");
    h.protocol->OnDataArrival("CHL 0 2\r\nCHL 0 3\r\n");
    h.RunDeferred();
    const QByteArray wire = h.sink.wire;
    const qsizetype first = wire.indexOf("05e8dd76119e209857ff522a18291a31");   // "1"
    const qsizetype second = wire.indexOf("0ac23a247dfe716332b40fff1fecbf17");  // "2"
    const qsizetype third = wire.indexOf("1b1522f98a6dd4112d2c1ec8d0f9d946");   // "3"
    ASSERT_GE(first, 0);
    EXPECT_GT(second, first);
    EXPECT_GT(third, second);
    EXPECT_GT(wire.indexOf("SYN 3 0\r\n"), third);
}

// An ending before the request's turn stops it: the challenge that came
// before the ending is answered, the list request never goes out.
TEST(DeferredListRequest, AnEndingFirstStopsIt)
{
    SessionRig h;
    h.LoggedIn();
    h.protocol->OnDataArrival("USR 6 OK a@b.c Name 1 0\r\nCHL 0 1\r\n");
    h.protocol->OnDataArrival("OUT OTH\r\nCHL 0 2\r\n");
    h.RunDeferred();
    EXPECT_EQ(h.sink.wire, "QRY 0 msmsgs@msnmsgr.com 32\r\n05e8dd76119e209857ff522a18291a31");
    EXPECT_EQ(h.Reported().size(), 1u);
}

}  // namespace
