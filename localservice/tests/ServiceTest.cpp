// SPDX-FileCopyrightText: 2026 Brisvane developers
// SPDX-License-Identifier: MIT

// The service run as a process through LocalService, driven with raw sockets.
#include "Common.h"

#include "support/LocalService.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QSslConfiguration>
#include <QSslSocket>
#include <gtest/gtest.h>

using namespace lstest;

namespace {

// Starts the service as a separate process through LocalService in each test, talks to its
// dispatch, notification and HTTPS ports over raw sockets, and compares the exact bytes that come
// back. Options given to the LocalService constructor plan the service's behaviour, such as where
// a challenge is sent, a scripted failure, split writes or a hanging login endpoint. Many tests
// also read what the service recorded, through Received, WaitForReceived and ServiceLog, to know
// that input was handled before acting on it. kVector is the challenge text passed with
// --chl-text, and kVectorAnswer is the 32-byte reply the tests send back to it.
const QByteArray kVector = "15570131571988941333";
const QByteArray kVectorAnswer = "8f2f5a91b72102cd28355e9fc9000d6e";

// Counts the pieces of text, split on LF only, that begin with prefix; the bool from startsWith
// adds 0 or 1. With CRLF lines the CR stays at the end of each piece, which does not affect a
// prefix match. Example: "LST a\r\nLST b\r\nSYN\r\n" gives 2.
int CountLines(const QByteArray& text, const QByteArray& prefix)
{
    int n = 0;
    for (const QByteArray& line : text.split('\n'))
        n += line.startsWith(prefix);
    return n;
}

}  // namespace

// Three commands are sent in one write: the dispatch server answers VER and CVR, then refers USR
// to the notification server with XFR, which names the notification address twice. The service
// must also have recorded the whole input, unchanged, in dispatch-1.bin.
TEST(Dispatch, TransfersToTheNotificationServer)
{
    LocalService service;
    ASSERT_TRUE(service.Start());
    auto ds = Connect(service.DispatchPort());
    ASSERT_TRUE(ds);
    const QByteArray sent = "VER 1 MSNP9 CVR0\r\n"
                            "CVR 2 0x0409 win 4.10 i386 MSNMSGR 5.0.0544 MSMSGS demo@brisvane.test \r\n"
                            "USR 3 TWN I demo@brisvane.test \r\n";
    ds->write(sent);
    QByteArray got;
    ASSERT_TRUE(ReadUntil(*ds, &got, "XFR 3"));
    // Keeps reading so the XFR line is complete before endsWith checks it; the result is not
    // asserted.
    ReadUntil(*ds, &got, "\r\n", 0);
    const QByteArray ns = "127.0.0.1:" + QByteArray::number(service.NsPort());
    EXPECT_TRUE(got.startsWith("VER 1 MSNP9\r\nCVR 2 6.0.0602 6.0.0602 1.0.0000 "));
    EXPECT_TRUE(got.endsWith("XFR 3 NS " + ns + " 0 " + ns + "\r\n")) << got.constData();
    EXPECT_TRUE(service.WaitForReceived("dispatch-1.bin", sent, 2000));
    EXPECT_EQ(service.Received("dispatch-1.bin"), sent);
}

