// SPDX-FileCopyrightText: 2026 Brisvane developers
// SPDX-License-Identifier: MIT

// The REM, Passport-timing, second-challenge, SYN-count and long-address
// switches, driven with raw sockets against the running service.
#include "Common.h"

#include "support/LocalService.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace lstest;

namespace {

const QByteArray kDemo = "demo@brisvane.test";
const QByteArray kTester = "tester@brisvane.test";
const QByteArray kTesterPassword = "pa ss:w\xC3\xB6rd";

// Up to and including the (first) USR TWN S line; `challenge` gets its text.
std::unique_ptr<QTcpSocket> Challenged(const LocalService& service, const QByteArray& address, QByteArray* got,
                                       QByteArray* challenge)
{
    auto ns = Connect(service.NsPort());
    if (!ns)
        return nullptr;
    ns->write("VER 1 MSNP9 CVR0\r\nCVR 2 0x0409 win 4.10 i386 MSNMSGR 5.0.0544 MSMSGS " + address
              + " \r\nUSR 3 TWN I " + address + " \r\n");
    if (!ReadUntil(*ns, got, "USR 3 TWN S ") || !ReadUntil(*ns, got, "\r\n", 2000) || !got->endsWith("\r\n"))
        return nullptr;
    const qsizetype at = got->indexOf("USR 3 TWN S ") + 12;
    *challenge = got->mid(at, got->indexOf("\r\n", at) - at);
    return ns;
}

QByteArray TicketIn(const QByteArray& reply)
{
    static const QRegularExpression ticket(QStringLiteral("from-PP='([^']*)'"));
    return ticket.match(QString::fromLatin1(reply)).captured(1).toLatin1();
}

QList<QByteArray> ChallengesIn(const QByteArray& got)
{
    QList<QByteArray> out;
    for (const QByteArray& line : got.split('\n'))
        if (line.startsWith("USR 3 TWN S ") && line.endsWith('\r'))
            out.append(line.mid(12).chopped(1));
    return out;
}

QByteArray RemLog(const LocalService& service)
{
    return service.Received(QStringLiteral("rem.log"));
}

}  // namespace

// --rem-refuse: the chosen addresses get the code with the REM's id, on any
// list, and the lists stay as they were; other REMs are answered as usual
// with a list version that goes up. rem.log has each REM and its answer.
TEST(RemRefuse, AnswersTheCodeAndLeavesTheLists)
{
    LocalService service({"--rem-refuse", "DAVE@example.com", "--rem-refuse", "heidi@example.com=911",
                          "--rem-refuse", "%FF@x.test=500"});
    ASSERT_TRUE(service.Start());
    QByteArray got;
    auto ns = SignIn(service, kDemo, "brisvane", &got);
    ASSERT_TRUE(ns);
    got.clear();
    ns->write("REM 5 FL dave@example.com\r\n"
              "REM 6 AL Dave@Example.com\r\n"
              "REM 7 AL heidi@example.com\r\n"
              "REM 8 AL judy.k@example.com\r\n"
              "REM 9 BL \xFF@x.test\r\n"
              "REM 10 BL yolanda@EXAMPLE.NET\r\n"
              "REM 11 XL dave@example.com\r\n"
              "PNG\r\n");
    ASSERT_TRUE(ReadUntil(*ns, &got, "QNG 50\r\n")) << Printable(got).constData();
    EXPECT_EQ(got, QByteArray("216 5\r\n216 6\r\n911 7\r\nREM 8 AL 118 judy.k@example.com\r\n500 9\r\n"
                              "REM 10 BL 119 yolanda@EXAMPLE.NET\r\n201 11\r\nQNG 50\r\n"))
        << Printable(got).constData();
    EXPECT_EQ(RemLog(service),
              QByteArray("ns-1 received REM 5 FL dave@example.com\nns-1 answered 216 5\n"
                         "ns-1 received REM 6 AL Dave@Example.com\nns-1 answered 216 6\n"
                         "ns-1 received REM 7 AL heidi@example.com\nns-1 answered 911 7\n"
                         "ns-1 received REM 8 AL judy.k@example.com\nns-1 answered REM 8 AL 118 judy.k@example.com\n"
                         "ns-1 received REM 9 BL \xFF@x.test\nns-1 answered 500 9\n"
                         "ns-1 received REM 10 BL yolanda@EXAMPLE.NET\n"
                         "ns-1 answered REM 10 BL 119 yolanda@EXAMPLE.NET\n"
                         "ns-1 received REM 11 XL dave@example.com\nns-1 answered 201 11\n"))
        << Printable(RemLog(service)).constData();

    // The refused contacts are still there for the next download.
    QByteArray again;
    auto second = SignIn(service, kDemo, "brisvane", &again);
    ASSERT_TRUE(second);
    second->write("SYN 5 0\r\nPNG\r\n");
    ASSERT_TRUE(ReadUntil(*second, &again, "QNG 50\r\n"));
    EXPECT_TRUE(again.contains("SYN 5 119 24 3\r\n")) << Printable(again).constData();
    EXPECT_TRUE(again.contains("LST dave@example.com Dave%20%28old%20job%29 3 1\r\n"));
    EXPECT_TRUE(again.contains("LST heidi@example.com Heidi 10\r\n"));
}

