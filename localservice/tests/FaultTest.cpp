// SPDX-FileCopyrightText: 2026 Brisvane developers
// SPDX-License-Identifier: MIT

// The misbehaviour switches, driven with raw sockets against the running service.
#include "Common.h"

#include "support/LocalService.h"

#include <QDeadlineTimer>
#include <QThread>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace lstest;

namespace {

const QByteArray kVer = "VER 1 MSNP9 CVR0\r\n";
const QByteArray kCvr = "CVR 2 0x0409 win 4.10 i386 MSNMSGR 5.0.0544 MSMSGS demo@brisvane.test \r\n";
const QByteArray kUsrI = "USR 3 TWN I demo@brisvane.test \r\n";
const QByteArray kCvrReplyEnd = "SETUP9x.EXE http://messenger.msn.com\r\n";
const QByteArray kTesterOk = "USR 4 OK tester@brisvane.test T%C3%A9ster%20%231 1 0\r\n";
const QByteArray kTesterPassword = "pa ss:w\xC3\xB6rd";

// A connection for one case: signed in as the tester up to USR OK, or fresh to
// the dispatch or the notification server.
std::unique_ptr<QTcpSocket> Open(const LocalService& service, bool signIn, bool dispatch, QByteArray* got)
{
    if (signIn)
        return SignIn(service, "tester@brisvane.test", kTesterPassword, got);
    return Connect(dispatch ? service.DispatchPort() : service.NsPort());
}

// Once the connection of `record` ("ns-1.bin") has gone silent, sends it a
// line that always gets an answer (QNG from the notification server, 200 from
// the dispatch server) and waits until the service has handled it: it is
// recorded as it is handled.
::testing::AssertionResult Poke(const LocalService& service, QTcpSocket& socket, const QString& record)
{
    const QByteArray name = record.chopped(4).toLatin1();
    // A silence planned for later (chg+MS) must have begun.
    if (!WaitForLog(service, name + ": silent from now on"))
        return ::testing::AssertionFailure() << name.constData() << " never went silent";
    const qsizetype before = service.Received(record).count("PNG\r\n");
    socket.write("PNG\r\n");
    socket.flush();
    const QDeadlineTimer deadline(3000);
    while (service.Received(record).count("PNG\r\n") == before) {
        if (deadline.hasExpired())
            return ::testing::AssertionFailure() << "PNG not recorded in " << record.toStdString();
        QThread::msleep(5);
    }
    return ::testing::AssertionSuccess();
}

// After a close from the control channel: nothing came before the FIN, which
// follows everything the service sent on the connection.
::testing::AssertionResult NothingBeforeTheClose(QTcpSocket& socket)
{
    QByteArray got;
    if (!ReadUntilClosed(socket, &got))
        return ::testing::AssertionFailure() << "not closed";
    if (!got.isEmpty())
        return ::testing::AssertionFailure() << "sent " << Printable(got).constData();
    return ::testing::AssertionSuccess();
}

// The connection of `record` answers nothing any more (not even a PNG), and
// it stayed open: the control channel's close finds it open, the only one.
::testing::AssertionResult Silent(LocalService& service, QTcpSocket& socket, const QString& record)
{
    if (::testing::AssertionResult poked = Poke(service, socket, record); !poked)
        return poked;
    if (!Control(service, "close", "control: close: 1 connection(s)"))
        return ::testing::AssertionFailure() << "the close did not find exactly this connection open: "
                                             << service.ServiceLog().constData();
    return NothingBeforeTheClose(socket);
}

}  // namespace