// Errors on an open session carry the transaction id and keep the connection: 200 for a malformed
// command, 715 for a command out of order or an unsupported version. Only a fresh connection that
// offers no supported version is answered with VER 1 0 and closed.
TEST(Dispatch, StrictAboutForm)
{
    LocalService service;
    ASSERT_TRUE(service.Start());
    auto ds = Connect(service.DispatchPort());
    ASSERT_TRUE(ds);
    QByteArray got;
    ds->write("VER 1 MSNP9 CVR0 \r\n");  // space at the end
    ASSERT_TRUE(ReadUntil(*ds, &got, "200 1\r\n"));
    ds->write("VER x MSNP9\r\n");
    // A non-numeric transaction id is answered with id 0.
    ASSERT_TRUE(ReadUntil(*ds, &got, "200 0\r\n"));
    ds->write("CVR 2 0x0409 win 4.10 i386 MSNMSGR 5.0.0544 MSMSGS a@b.c\r\n");  // before VER
    ASSERT_TRUE(ReadUntil(*ds, &got, "715 2\r\n"));
    ds->write("VER 3 MSNP9\r\nCVR 4 0x0409 win 4.10 i386 MSNMSGR 5.0.0544 MSMSGS a@b.c\r\n");
    ASSERT_TRUE(ReadUntil(*ds, &got, "200 4\r\n")) << got.constData();  // no trailing space
    // The same unsupported version that closes a new connection gets only 715 here, because VER
    // already succeeded on this one.
    ds->write("VER 5 MSNP8 CVR0\r\n");
    ASSERT_TRUE(ReadUntil(*ds, &got, "715 5\r\n"));

    auto other = Connect(service.DispatchPort());
    ASSERT_TRUE(other);
    QByteArray closed;
    other->write("VER 1 MSNP8 CVR0\r\n");
    EXPECT_TRUE(ReadUntilClosed(*other, &closed));
    EXPECT_EQ(closed, QByteArray("VER 1 0\r\n"));
}

// Sends NUL, 0xff, bare CR and LF, commands with bad or missing arguments, then 100000 bytes with
// no line end; whether that connection closes or times out is not checked. A new connection
// afterwards must still negotiate, and Running must hold, showing the process survived.
TEST(Notification, GarbageNeverStopsTheService)
{
    LocalService service;
    ASSERT_TRUE(service.Start());
    {
        auto ns = Connect(service.NsPort());
        ASSERT_TRUE(ns);
        static const char kJunk[] = "\0\xff\r\n\n\r\r\nQRY 1 x 99999999\r\nSYN\r\nREM 1 FL\r\n";
        // sizeof counts the array's terminating NUL, so one is subtracted; building the QByteArray
        // from pointer and length keeps the embedded NUL bytes.
        const QByteArray junk(kJunk, sizeof kJunk - 1);
        ns->write(junk);
        ns->write(QByteArray(100000, 'x'));
        QByteArray got;
        ReadUntilClosed(*ns, &got, 2000);
    }
    auto ns = Connect(service.NsPort());
    ASSERT_TRUE(ns);
    ns->write("VER 9 MSNP9 CVR0\r\n");
    QByteArray got;
    EXPECT_TRUE(ReadUntil(*ns, &got, "VER 9 MSNP9\r\n"));
    EXPECT_TRUE(service.Running());
}