// --rem-delay: every REM answer (216 too) comes that late, in the REMs'
// order; other lines are answered at once, so their answers come first.
TEST(RemDelay, AnswersLateInOrder)
{
    constexpr int kDelay = 400;
    LocalService service({"--rem-delay", QString::number(kDelay)});
    ASSERT_TRUE(service.Start());
    QByteArray got;
    auto ns = SignIn(service, kTester, kTesterPassword, &got);
    ASSERT_TRUE(ns);
    got.clear();
    QElapsedTimer clock;
    clock.start();
    ns->write("REM 5 AL three@example.com\r\nREM 6 AL nine@example.com\r\nREM 7 BL six@example.com\r\n"
              "REM 8 XL six@example.com\r\nPNG\r\n");
    // The QNG is the line the answers must not have come before.
    ASSERT_TRUE(ReadUntil(*ns, &got, "QNG 50\r\n")) << Printable(got).constData();
    EXPECT_EQ(got, QByteArray("201 8\r\nQNG 50\r\n")) << Printable(got).constData();
    ASSERT_TRUE(ReadUntil(*ns, &got, "REM 7 BL 3 six@example.com\r\n")) << Printable(got).constData();
    EXPECT_GE(clock.elapsed(), kDelay);
    EXPECT_EQ(got, QByteArray("201 8\r\nQNG 50\r\nREM 5 AL 2 three@example.com\r\n216 6\r\n"
                              "REM 7 BL 3 six@example.com\r\n"))
        << Printable(got).constData();
    EXPECT_EQ(RemLog(service),
              QByteArray("ns-1 received REM 5 AL three@example.com\nns-1 received REM 6 AL nine@example.com\n"
                         "ns-1 received REM 7 BL six@example.com\nns-1 received REM 8 XL six@example.com\n"
                         "ns-1 answered 201 8\nns-1 answered REM 5 AL 2 three@example.com\n"
                         "ns-1 answered 216 6\nns-1 answered REM 7 BL 3 six@example.com\n"))
        << Printable(RemLog(service)).constData();
}