// --silent-at: the reply of the moment never comes, nor anything after it,
// and what the client sends is still recorded.
TEST(Silent, AtEveryMoment)
{
    struct Case {
        const char* moment;
        bool dispatch;
        bool signIn;          // as tester@, then `send`
        QByteArray send;
        QByteArray lastBytes;  // what arrived last before the silence
    };
    const Case cases[] = {
        {"ds-ver", true, false, kVer, ""},
        {"ds-cvr", true, false, kVer + kCvr, "VER 1 MSNP9\r\n"},
        {"ds-usr", true, false, kVer + kCvr + kUsrI, kCvrReplyEnd},
        {"ns-ver", false, false, kVer, ""},
        {"ns-cvr", false, false, kVer + kCvr, "VER 1 MSNP9\r\n"},
        {"ns-usr-i", false, false, kVer + kCvr + kUsrI, kCvrReplyEnd},
        {"ns-usr-s", false, false, kVer + kCvr + kUsrI + "USR 4 TWN S t=x$$&p=y$$\r\n", "USR 3 TWN S c\r\n"},
        {"syn", false, true, "SYN 5 0\r\n", kTesterOk},
        {"lst:0", false, true, "SYN 5 0\r\n", "LSG 0 Other%20Contacts 0\r\n"},
        {"lst:2", false, true, "SYN 5 0\r\n", "LST Two@Example.com Two 1 0\r\n"},
        {"chg", false, true, "CHG 5 NLN\r\n", kTesterOk},
        {"chg+100", false, true, "CHG 5 NLN\r\n", "CHG 5 NLN 0\r\n"},
        {"rem", false, true, "REM 5 AL three@example.com\r\n", kTesterOk},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.moment);
        LocalService service({"--silent-at", c.moment, "--twn-challenge", "c"});
        ASSERT_TRUE(service.Start());
        QByteArray got;
        const std::unique_ptr<QTcpSocket> socket = Open(service, c.signIn, c.dispatch, &got);
        ASSERT_TRUE(socket) << service.ServiceLog().constData();
        socket->write(c.send);
        socket->flush();
        if (!c.lastBytes.isEmpty()) {
            ASSERT_TRUE(ReadUntil(*socket, &got, c.lastBytes)) << Printable(got).constData();
        }
        const QString file = c.dispatch ? QStringLiteral("dispatch-1.bin") : QStringLiteral("ns-1.bin");
        EXPECT_TRUE(Silent(service, *socket, file));
        EXPECT_TRUE(got.endsWith(c.lastBytes)) << Printable(got).constData();
        EXPECT_TRUE(service.Received(file).endsWith(c.send + "PNG\r\n")) << Printable(service.Received(file)).constData();
    }
}

// Lines that came in the same packet as the silenced one change nothing either.
TEST(Silent, LinesAlreadyReceivedAreNotHandled)
{
    LocalService service({"--silent-at", "rem"});
    ASSERT_TRUE(service.Start());
    QByteArray got;
    auto first = SignIn(service, "tester@brisvane.test", kTesterPassword, &got);
    ASSERT_TRUE(first);
    first->write("REM 5 AL three@example.com\r\nREM 6 AL six@example.com\r\n");
    EXPECT_TRUE(Silent(service, *first, "ns-1.bin"));
    got.clear();
    auto second = SignIn(service, "tester@brisvane.test", kTesterPassword, &got);
    ASSERT_TRUE(second);
    second->write("SYN 5 0\r\n");
    ASSERT_TRUE(ReadUntil(*second, &got, "LST six@example.com Six 6\r\n")) << Printable(got).constData();
    EXPECT_TRUE(got.contains("SYN 5 1 6 1\r\n"));
}