TEST(Notification, FullSessionWithChallengeVector)
{
    // --chl-at usr-ok places the challenge directly after the USR OK reply, as the contains check
    // below confirms.
    LocalService service({"--chl-at", "usr-ok", "--chl-text", QString::fromLatin1(kVector)});
    ASSERT_TRUE(service.Start());
    QByteArray got;
    auto ns = SignIn(service, "demo@brisvane.test", "brisvane", &got);
    ASSERT_TRUE(ns) << got.constData() << service.ServiceLog().constData();
    ASSERT_TRUE(ReadUntil(*ns, &got, "CHL 0 " + kVector + "\r\n"));
    EXPECT_TRUE(got.contains("USR 4 OK demo@brisvane.test Demo%20User 1 0\r\nCHL 0 " + kVector + "\r\n"));

    // The answer is framed by its length: SYN follows it directly.
    ns->write("QRY 5 msmsgs@msnmsgr.com 32\r\n" + kVectorAnswer + "SYN 6 0\r\n");
    ASSERT_TRUE(ReadUntil(*ns, &got, "LST yolanda@EXAMPLE.NET Yolanda%20%26%20Co 4\r\n")) << got.constData();
    // The 26 in the SYN reply matches the 26 LST lines counted below.
    EXPECT_TRUE(got.contains("QRY 5\r\nSYN 6 117 26 3\r\nGTC A\r\nBLP AL\r\nLSG 0 Friends 0\r\n"));
    EXPECT_TRUE(got.contains("LST alice.hart@example.com Alice%20Hart 11 0\r\nBPR PHH 555%20123\r\n"));
    EXPECT_TRUE(got.contains("LST heidi@example.com Heidi 10\r\n"));
    EXPECT_EQ(CountLines(got, "LST "), 26);

    // Each successful REM advances the list version by one: 118 and 119 for dave on FL and AL. REM
    // 10 is answered with error 216 and does not advance it, so REM 11 gets 120.
    ns->write("CHG 7 HDN\r\nREM 8 FL dave@example.com\r\nREM 9 AL dave@example.com\r\n"
              "REM 10 BL DAVE@example.com\r\nREM 11 BL peggy@example.net\r\n");
    ASSERT_TRUE(ReadUntil(*ns, &got, "REM 11 BL")) << got.constData();
    ReadUntil(*ns, &got, "\r\n", 0);
    EXPECT_TRUE(got.contains("CHG 7 HDN 0\r\nREM 8 FL 118 dave@example.com\r\nREM 9 AL 119 dave@example.com\r\n"
                             "216 10\r\nREM 11 BL 120 peggy@example.net\r\n"))
        << got.constData();

    // A later connection downloads the lists as changed.
    QByteArray again;
    // The same account signs in again while the service keeps running, so its list changes must
    // persist across connections.
    auto second = SignIn(service, "demo@brisvane.test", "brisvane", &again);
    ASSERT_TRUE(second);
    ASSERT_TRUE(ReadUntil(*second, &again, "CHL 0 "));
    second->write("QRY 5 msmsgs@msnmsgr.com 32\r\n" + kVectorAnswer + "SYN 6 0\r\n");
    ASSERT_TRUE(ReadUntil(*second, &again, "LST yolanda"));
    // Version 120 and one contact fewer than before: dave is gone from every list and peggy
    // remains, now with 2 after her name.
    EXPECT_TRUE(again.contains("SYN 6 120 25 3\r\n")) << again.constData();
    EXPECT_FALSE(again.contains("dave@example.com"));
    EXPECT_TRUE(again.contains("LST peggy@example.net Peggy 2\r\n"));
    // The second notification connection is recorded in ns-2.bin, the first in ns-1.bin.
    EXPECT_TRUE(service.WaitForReceived("ns-2.bin", "SYN 6 0\r\n", 1000));
}

TEST(Notification, WrongChallengeAnswerCloses)
{
    // --chl-at syn places the challenge directly after the SYN reply, ahead of GTC and BLP.
    LocalService service({"--chl-at", "syn", "--chl-text", QString::fromLatin1(kVector)});
    ASSERT_TRUE(service.Start());
    QByteArray got;
    auto ns = SignIn(service, "nobody@brisvane.test", "nobody", &got);
    ASSERT_TRUE(ns) << service.ServiceLog().constData();
    ns->write("SYN 5 0\r\n");
    ASSERT_TRUE(ReadUntil(*ns, &got, "BLP AL\r\n"));
    EXPECT_TRUE(got.contains("SYN 5 1 0 0\r\nCHL 0 " + kVector + "\r\nGTC A\r\nBLP AL\r\n")) << got.constData();
    // Changing every '8' to '9' keeps the payload at 32 bytes, so it is still framed correctly but
    // wrong; the server answers 540 with the transaction id and closes.
    ns->write("QRY 6 msmsgs@msnmsgr.com 32\r\n" + QByteArray(kVectorAnswer).replace('8', '9'));
    EXPECT_TRUE(ReadUntilClosed(*ns, &got));
    EXPECT_TRUE(got.endsWith("540 6\r\n")) << got.constData();
}

TEST(Notification, UnknownAccountAndWrongTicket)
{
    LocalService service;
    ASSERT_TRUE(service.Start());
    auto ns = Connect(service.NsPort());
    ASSERT_TRUE(ns);
    // An unknown account gets 911 but the connection stays open; the known account then gets the
    // USR S ticket prompt, and the forged ticket gets 911 5.
    ns->write("VER 1 MSNP9 CVR0\r\nCVR 2 0x0409 win 4.10 i386 MSNMSGR 5.0.0544 MSMSGS who@x.test \r\n"
              "USR 3 TWN I who@x.test \r\nUSR 4 TWN I demo@brisvane.test \r\nUSR 5 TWN S t=forged$$&p=x$$\r\n");
    QByteArray got;
    ASSERT_TRUE(ReadUntil(*ns, &got, "911 5\r\n")) << got.constData();
    EXPECT_TRUE(got.contains("911 3\r\nUSR 4 TWN S lc=1033,id=507,"));
}