// --rem-silent: a REM is recorded and the lists change, but no answer ever
// comes, and the connection stays open and answers everything else.
TEST(RemSilent, RecordsButNeverAnswers)
{
    LocalService service({"--rem-silent"});
    ASSERT_TRUE(service.Start());
    QByteArray got;
    auto ns = SignIn(service, kTester, kTesterPassword, &got);
    ASSERT_TRUE(ns);
    got.clear();
    ns->write("REM 5 AL three@example.com\r\nREM 6 AL nine@example.com\r\nREM 7 XL six@example.com\r\n"
              "CHG 8 NLN\r\nPNG\r\n");
    ASSERT_TRUE(ReadUntil(*ns, &got, "QNG 50\r\n")) << Printable(got).constData();
    EXPECT_EQ(got, QByteArray("201 7\r\nCHG 8 NLN 0\r\nQNG 50\r\n")) << Printable(got).constData();
    EXPECT_EQ(RemLog(service),
              QByteArray("ns-1 received REM 5 AL three@example.com\nns-1 withheld REM 5 AL 2 three@example.com\n"
                         "ns-1 received REM 6 AL nine@example.com\nns-1 withheld 216 6\n"
                         "ns-1 received REM 7 XL six@example.com\nns-1 answered 201 7\n"))
        << Printable(RemLog(service)).constData();

    // The change is there for the next download.
    QByteArray again;
    auto second = SignIn(service, kTester, kTesterPassword, &again);
    ASSERT_TRUE(second);
    second->write("SYN 5 0\r\nPNG\r\n");
    ASSERT_TRUE(ReadUntil(*second, &again, "QNG 50\r\n"));
    EXPECT_TRUE(again.contains("SYN 5 2 5 1\r\n")) << Printable(again).constData();
    EXPECT_FALSE(again.contains("three@example.com"));

    // Until the control channel closes it the first connection was open, and
    // nothing came after the QNG: a FIN follows everything sent before it.
    ASSERT_TRUE(Control(service, "close", "control: close: 2 connection(s)")) << service.ServiceLog().constData();
    got.clear();
    EXPECT_TRUE(ReadUntilClosed(*ns, &got));
    EXPECT_EQ(got, QByteArray()) << Printable(got).constData();
}

// --passport-hold: the login server's answer comes that late; the nexus
// answers at once. The held answer is the usual one.
TEST(PassportHold, LoginAnswerComesLate)
{
    constexpr int kHold = 500;
    LocalService service({"--passport-hold", QString::number(kHold)});
    ASSERT_TRUE(service.Start());
    QElapsedTimer clock;
    clock.start();
    const QByteArray reply = HttpGet(service.HttpsPort(), "/login2.srf",
                                     LoginAuthorization(kDemo, "brisvane", "lc=1033"));
    EXPECT_GE(clock.elapsed(), kHold);
    EXPECT_TRUE(reply.startsWith("HTTP/1.1 200 OK\r\n")) << reply.constData();
    EXPECT_FALSE(TicketIn(reply).isEmpty());
    clock.restart();
    const QByteArray wrong = HttpGet(service.HttpsPort(), "/login2.srf",
                                     LoginAuthorization(kDemo, "wrong", "lc=1033"));
    EXPECT_GE(clock.elapsed(), kHold);
    EXPECT_TRUE(wrong.startsWith("HTTP/1.1 401 ")) << wrong.constData();

    EXPECT_TRUE(HttpGet(service.HttpsPort(), "/rdr/pprdr.asp", "").startsWith("HTTP/1.1 200 OK\r\n"));
    EXPECT_EQ(service.ServiceLog().count(": holding the answer 500 ms"), 2) << service.ServiceLog().constData();

    QByteArray got;
    EXPECT_TRUE(SignIn(service, kDemo, "brisvane", &got)) << service.ServiceLog().constData();
}