// The new chg+MS moment of --fail and --close-at: the CHG reply first, the
// failure later (911 and 540 carry the CHG's id).
TEST(ChgDelay, FailureComesAfterTheReply)
{
    struct Case {
        QStringList args;
        QByteArray after;  // what follows the CHG reply
        bool closes;
    };
    const Case cases[] = {
        {{"--fail", "chg+300:911"}, "911 6\r\n", false},
        {{"--fail", "chg+300:540"}, "540 6\r\n", true},
        {{"--fail", "chg+300:OUT-OTH"}, "OUT OTH\r\n", true},
        {{"--fail", "chg+300:OUT-SSD"}, "OUT SSD\r\n", true},
        {{"--close-at", "chg+300"}, "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        LocalService service(c.args);
        ASSERT_TRUE(service.Start());
        QByteArray got;
        auto ns = SignIn(service, "nobody@brisvane.test", "nobody", &got);
        ASSERT_TRUE(ns);
        // Not with the reply: the client gets to show its lists first. The
        // PNG, handled together with the CHG, is answered right after the reply.
        ns->write("SYN 5 0\r\nCHG 6 NLN\r\nPNG\r\n");
        ASSERT_TRUE(ReadUntil(*ns, &got, "CHG 6 NLN 0\r\nQNG 50\r\n")) << Printable(got).constData();
        got.clear();
        if (c.closes) {
            EXPECT_TRUE(ReadUntilClosed(*ns, &got));
            EXPECT_EQ(got, c.after);
        } else {
            ASSERT_TRUE(ReadUntil(*ns, &got, c.after));
            // Once per connection: a second CHG brings no second failure. Its
            // moment is over once logged; the FIN of a close follows whatever
            // that moment sent.
            ns->write("CHG 7 BSY\r\nPNG\r\n");
            ASSERT_TRUE(WaitForLog(service, "ns-1: chg+300 passed", 3000, 2)) << service.ServiceLog().constData();
            ASSERT_TRUE(Control(service, "close", "control: close: 1 connection(s)"));
            EXPECT_TRUE(ReadUntilClosed(*ns, &got));
            EXPECT_EQ(got, c.after + "CHG 7 BSY 0\r\nQNG 50\r\n") << Printable(got).constData();
        }
    }
}

// Bytes, a challenge and the silence planned for the same delay go out
// together, in that order.
TEST(ChgDelay, InjectionChallengeAndSilenceTogether)
{
    LocalService service({"--inject", "chg+200=%01X", "--chl-at", "chg+200", "--chl-text", "42",
                          "--silent-at", "chg+200"});
    ASSERT_TRUE(service.Start());
    QByteArray got;
    auto ns = SignIn(service, "nobody@brisvane.test", "nobody", &got);
    ASSERT_TRUE(ns);
    ns->write("CHG 5 NLN\r\n");
    ASSERT_TRUE(ReadUntil(*ns, &got, "CHL 0 42\r\n", 3000)) << Printable(got).constData();
    EXPECT_TRUE(got.endsWith("CHG 5 NLN 0\r\n\x01XCHL 0 42\r\n")) << Printable(got).constData();
    EXPECT_TRUE(Silent(service, *ns, "ns-1.bin"));
}

// --inject: the bytes right after the normal reply of the moment, each once
// per connection, in the order given.
TEST(Inject, AfterTheReplyOfTheMoment)
{
    struct Case {
        QStringList args;
        bool dispatch;
        bool signIn;  // as tester@, then `send`
        QByteArray send;
        QByteArray expect;
    };
    const Case cases[] = {
        {{"--inject", "ds-ver=V%00"}, true, false, kVer, QByteArray("VER 1 MSNP9\r\nV\0", 15)},
        {{"--inject", "ds-cvr=C"}, true, false, kVer + kCvr, kCvrReplyEnd + "C"},
        {{"--inject", "ds-usr=D"}, true, false, kVer + kCvr + kUsrI, "XFR 3 NS {ns} 0 {ns}\r\nD"},
        {{"--inject", "ns-ver=N"}, false, false, kVer, "VER 1 MSNP9\r\nN"},
        {{"--inject", "ns-usr-i=I%0A", "--twn-challenge", "c"}, false, false, kVer + kCvr + kUsrI,
         "USR 3 TWN S c\r\nI\n"},
        {{"--inject", "ns-usr-s=S"}, false, false, kVer + kCvr + kUsrI + "USR 4 TWN S t=x$$\r\n", "911 4\r\nS"},
        {{"--inject", "usr-ok=%01%FF"}, false, true, "", kTesterOk + "\x01\xFF"},
        {{"--inject", "lst:2=CHG%200%20NLN%200%0D%0A"}, false, true, "SYN 5 0\r\n",
         "LST Two@Example.com Two 1 0\r\nCHG 0 NLN 0\r\nLST three@example.com Three 2\r\n"},
        {{"--inject", "syn=X%0D%0A", "--chl-at", "syn", "--chl-text", "42"}, false, true, "SYN 5 0\r\n",
         "SYN 5 1 6 1\r\nX\r\nCHL 0 42\r\nGTC A\r\n"},
        {{"--inject", "syn=X"}, false, true, "SYN 5 1\r\n", "SYN 5 1\r\nX"},
        {{"--inject", "chg=A", "--inject", "chg=B"}, false, true, "CHG 5 NLN\r\nCHG 6 BSY\r\n",
         "CHG 5 NLN 0\r\nABCHG 6 BSY 0\r\n"},
        {{"--inject", "rem=%0A"}, false, true, "REM 5 AL three@example.com\r\n",
         "REM 5 AL 2 three@example.com\r\n\n"},
        {{"--inject", "rem=Z"}, false, true, "REM 5 AL nine@example.com\r\nREM 6 AL nine@example.com\r\n",
         "216 5\r\nZ216 6\r\n"},
        {{"--inject", "lst:1=Q", "--fail", "lst:1:close"}, false, true, "SYN 5 0\r\n",
         "LST one@example.com One 11 0\r\nQ"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        LocalService service(c.args);
        ASSERT_TRUE(service.Start());
        QByteArray got;
        const std::unique_ptr<QTcpSocket> socket = Open(service, c.signIn, c.dispatch, &got);
        ASSERT_TRUE(socket) << service.ServiceLog().constData();
        // A last line that is answered (or, after a planned close, the FIN)
        // follows everything sent for the lines before it.
        const bool closes = c.args.contains(QStringLiteral("--fail"));
        const QByteArray last = c.dispatch ? "200 0\r\n" : "QNG 50\r\n";
        socket->write(c.send + "PNG\r\n");
        socket->flush();
        const QByteArray expect =
            QByteArray(c.expect).replace("{ns}", "127.0.0.1:" + QByteArray::number(service.NsPort()));
        if (closes) {
            EXPECT_TRUE(ReadUntilClosed(*socket, &got));
        } else {
            EXPECT_TRUE(ReadUntil(*socket, &got, last)) << Printable(got).constData();
            EXPECT_TRUE(got.endsWith(last)) << Printable(got).constData();
        }
        EXPECT_TRUE(got.contains(expect)) << Printable(got).constData();
        // Nothing sent twice.
        EXPECT_EQ(got.count(expect), 1) << Printable(got).constData();
    }
}

// Once per connection, so a second download has no injection, and a second
// connection has its own.
TEST(Inject, OncePerConnection)
{
    LocalService service({"--inject", "lst:1=%01"});
    ASSERT_TRUE(service.Start());
    for (int connection = 0; connection < 2; ++connection) {
        QByteArray got;
        auto ns = SignIn(service, "clean@brisvane.test", "clean", &got);
        ASSERT_TRUE(ns);
        ns->write("SYN 5 0\r\nSYN 6 0\r\nPNG\r\n");
        ASSERT_TRUE(ReadUntil(*ns, &got, "QNG 50\r\n"));
        EXPECT_EQ(got.count("LST a@example.com A 11 0\r\n\x01"), 1) << Printable(got).constData();
        EXPECT_EQ(got.count("LST a@example.com A 11 0\r\n"), 2);
    }
}

// --lst-raw: the K-th LST line of every download replaced, the count and the
// lines around it unchanged (BPR lines of that contact included).
TEST(LstRaw, ReplacesTheLineInEveryDownload)
{
    LocalService service({"--lst-raw", "1=LST%20%01odd%20x%201", "--lst-raw", "3=garbage%FF%0A"});
    ASSERT_TRUE(service.Start());
    QByteArray got;
    auto ns = SignIn(service, "demo@brisvane.test", "brisvane", &got);
    ASSERT_TRUE(ns);
    got.clear();
    ns->write("SYN 5 0\r\nSYN 6 0\r\nPNG\r\n");
    ASSERT_TRUE(ReadUntil(*ns, &got, "QNG 50\r\n")) << Printable(got).constData();
    const QByteArray one = "LSG 2 Family 0\r\nLST \x01odd x 1\r\nBPR PHH 555%20123\r\n"
                           "LST bob.lee@example.net Bob%20Lee 11 0\r\ngarbage\xFF\n\r\n"
                           "LST dave@example.com Dave%20%28old%20job%29 3 1\r\n";
    EXPECT_EQ(got.count(one), 2) << Printable(got).constData();
    EXPECT_EQ(got.count("SYN 5 117 26 3\r\n") + got.count("SYN 6 117 26 3\r\n"), 2);
    EXPECT_FALSE(got.contains("alice.hart"));
    EXPECT_FALSE(got.contains("Carol.Mendes"));
}

// --extra-contact: any bytes as the address, counted, and removable by REM
// with the same bytes (ASCII letters in either case).
TEST(ExtraContact, SentCountedAndRemovable)
{
    LocalService service({"--extra-contact", "tester@brisvane.test:3:a%01b%0Ac%7F%FF%C3%28@X.test",
                          "--extra-contact", "nobody@brisvane.test:1:Odd%FF@Example.test",
                          "--extra-contact", "NOBODY@brisvane.test:2:%C9@x.test"});
    ASSERT_TRUE(service.Start());
    QByteArray got;
    auto tester = SignIn(service, "tester@brisvane.test", kTesterPassword, &got);
    ASSERT_TRUE(tester);
    tester->write("SYN 5 0\r\nPNG\r\n");
    ASSERT_TRUE(ReadUntil(*tester, &got, "QNG 50\r\n"));
    EXPECT_TRUE(got.contains("SYN 5 1 7 1\r\n")) << Printable(got).constData();
    // On FL, so in group 0 of an account with groups.
    EXPECT_TRUE(got.contains("LST six@example.com Six 6\r\nLST a\x01" "b\nc\x7F\xFF\xC3(@X.test x 3 0\r\nQNG"))
        << Printable(got).constData();

    got.clear();
    auto nobody = SignIn(service, "nobody@brisvane.test", "nobody", &got);
    ASSERT_TRUE(nobody);
    got.clear();
    nobody->write("SYN 5 0\r\n"
                  "REM 6 FL ODD\xFF@example.TEST\r\n"
                  "REM 7 FL odd\xFF@example.test\r\n"  // already gone
                  "REM 8 AL \xE9@x.test\r\n"           // only ASCII letters are folded
                  "REM 9 AL \xC9@X.TEST\r\n"
                  "REM 10 AL a\x01" "b@x.test\r\n"     // control bytes stay a line error
                  "SYN 11 0\r\nPNG\r\n");
    ASSERT_TRUE(ReadUntil(*nobody, &got, "QNG 50\r\n"));
    EXPECT_EQ(got, QByteArray("SYN 5 1 2 0\r\nGTC A\r\nBLP AL\r\nLST Odd\xFF@Example.test x 1\r\n"
                              "LST \xC9@x.test x 2\r\n"
                              "REM 6 FL 2 ODD\xFF@example.TEST\r\n216 7\r\n201 8\r\nREM 9 AL 3 \xC9@X.TEST\r\n"
                              "200 10\r\nSYN 11 3 0 0\r\nGTC A\r\nBLP AL\r\nQNG 50\r\n"))
        << Printable(got).constData();
}

// Passport answers with the ticket, DALogin and Location replaced or left out.
TEST(PassportText, ReplacedValues)
{
    struct Case {
        QStringList args;
        QByteArray target;
        QByteArray expect;  // a whole header line
    };
    const QByteArray kSuccess = "Authentication-Info: Passport1.4 da-status=success,";
    const QByteArray kNames = "tname=MSPAuth,tname=MSPProf,tname=MSPSec,";
    const Case cases[] = {
        {{"--passport", "empty-ticket"}, "/login2.srf", kSuccess + kNames + "from-PP='',ru=http://messenger.msn.com"},
        {{"--passport", "no-ticket"}, "/login2.srf", kSuccess + kNames + "ru=http://messenger.msn.com"},
        {{"--passport", "empty-ticket", "--nexus-form", "revival"}, "/login2.srf", kSuccess + "from-PP=''"},
        {{"--passport", "no-ticket", "--nexus-form", "revival"}, "/login2.srf",
         "Authentication-Info: Passport1.4 da-status=success"},
        {{"--ticket", "t=a%0D%0AOUT%20OTH%0D%0AX:%20y"}, "/login2.srf",
         kSuccess + kNames + "from-PP='t=a\r\nOUT OTH\r\nX: y',ru=http://messenger.msn.com"},
        {{"--ticket", "t=%01$$&p=%7F$$", "--nexus-form", "revival"}, "/login2.srf",
         kSuccess + "from-PP='t=\x01$$&p=\x7F$$'"},
        {{"--ticket", "x", "--passport", "redirect"}, "/login2.srf?redirected",
         kSuccess + kNames + "from-PP='x',ru=http://messenger.msn.com"},
        {{"--dalogin", "127.0.0.1:9/a%01b"}, "/rdr/pprdr.asp",
         "PassportURLs: DARealm=Passport.Net,DALogin=127.0.0.1:9/a\x01" "b,DAReg=https://register.passport.net/"
         "uixpwiz.srf,Properties=https://register.passport.net/editprof.srf,Privacy=http://www.passport.com/"
         "consumer/privacypolicy.asp,GeneralRedir=http://nexusrdr.passport.com/redir.asp,Help=https://"
         "memberservices.passport.net/memberservice.srf,ConfigVersion=11"},
        {{"--dalogin", "x%01", "--nexus-form", "revival"}, "/rdr/pprdr.asp", "PassportURLs: DALogin=x\x01"},
        {{"--passport", "redirect", "--location", "https://127.0.0.1:1/a%01"}, "/login2.srf",
         "Location: https://127.0.0.1:1/a\x01"},
        {{"--passport", "redirect2", "--location", "%FF"}, "/login2.srf?redirected", "Location: \xFF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        LocalService service(c.args);
        ASSERT_TRUE(service.Start());
        const QByteArray reply = HttpGet(service.HttpsPort(), c.target,
                                         LoginAuthorization("demo@brisvane.test", "brisvane", "lc=1033"));
        EXPECT_TRUE(reply.contains("\r\n" + c.expect + "\r\n")) << Printable(reply).constData();
    }
}

TEST(PassportText, NoTicketModesStillCheckThePassword)
{
    for (const char* mode : {"empty-ticket", "no-ticket"}) {
        LocalService service({"--passport", mode});
        ASSERT_TRUE(service.Start());
        const QByteArray reply = HttpGet(service.HttpsPort(), "/login2.srf",
                                         LoginAuthorization("demo@brisvane.test", "wrong", "lc=1033"));
        EXPECT_TRUE(reply.startsWith("HTTP/1.1 401 Unauthorized\r\n")) << mode << reply.constData();
    }
}

// A ticket given with --ticket is the one the notification server accepts.
TEST(PassportText, IssuedTicketsAreTheOnesAccepted)
{
    LocalService fixed({"--ticket", "t=fixed$$&p=ticket$$"});
    ASSERT_TRUE(fixed.Start());
    QByteArray got;
    ASSERT_TRUE(SignIn(fixed, "demo@brisvane.test", "brisvane", &got)) << got.constData();
    EXPECT_TRUE(fixed.WaitForReceived("ns-1.bin", "USR 4 TWN S t=fixed$$&p=ticket$$\r\n", 1000));
}

// --twn-challenge: the notification server's challenge is exactly those
// bytes, and the login server wants exactly them back.
TEST(TwnChallenge, EndingInAControlByte)
{
    // Header values lose their spaces around, not other bytes.
    LocalService service({"--twn-challenge", "lc=1%0C"});
    ASSERT_TRUE(service.Start());
    QByteArray got;
    EXPECT_TRUE(SignIn(service, "demo@brisvane.test", "brisvane", &got)) << service.ServiceLog().constData();
}

TEST(TwnChallenge, SentAndRequiredByteForByte)
{
    LocalService service({"--twn-challenge", "lc=1033%01x%7F,id=507"});
    ASSERT_TRUE(service.Start());
    QByteArray got;
    auto ns = SignIn(service, "demo@brisvane.test", "brisvane", &got);
    ASSERT_TRUE(ns) << Printable(got).constData() << service.ServiceLog().constData();
    EXPECT_TRUE(got.contains("\r\nUSR 3 TWN S lc=1033\x01x\x7F,id=507\r\n")) << Printable(got).constData();
    const struct { QByteArray challenge; int status; } attempts[] = {
        {"lc=1033\x01x\x7F,id=507", 200},
        {"lc=1033x\x7F,id=507", 401},
        {"lc=1033\x01x\x7F", 401},
        {"lc=1033,id=507", 401},
    };
    for (const auto& a : attempts) {
        const QByteArray reply = HttpGet(service.HttpsPort(), "/login2.srf",
                                         LoginAuthorization("demo@brisvane.test", "brisvane", a.challenge));
        EXPECT_TRUE(reply.startsWith("HTTP/1.1 " + QByteArray::number(a.status) + ' '))
            << Printable(a.challenge).constData() << ": " << reply.constData();
    }
}

namespace {

// A plain socket, to tell a FIN (recv 0) from a reset (ECONNRESET).
class RawSocket {
public:
    explicit RawSocket(quint16 port)
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~RawSocket()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    bool Ok() const { return fd_ >= 0; }
    void Write(const QByteArray& bytes) { [[maybe_unused]] auto n = ::send(fd_, bytes.data(), bytes.size(), 0); }
    // Reads until `needle`, or until the end: "FIN", "RESET" or "TIMEOUT" is appended.
    QByteArray Read(const QByteArray& needle, int ms)
    {
        QByteArray got;
        const QDeadlineTimer deadline(ms);
        while (needle.isEmpty() || !got.contains(needle)) {
            pollfd p {fd_, POLLIN, 0};
            if (::poll(&p, 1, int(std::max<qint64>(0, deadline.remainingTime()))) <= 0)
                return got + "TIMEOUT";
            char buffer[4096];
            const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
            if (n == 0)
                return got + "FIN";
            if (n < 0)
                return got + (errno == ECONNRESET ? "RESET" : "ERROR");
            got.append(buffer, n);
        }
        return got;
    }

private:
    int fd_ = -1;
};

}  // namespace

// Standard input as a control channel: "close" ends every open dispatch and
// notification connection with a FIN, "silent" silences them; later
// connections are normal.
TEST(Control, CloseAndSilentOnStandardInput)
{
    LocalService service;
    ASSERT_TRUE(service.Start());

    RawSocket ds(service.DispatchPort());
    RawSocket ns(service.NsPort());
    ASSERT_TRUE(ds.Ok() && ns.Ok());
    ds.Write(kVer);
    ns.Write(kVer + kCvr);
    EXPECT_EQ(ds.Read("\r\n", 2000), QByteArray("VER 1 MSNP9\r\n"));
    EXPECT_TRUE(ns.Read(kCvrReplyEnd, 2000).endsWith(kCvrReplyEnd));
    QByteArray got;
    auto signedIn = SignIn(service.NsPort(), service.HttpsPort(), "nobody@brisvane.test", "nobody", &got);
    ASSERT_TRUE(signedIn);

    service.Command("close");
    EXPECT_TRUE(WaitForLog(service, "control: close: 3 connection(s)")) << service.ServiceLog().constData();
    EXPECT_EQ(ds.Read({}, 2000), QByteArray("FIN"));
    EXPECT_EQ(ns.Read({}, 2000), QByteArray("FIN"));
    got.clear();
    EXPECT_TRUE(ReadUntilClosed(*signedIn, &got));
    EXPECT_EQ(got, QByteArray());

    // Connections opened after it are served as usual.
    auto ds2 = Connect(service.DispatchPort());
    auto ns2 = SignIn(service.NsPort(), service.HttpsPort(), "nobody@brisvane.test", "nobody", &got);
    ASSERT_TRUE(ds2 && ns2);
    ds2->write(kVer);
    got.clear();
    ASSERT_TRUE(ReadUntil(*ds2, &got, "VER 1 MSNP9\r\n"));

    service.Command("silent");
    EXPECT_TRUE(WaitForLog(service, "control: silent: 2 connection(s)")) << service.ServiceLog().constData();
    EXPECT_TRUE(Poke(service, *ds2, "dispatch-2.bin"));
    EXPECT_TRUE(Poke(service, *ns2, "ns-3.bin"));
    EXPECT_TRUE(service.Received("dispatch-2.bin").endsWith(kVer + "PNG\r\n"));

    auto ns3 = Connect(service.NsPort());
    ASSERT_TRUE(ns3);
    ns3->write(kVer);
    got.clear();
    EXPECT_TRUE(ReadUntil(*ns3, &got, "VER 1 MSNP9\r\n"));

    // Silent connections stayed open and can still be closed; nothing came
    // from them before the FIN. Unknown commands are only logged.
    service.Command("bogus");
    EXPECT_TRUE(WaitForLog(service, "control: unknown command \"bogus\""));
    EXPECT_TRUE(Control(service, "close", "control: close: 3 connection(s)")) << service.ServiceLog().constData();
    EXPECT_TRUE(NothingBeforeTheClose(*ds2));
    EXPECT_TRUE(NothingBeforeTheClose(*ns2));
    got.clear();
    EXPECT_TRUE(ReadUntilClosed(*ns3, &got));
}