TEST(Notification, PlannedFailureAndChallengeInsideTheLists)
{
    // Plans a challenge and an OUT SSD ending within the list download; no --chl-text is given, so
    // the regex accepts any 20 digits, and its $ anchor requires OUT SSD to be the last bytes
    // before the close.
    LocalService service({"--fail", "lst:3:OUT-SSD", "--chl-at", "lst:2"});
    ASSERT_TRUE(service.Start());
    QByteArray got;
    // The password holds a space, a colon and UTF-8 bytes, and the display name echoed in USR OK
    // is percent-encoded UTF-8.
    auto ns = SignIn(service, "tester@brisvane.test", "pa ss:w\xC3\xB6rd", &got);
    ASSERT_TRUE(ns) << service.ServiceLog().constData();
    EXPECT_TRUE(got.contains("USR 4 OK tester@brisvane.test T%C3%A9ster%20%231 1 0\r\n"));
    ns->write("SYN 5 0\r\n");
    EXPECT_TRUE(ReadUntilClosed(*ns, &got));
    static const QRegularExpression shape(QStringLiteral(
        "LST Two@Example.com Two 1 0\r\nCHL 0 \\d{20}\r\nLST three@example.com Three 2\r\nOUT SSD\r\n$"));
    EXPECT_TRUE(shape.match(QString::fromLatin1(got)).hasMatch()) << got.constData();
}

TEST(Notification, SplitDeliversSmallPieces)
{
    // --split 1 makes the service write its output in small pieces; the loop below collects reads
    // until a line end arrives or 3000 ms pass, counting each read that brought data.
    LocalService service({"--split", "1"});
    ASSERT_TRUE(service.Start());
    auto ns = Connect(service.NsPort());
    ASSERT_TRUE(ns);
    ns->write("VER 1 MSNP9 CVR0\r\n");
    QByteArray got;
    int arrivals = 0;
    QElapsedTimer clock;
    clock.start();
    while (!got.endsWith("\r\n") && clock.elapsed() < 3000) {
        if (ns->waitForReadyRead(1000)) {
            got += ns->readAll();
            ++arrivals;
        }
    }
    EXPECT_EQ(got, QByteArray("VER 1 MSNP9\r\n"));
    // Thirteen bytes about 2 ms apart: nearly every one arrives alone.
    EXPECT_GE(arrivals, 5);
}

TEST(Passport, NexusClassicAndRevival)
{
    LocalService classic;
    ASSERT_TRUE(classic.Start());
    // The default nexus form gives DALogin as host and port without a scheme, together with
    // ConfigVersion=11; the revival form below gives an https URL.
    const QByteArray port = QByteArray::number(classic.HttpsPort());
    const QByteArray a = HttpGet(classic.HttpsPort(), "/rdr/pprdr.asp", "");
    EXPECT_TRUE(a.startsWith("HTTP/1.1 200 OK\r\n")) << a.constData();
    EXPECT_TRUE(a.contains("\r\nPassportURLs: DARealm=Passport.Net,DALogin=127.0.0.1:" + port
                           + "/login2.srf,DAReg=https://register.passport.net/uixpwiz.srf,"));
    EXPECT_TRUE(a.contains(",ConfigVersion=11\r\n"));
    // https.log records each request head as received, including the Host header the client sent.
    EXPECT_TRUE(classic.WaitForReceived("https.log", "GET /rdr/pprdr.asp HTTP/1.1\r\nHost: 127.0.0.1:" + port
                                                         + "\r\n\r\n", 1000));

    LocalService revival({"--nexus-form", "revival"});
    ASSERT_TRUE(revival.Start());
    const QByteArray b = HttpGet(revival.HttpsPort(), "/rdr/pprdr.asp", "");
    EXPECT_TRUE(b.contains("\r\nPassportURLs: DALogin=https://127.0.0.1:" + QByteArray::number(revival.HttpsPort())
                           + "/login2.srf\r\n"))
        << b.constData();
}