// --twn-twice at-once: two USR TWN S lines with the USR's id in one write;
// the login server takes either challenge, the notification server either
// ticket, and only one USR TWN S.
TEST(TwnTwice, AtOnceEitherTicket)
{
    LocalService service({"--twn-twice", "at-once"});
    ASSERT_TRUE(service.Start());
    for (int pick = 0; pick < 2; ++pick) {
        SCOPED_TRACE(pick);
        QByteArray got, first;
        auto ns = Challenged(service, kDemo, &got, &first);
        ASSERT_TRUE(ns) << Printable(got).constData();
        ns->write("PNG\r\n");
        ASSERT_TRUE(ReadUntil(*ns, &got, "QNG 50\r\n"));
        const QList<QByteArray> challenges = ChallengesIn(got);
        ASSERT_EQ(challenges.size(), 2) << Printable(got).constData();
        EXPECT_NE(challenges[0], challenges[1]);
        EXPECT_TRUE(got.contains("USR 3 TWN S " + challenges[0] + "\r\nUSR 3 TWN S " + challenges[1] + "\r\nQNG"));

        QList<QByteArray> tickets;
        for (const QByteArray& challenge : challenges) {
            const QByteArray reply = HttpGet(service.HttpsPort(), "/login2.srf",
                                             LoginAuthorization(kDemo, "brisvane", challenge));
            ASSERT_TRUE(reply.startsWith("HTTP/1.1 200 OK\r\n")) << reply.constData();
            tickets.append(TicketIn(reply));
        }
        const QByteArray other = HttpGet(service.HttpsPort(), "/login2.srf",
                                         LoginAuthorization(kDemo, "brisvane", "lc=1033,id=507"));
        EXPECT_TRUE(other.startsWith("HTTP/1.1 401 ")) << other.constData();
        // Either ticket will do, the one issued first too; a second USR TWN S is out of order.
        got.clear();
        ns->write("USR 4 TWN S " + tickets[pick] + "\r\nUSR 5 TWN S " + tickets[1 - pick] + "\r\nPNG\r\n");
        ASSERT_TRUE(ReadUntil(*ns, &got, "QNG 50\r\n")) << Printable(got).constData();
        EXPECT_EQ(got, QByteArray("USR 4 OK demo@brisvane.test Demo%20User 1 0\r\n715 5\r\nQNG 50\r\n"))
            << Printable(got).constData();
    }
}

// --twn-twice at-login: the second USR TWN S goes out when the login request
// arrives, while its answer (held here) is still to come; the ticket of that
// fetch (made with the first challenge) is accepted.
TEST(TwnTwice, AtLoginWhileTheFetchIsOutstanding)
{
    constexpr int kHold = 1500;
    LocalService service({"--twn-twice", "at-login", "--passport-hold", QString::number(kHold)});
    ASSERT_TRUE(service.Start());
    QByteArray got, first;
    auto ns = Challenged(service, kDemo, &got, &first);
    ASSERT_TRUE(ns) << Printable(got).constData();
    // Nothing more before the login request: the QNG comes right after the first.
    ns->write("PNG\r\n");
    ASSERT_TRUE(ReadUntil(*ns, &got, "QNG 50\r\n"));
    EXPECT_TRUE(got.endsWith("USR 3 TWN S " + first + "\r\nQNG 50\r\n")) << Printable(got).constData();

    QSslSocket tls;
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setCaCertificates(QSslCertificate::fromPath(LocalService::CaFile()));
    tls.setSslConfiguration(config);
    tls.connectToHostEncrypted(QStringLiteral("127.0.0.1"), service.HttpsPort());
    ASSERT_TRUE(tls.waitForEncrypted(5000)) << tls.errorString().toStdString();
    QElapsedTimer clock;
    clock.start();
    tls.write("GET /login2.srf HTTP/1.1\r\nHost: 127.0.0.1\r\n" + LoginAuthorization(kDemo, "brisvane", first)
              + "\r\n");
    tls.flush();
    got.clear();
    ASSERT_TRUE(ReadUntil(*ns, &got, "USR 3 TWN S ", kHold)) << Printable(got).constData();
    ASSERT_TRUE(ReadUntil(*ns, &got, "\r\n", 1000));
    // Well before the held answer could have gone out.
    EXPECT_LT(clock.elapsed(), kHold) << "the second challenge came after the login answer";
    const QList<QByteArray> second = ChallengesIn(got);
    ASSERT_EQ(second.size(), 1);
    EXPECT_NE(second[0], first);

    QByteArray reply;
    ASSERT_TRUE(ReadUntilClosed(tls, &reply, kHold + 3000));
    EXPECT_GE(clock.elapsed(), kHold);
    ASSERT_TRUE(reply.startsWith("HTTP/1.1 200 OK\r\n")) << reply.constData();
    // The second challenge is good for a login too.
    const QByteArray again = HttpGet(service.HttpsPort(), "/login2.srf",
                                     LoginAuthorization(kDemo, "brisvane", second[0]));
    EXPECT_TRUE(again.startsWith("HTTP/1.1 200 OK\r\n")) << again.constData();
    // Once per connection: that login brought no third challenge.
    ns->write("USR 4 TWN S " + TicketIn(reply) + "\r\n");
    ASSERT_TRUE(ReadUntil(*ns, &got, "USR 4 OK demo@brisvane.test Demo%20User 1 0\r\n")) << Printable(got).constData();
    EXPECT_EQ(ChallengesIn(got).size(), 1) << Printable(got).constData();
    EXPECT_EQ(service.ServiceLog().count("second USR TWN S"), 1);
}