TEST(Passport, LoginRightAndWrong)
{
    LocalService service;
    ASSERT_TRUE(service.Start());
    const QByteArray ok = HttpGet(service.HttpsPort(), "/login2.srf",
                                  LoginAuthorization("tester@brisvane.test", "pa ss:w\xC3\xB6rd", "lc=1033,id=507"));
    EXPECT_TRUE(ok.startsWith("HTTP/1.1 200 OK\r\n")) << ok.constData();
    static const QRegularExpression success(QStringLiteral(
        "\r\nAuthentication-Info: Passport1.4 da-status=success,tname=MSPAuth,tname=MSPProf,tname=MSPSec,"
        "from-PP='t=[A-Za-z0-9!*$]+&p=[A-Za-z0-9!*$]+',ru=http://messenger.msn.com\r\n"));
    EXPECT_TRUE(success.match(QString::fromLatin1(ok)).hasMatch()) << ok.constData();

    // Differs from the right password only in one character, so this checks the comparison is
    // exact; it gets 401 with da-status=failed.
    const QByteArray wrong = HttpGet(service.HttpsPort(), "/login2.srf",
                                     LoginAuthorization("tester@brisvane.test", "pa ss:word", "lc=1033,id=507"));
    EXPECT_TRUE(wrong.startsWith("HTTP/1.1 401 Unauthorized\r\n")) << wrong.constData();
    EXPECT_TRUE(wrong.contains("\r\nWWW-Authenticate: Passport1.4 da-status=failed,srealm=Passport.NET,ts=-3,prompt,"
                               "cburl=http://www.passport.com/images/logo.gif,cbtxt=.NET%20Messenger%20Service\r\n"));

    // Not every byte escaped: a client mistake, not a wrong password.
    const QByteArray loose = HttpGet(service.HttpsPort(), "/login2.srf",
                                     "Authorization: Passport1.4 OrgVerb=GET,OrgURL=http%3A%2F%2Fmessenger%2Emsn%2Ecom,"
                                     "sign-in=tester@brisvane.test,pwd=x,lc=1033\r\n");
    EXPECT_TRUE(loose.startsWith("HTTP/1.1 400 Bad Request\r\n")) << loose.constData();
}

TEST(Passport, RedirectThenSuccessAndRevivalTicket)
{
    // In redirect mode the first login gets 302 with a Location pointing back to
    // login2.srf?redirected, and the same Authorization sent there succeeds; the revival form
    // carries only a from-PP ticket in its success header.
    LocalService service({"--passport", "redirect", "--nexus-form", "revival"});
    ASSERT_TRUE(service.Start());
    const QByteArray auth = LoginAuthorization("demo@brisvane.test", "brisvane", "lc=1033");
    const QByteArray first = HttpGet(service.HttpsPort(), "/login2.srf", auth);
    EXPECT_TRUE(first.startsWith("HTTP/1.1 302 Found\r\n")) << first.constData();
    EXPECT_TRUE(first.contains("\r\nAuthentication-Info: Passport1.4 da-status=redir\r\n"));
    EXPECT_TRUE(first.contains("\r\nLocation: https://127.0.0.1:" + QByteArray::number(service.HttpsPort())
                               + "/login2.srf?redirected\r\n"));
    const QByteArray second = HttpGet(service.HttpsPort(), "/login2.srf?redirected", auth);
    static const QRegularExpression success(QStringLiteral(
        "\r\nAuthentication-Info: Passport1.4 da-status=success,from-PP='t=[^']+'\r\n"));
    EXPECT_TRUE(success.match(QString::fromLatin1(second)).hasMatch()) << second.constData();
}