// --syn-count: the text stands in the SYN reply as the LST count, verbatim;
// the lines that follow are the account's. A SYN with the current version
// has no count and stays as it is.
TEST(SynCount, AnnouncedAsGivenRecordsAsHeld)
{
    for (const char* count : {"-1", "x", "2147483648", "1000001", "0"}) {
        SCOPED_TRACE(count);
        LocalService service({"--syn-count", count});
        ASSERT_TRUE(service.Start());
        QByteArray got;
        auto ns = SignIn(service, kTester, kTesterPassword, &got);
        ASSERT_TRUE(ns);
        got.clear();
        ns->write("SYN 5 0\r\nSYN 6 1\r\nPNG\r\n");
        ASSERT_TRUE(ReadUntil(*ns, &got, "QNG 50\r\n")) << Printable(got).constData();
        EXPECT_TRUE(got.startsWith("SYN 5 1 " + QByteArray(count) + " 1\r\nGTC A\r\nBLP AL\r\n"
                                   "LSG 0 Other%20Contacts 0\r\nLST one@example.com One 11 0\r\n"))
            << Printable(got).constData();
        EXPECT_TRUE(got.endsWith("LST six@example.com Six 6\r\nSYN 6 1\r\nQNG 50\r\n")) << Printable(got).constData();
        EXPECT_EQ(got.count("\r\nLST "), 6);
    }
}

// Addresses longer than 320 bytes, from an account file and from
// --extra-contact: sent whole, counted, and removable by REM (also refused).
TEST(LongAddress, FromFileAndSwitch)
{
    const QByteArray inFile = QByteArray(330, 'f') + "@long.test";
    const QByteArray bySwitch = QByteArray(4000, 's') + "@long.test";
    const QByteArray refused = QByteArray(321, 'r') + "@long.test";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile file(dir.filePath(QStringLiteral("long.txt")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("account long@brisvane.test long Long\ngroup 0 G\ncontact " + inFile + " F 11 0\ncontact " + refused
               + " R 2\n");
    file.close();
    LocalService service({"--accounts", file.fileName(), "--extra-contact",
                          QString::fromLatin1("long@brisvane.test:3:" + bySwitch), "--rem-refuse",
                          QString::fromLatin1(refused + "=999")});
    ASSERT_TRUE(service.Start()) << service.ServiceLog().constData();
    QByteArray got;
    auto ns = SignIn(service, "long@brisvane.test", "long", &got);
    ASSERT_TRUE(ns) << service.ServiceLog().constData();
    got.clear();
    ns->write("SYN 5 0\r\nREM 6 FL " + bySwitch + "\r\nREM 7 AL " + refused + "\r\nREM 8 AL " + inFile.toUpper()
              + "\r\nPNG\r\n");
    ASSERT_TRUE(ReadUntil(*ns, &got, "QNG 50\r\n")) << Printable(got).constData();
    EXPECT_EQ(got, "SYN 5 1 3 1\r\nGTC A\r\nBLP AL\r\nLSG 0 G 0\r\nLST " + inFile + " F 11 0\r\nLST " + refused
                       + " R 2\r\nLST " + bySwitch + " x 3 0\r\nREM 6 FL 2 " + bySwitch + "\r\n999 7\r\n"
                       "REM 8 AL 3 " + inFile.toUpper() + "\r\nQNG 50\r\n");
}