TEST(Passport, PlainHttpAndHang)
{
    LocalService plain({"--https-plain"});
    ASSERT_TRUE(plain.Start());
    // With --https-plain the HTTPS port speaks plain HTTP, so HttpGet is told not to use TLS.
    EXPECT_TRUE(HttpGet(plain.HttpsPort(), "/rdr/pprdr.asp", "", false).startsWith("HTTP/1.1 200 OK\r\n"));

    LocalService hang({"--passport", "hang"});
    ASSERT_TRUE(hang.Start());
    auto tcp = Connect(hang.HttpsPort());
    ASSERT_TRUE(tcp);
    QSslSocket tls;
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    // The service's CA certificate is trusted, so the handshake succeeds and only the missing
    // answer is tested.
    config.setCaCertificates(QSslCertificate::fromPath(LocalService::CaFile()));
    tls.setSslConfiguration(config);
    tls.connectToHostEncrypted(QStringLiteral("127.0.0.1"), hang.HttpsPort());
    ASSERT_TRUE(tls.waitForEncrypted(5000)) << tls.errorString().toStdString();
    tls.write("GET /rdr/pprdr.asp HTTP/1.1\r\nHost: x\r\n\r\n");
    tls.flush();
    // The head is logged as the request is handled, so once it is there any
    // answer has been written; stopping the service then sends a FIN, which
    // comes after anything written before it.
    ASSERT_TRUE(hang.WaitForReceived("https.log", "GET /rdr/pprdr.asp HTTP/1.1\r\nHost: x\r\n\r\n", 3000));
    hang.Stop();
    QByteArray got;
    EXPECT_TRUE(ReadUntilClosed(tls, &got));
    // In hang mode the request is read but never answered, so nothing arrives before the close.
    EXPECT_EQ(got, QByteArray()) << got.constData();
}

TEST(Passport, CertificateIsCheckedByClients)
{
    LocalService service({"--cert", "unknownca"});
    ASSERT_TRUE(service.Start());
    const QByteArray reply = HttpGet(service.HttpsPort(), "/rdr/pprdr.asp", "");
    // The certificate comes from a CA the client does not trust, so the handshake must fail and no
    // reply may be read.
    EXPECT_TRUE(reply.startsWith("TLS FAILED")) << reply.constData();
}

TEST(Process, StopsWhenStdinClosesOrOnTerm)
{
    // The executable is run directly, once per stop path; its first output line announces the
    // ports with READY dispatch=.
    for (bool viaStdin : {true, false}) {
        QProcess p;
        p.setProgram(LocalService::Executable());
        p.start();
        ASSERT_TRUE(p.waitForReadyRead(5000));
        EXPECT_TRUE(p.readLine().startsWith("READY dispatch="));
        // Closing stdin and terminate, a SIGTERM on Unix, must both end the process within 3000 ms
        // with a normal exit and code 0.
        if (viaStdin)
            p.closeWriteChannel();
        else
            p.terminate();
        ASSERT_TRUE(p.waitForFinished(3000));
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 0);
    }
}

TEST(Notification, LongLineStaysUnfinished)
{
    LocalService service({"--long-line", "100000"});
    ASSERT_TRUE(service.Start());
    QByteArray got;
    auto ns = SignIn(service, "nobody@brisvane.test", "nobody", &got);
    ASSERT_TRUE(ns);
    ASSERT_TRUE(ReadUntil(*ns, &got, QByteArray(100000, 'A')));
    ns->write("SYN 5 0\r\n");
    // Recorded means handled; the FIN of a close from the control channel
    // then comes after anything the service wrote for it.
    ASSERT_TRUE(service.WaitForReceived("ns-1.bin", "SYN 5 0\r\n", 2000));
    // Closes the open connection through the control channel and expects the log line reporting
    // one connection closed.
    ASSERT_TRUE(Control(service, "close", "control: close: 1 connection(s)")) << service.ServiceLog().constData();
    EXPECT_TRUE(ReadUntilClosed(*ns, &got));
    // The capture must end with a CRLF-ended line followed by a second 100000-byte run that never
    // got its line end before the close.
    EXPECT_TRUE(got.endsWith("1 0\r\n" + QByteArray(100000, 'A')));
}
