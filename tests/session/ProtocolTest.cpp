/*
 * Drives mdlProtocol through fakes::Harness, which holds the app with its main form, a fake socket
 * that records sent bytes, connects and closes, a fake UI that records messages and yields, a fake
 * process that records ends and restarts, and a fake HTTP client with queued responses. Tests
 * either call Protocol methods directly or type into the form and click Log In, then feed server
 * bytes with sock.Arrive. They check the exact bytes on the wire, the progress label and the
 * messages shown. Every ending is expected to show one message, end the process once and start it
 * again.
 */
#include "fakes/Fakes.h"
#include "session/mdlProtocol.h"
#include "shell/frmMain.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>
#include <ostream>

using platform::MsgButtons;
using platform::MsgIcon;

namespace {

// Status texts set by the protocol carry a leading space, so expectations here include it.
QString Status(fakes::Harness& h) { return h.app->Main().lblProgress->text(); }

// command and parameters go to SendCommand, wire is the exact bytes the fake socket records, and
// trIdAfter is TrID afterwards, which is the id the next send would take. An id is written and
// used up only when parameters are non-empty: "VER" with "MSNP9" gives "VER 0 MSNP9\r\n" and TrID
// 1, while "CVR 2 x " with empty parameters gives the command, one space and CRLF, and TrID stays
// 0.
struct SendCase {
    const char* name;
    QByteArray command, parameters;
    bool noLineEnd;
    QByteArray wire;
    int32_t trIdAfter;
};

// Test lists and failure reports name a case by its name, not its bytes.
void PrintTo(const SendCase& c, std::ostream* os) { *os << c.name; }

class SendCommandShape : public ::testing::TestWithParam<SendCase> {};

TEST_P(SendCommandShape, BuildsOneLine)
{
    fakes::Harness h;
    // Without connected set, SendCommand ends the session instead of sending, as
    // SendWhileNotConnected shows.
    h.sock.connected = true;
    h.app->Protocol().SendCommand(GetParam().command, GetParam().parameters, GetParam().noLineEnd);
    ASSERT_EQ(h.sock.sent.size(), 1u);
    EXPECT_EQ(h.sock.sent[0], GetParam().wire);
    EXPECT_EQ(h.app->Protocol().TrID(), GetParam().trIdAfter);
}

// With noLineEnd no CRLF is added, so a payload that carries its own CRLF and trailing data, as
// the challenge answer does, goes out byte for byte.
INSTANTIATE_TEST_SUITE_P(
    Cases, SendCommandShape,
    ::testing::Values(SendCase{"WithParameters", "VER", "MSNP9", false, "VER 0 MSNP9\r\n", 1},
                      SendCase{"EmptyParametersTakeNoId", "CVR 2 x ", "", false, "CVR 2 x  \r\n", 0},
                      SendCase{"NoLineEnd", "QRY", "id 32\r\nabc", true, "QRY 0 id 32\r\nabc", 1},
                      SendCase{"NoLineEndNoParameters", "X", "", true, "X ", 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TransactionIds, CountUpFromZero)
{
    fakes::Harness h;
    mdlProtocol& p = h.app->Protocol();
    for (int32_t i = 0; i < 5; ++i)
        EXPECT_EQ(p.NextTrID(), i);
}

// After 2147483647, the largest int32, the next id is 0 rather than a negative number. SetNextTrID
// sets the id that NextTrID hands out next.
TEST(TransactionIds, WrapToZeroAfterTheLargest)
{
    fakes::Harness h;
    h.sock.connected = true;
    mdlProtocol& p = h.app->Protocol();
    p.SetNextTrID(2147483646);
    EXPECT_EQ(p.NextTrID(), 2147483646);
    EXPECT_EQ(p.NextTrID(), 2147483647);
    EXPECT_EQ(p.NextTrID(), 0);
    EXPECT_EQ(p.NextTrID(), 1);
    // The same on the wire.
    p.SetNextTrID(2147483647);
    p.SendCommand("SYN", "0");
    p.SendCommand("SYN", "0");
    EXPECT_EQ(h.sock.wire, "SYN 2147483647 0\r\nSYN 0 0\r\n");
    EXPECT_EQ(p.TrID(), 1);
}

// The message says the session has been closed, so it is: one message, then
// the restart, and nothing more is tried.
TEST(SendWhileNotConnected, ShowsTheMessageOnceAndRestarts)
{
    fakes::Harness h;
    // Both calls fail, yet the checks below show only one message and one process end, and TrID
    // staying 0 shows no id was used up.
    EXPECT_FALSE(h.app->Protocol().SendCommand("SYN", "0"));
    EXPECT_FALSE(h.app->Protocol().SendCommand("SYN", "0"));
    EXPECT_TRUE(h.sock.sent.empty());
    EXPECT_EQ(h.app->Protocol().TrID(), 0);
    ASSERT_EQ(h.ui.messages.size(), 1u);
    EXPECT_EQ(h.ui.messages[0].text, "The connection to the server has been interrupted and your session has been closed.");
    EXPECT_EQ(h.ui.messages[0].title, "Connection Closed.");
    EXPECT_EQ(h.ui.messages[0].icon, MsgIcon::None);
    EXPECT_EQ(h.ui.messages[0].buttons, MsgButtons::Ok);
    EXPECT_EQ(h.process.ends, 1);
}

// ---- Routing -----------------------------------------------------------------

struct RouteCase {
    const char* name;
    QByteArray line;
    QByteArray wire;  // what the client sends in answer
};

void PrintTo(const RouteCase& c, std::ostream* os) { *os << c.name; }

class Routing : public ::testing::TestWithParam<RouteCase> {};

// Lines go straight to ProcessLine without the framer, so they carry no CRLF. Routing must neither
// show a message nor end the process.
TEST_P(Routing, AnswersOrIgnores)
{
    fakes::Harness h;
    h.Connected();
    h.app->Protocol().ProcessLine(GetParam().line);
    EXPECT_EQ(h.sock.wire, GetParam().wire);
    EXPECT_TRUE(h.ui.messages.empty());
    EXPECT_EQ(h.process.ends, 0);
}

// The CVR line the client sends after any VER. It ends in a space before CRLF, the shape
// SendCommand gives for empty parameters, and the address in it is the one Connected sets up when
// given none.
const QByteArray kCvr = "CVR 2 0x0409 win 4.10 i386 MSNMSGR 5.0.0544 MSMSGS me@x.org \r\n";

// Commands are matched on their first three bytes with case kept: "VERSION" is answered as VER,
// while "ver", "Ver" and lines under three bytes are ignored. "CHL 0" with no text is ignored, but
// "CHL 0 " with empty text is answered.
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
        RouteCase{"UserOtherFieldIgnored", "USR 5 MD5 S abc", ""},
        RouteCase{"UserTwnWithoutChallengeIgnored", "USR 5 TWN S", ""},
        RouteCase{"UserShortIgnored", "USR 5", ""},
        RouteCase{"ChallengeWithoutTextIgnored", "CHL 0", ""},
        RouteCase{"ChallengeEmptyText", "CHL 0 ", "QRY 0 msmsgs@msnmsgr.com 32\r\nd76cf52396a7746938e8b16730882661"},
        RouteCase{"ChallengePublished", "CHL 0 15570131571988941333",
                  "QRY 0 msmsgs@msnmsgr.com 32\r\n8f2f5a91b72102cd28355e9fc9000d6e"},
        RouteCase{"OutOtherReasonIgnored", "OUT XYZ", ""},
        RouteCase{"OutWithoutReasonIgnored", "OUT", ""},
        RouteCase{"OtherErrorIgnored", "201 5", ""},
        RouteCase{"PresenceOfContactIgnored", "ILN 7 NLN a@b.c Name", ""},
        RouteCase{"MessageIgnored", "MSG Hotmail Hotmail 100", ""},
        RouteCase{"QryAnswerIgnored", "QRY 3", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// A transfer to the notification server closes the current socket once and connects to the address
// in the line's fourth field.
TEST(Transfer, ReconnectsToTheNotificationServer)
{
    fakes::Harness h;
    h.sock.connected = true;
    h.app->Protocol().ProcessLine("XFR 2 NS 207.46.1.2:1863 0 207.46.1.2:1863");
    EXPECT_EQ(h.sock.closes, 1);
    EXPECT_EQ(h.sock.connects, QStringList{"207.46.1.2:1863"});
    EXPECT_EQ(Status(h), " Redirected to Notification Server.");
}

// USR OK first yields to the UI once, and only then sends SYN with the next id. NextTrID has
// already taken 0, so SYN goes out with id 1.
TEST(UserAccepted, YieldsOnceThenAsksForTheLists)
{
    fakes::Harness h;
    h.sock.connected = true;
    h.app->Protocol().NextTrID();
    h.app->Protocol().ProcessLine("USR 6 OK someone@else.org Whatever 1 0");
    EXPECT_EQ(h.ui.yields, 1);
    EXPECT_EQ(h.sock.wire, "SYN 1 0\r\n");
    EXPECT_EQ(Status(h), " Username and password verified");
}

// ---- Endings -------------------------------------------------------------------

struct EndingCase {
    const char* name;
    QByteArray line;
    QString text;
    MsgIcon icon;
    QString title;
};

void PrintTo(const EndingCase& c, std::ostream* os) { *os << c.name; }

class Endings : public ::testing::TestWithParam<EndingCase> {};

// The VER after the ending gets no CVR, so nothing is sent. The restarted process receives the
// address that was typed.
TEST_P(Endings, ShowTheirMessageThenRestart)
{
    fakes::Harness h;
    h.Connected(QStringLiteral("typed@x.org"));
    // Lines after the ending in the same arrival are not handled.
    h.sock.Arrive(GetParam().line + "\r\nVER 9 MSNP9\r\n");
    ASSERT_EQ(h.ui.messages.size(), 1u);
    EXPECT_EQ(h.ui.messages[0].text, GetParam().text);
    EXPECT_EQ(h.ui.messages[0].icon, GetParam().icon);
    EXPECT_EQ(h.ui.messages[0].buttons, MsgButtons::Ok);
    EXPECT_EQ(h.ui.messages[0].title, GetParam().title);
    EXPECT_EQ(h.process.ends, 1);
    EXPECT_EQ(h.process.started, QStringList{"/opt/brisvane/bin/brisvane"});
    EXPECT_EQ(h.process.emailAtStart, QStringList{"typed@x.org"});
    EXPECT_TRUE(h.sock.sent.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Endings,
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

// The title carries the socket's error number and the text its description, with no icon.
TEST(SocketError, ClosesShowsTheNumberAndRestarts)
{
    fakes::Harness h;
    h.sock.Fail(10061, QStringLiteral("Connection refused"));
    EXPECT_EQ(h.sock.closes, 1);
    ASSERT_EQ(h.ui.messages.size(), 1u);
    EXPECT_EQ(h.ui.messages[0].text, "Connection refused");
    EXPECT_EQ(h.ui.messages[0].title, "Winsock Error 10061");
    EXPECT_EQ(h.ui.messages[0].icon, MsgIcon::None);
    EXPECT_EQ(h.process.ends, 1);
}

// ---- Log In and the whole sign-in -----------------------------------------------

TEST(LogIn, DoesNothingUnlessBothFieldsHoldText)
{
    // An empty email or password makes the click do nothing: the label is unchanged, the fields
    // stay enabled and no connect happens.
    for (const auto& [email, password] : {std::pair{"", "pw"}, std::pair{"a@b.c", ""}, std::pair{"", ""}}) {
        fakes::Harness h;
        frmMain& f = h.app->Main();
        f.txtEmail->setText(QString::fromUtf8(email));
        f.txtPassword->setText(QString::fromUtf8(password));
        const QString before = f.lblProgress->text();
        f.cmdLogin->click();
        EXPECT_EQ(f.lblProgress->text(), before);
        EXPECT_TRUE(f.txtEmail->isEnabled());
        EXPECT_TRUE(f.cmdLogin->isEnabled());
        EXPECT_TRUE(h.sock.connects.isEmpty());
    }
}

// A space or a control byte inside the address would split the sign-in lines:
// such an address is refused before anything is sent. Surrounding spaces go.
struct AddressCase {
    const char* name;
    QString typed;
    // An empty sentAs marks an address that must be refused with a message.
    QByteArray sentAs;  // empty: refused
};

void PrintTo(const AddressCase& c, std::ostream* os) { *os << c.name; }

class LogInAddress : public ::testing::TestWithParam<AddressCase> {};

TEST_P(LogInAddress, IsCheckedBeforeAnythingIsSent)
{
    fakes::Harness h;
    frmMain& f = h.app->Main();
    f.txtEmail->setText(GetParam().typed);
    // A password of one space is enough to pass the check that both fields hold text, since the
    // accepted cases go on to connect.
    f.txtPassword->setText(QStringLiteral(" "));
    f.cmdLogin->click();
    if (GetParam().sentAs.isEmpty()) {
        ASSERT_EQ(h.ui.messages.size(), 1u);
        EXPECT_EQ(h.ui.messages[0].text, "The e-mail address cannot contain spaces or line breaks.");
        EXPECT_EQ(h.ui.messages[0].title, "Log In");
        EXPECT_EQ(h.ui.messages[0].icon, MsgIcon::Error);
        EXPECT_TRUE(h.sock.connects.isEmpty());
        EXPECT_TRUE(f.txtEmail->isEnabled());
        EXPECT_EQ(h.process.ends, 0);
        return;
    }
    EXPECT_TRUE(h.ui.messages.empty());
    EXPECT_EQ(h.sock.connects, QStringList{"messenger.test:1863"});
    h.sock.Accept();
    h.sock.Arrive("VER 0 MSNP9\r\nCVR 1 x\r\n");
    // VER 0 goes out on connect. CVR and USR then carry the trimmed address, each followed by a
    // space and CRLF.
    EXPECT_EQ(h.sock.wire, "VER 0 MSNP9\r\nCVR 2 0x0409 win 4.10 i386 MSNMSGR 5.0.0544 MSMSGS " + GetParam().sentAs +
                               " \r\nUSR 1 TWN I " + GetParam().sentAs + " \r\n");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LogInAddress,
    ::testing::Values(AddressCase{"Plain", QStringLiteral("a@b.c"), "a@b.c"},
                      AddressCase{"SurroundingSpacesTrimmed", QStringLiteral("  a@b.c "), "a@b.c"},
                      AddressCase{"InnerSpace", QStringLiteral("a @b.c"), {}},
                      AddressCase{"LineBreak", QStringLiteral("a@b.c\r\nOUT"), {}},
                      AddressCase{"LoneLineFeed", QStringLiteral("a@b.c\nx"), {}},
                      AddressCase{"Tab", QStringLiteral("a\t@b.c"), {}},
                      AddressCase{"DeleteByte", QStringLiteral("a\x7f@b.c"), {}}),
    [](const auto& info) { return std::string(info.param.name); });

// An address of spaces alone trims to nothing and is treated as an empty field: there is no
// connect and, unlike an inner space, no message.
TEST(LogIn, SpacesAloneAreNoAddress)
{
    fakes::Harness h;
    frmMain& f = h.app->Main();
    f.txtEmail->setText(QStringLiteral("   "));
    f.txtPassword->setText(QStringLiteral("pw"));
    f.cmdLogin->click();
    EXPECT_TRUE(h.sock.connects.isEmpty());
    EXPECT_TRUE(h.ui.messages.empty());
}

TEST(LogIn, ConnectsDisablesTheFieldsAndNamesTheAccount)
{
    fakes::Harness h;
    frmMain& f = h.app->Main();
    f.txtEmail->setText(QStringLiteral("user@example.com"));
    f.txtPassword->setText(QStringLiteral("secret"));
    f.cmdLogin->click();
    EXPECT_EQ(f.lblProgress->text(), " Connecting...");
    EXPECT_FALSE(f.txtEmail->isEnabled());
    EXPECT_FALSE(f.txtPassword->isEnabled());
    EXPECT_FALSE(f.cmdLogin->isEnabled());
    EXPECT_EQ(f.lblEmail->text(), "user@example.com");
    // Log In closes the socket once before it connects, even though no connection was open.
    EXPECT_EQ(h.sock.closes, 1);
    EXPECT_EQ(h.sock.connects, QStringList{"messenger.test:1863"});
}

TEST(SignIn, WholeExchangeWithIdsAndStatusTexts)
{
    fakes::Harness h;
    frmMain& f = h.app->Main();
    QStringList statuses;
    f.txtEmail->setText(QStringLiteral("user@example.com"));
    f.txtPassword->setText(QStringLiteral("pw"));
    auto track = [&] { statuses.append(f.lblProgress->text()); };

    f.cmdLogin->click();
    track();
    h.sock.Accept();
    h.sock.Arrive("VER 0 MSNP9\r\n");
    track();
    h.sock.Arrive("CVR 1 6.0.0602 6.0.0602 1.0.0000 http://d http://i\r\n");
    track();
    h.sock.Arrive("XFR 2 NS 10.1.2.3:1864 0 10.1.2.3:1864\r\n");
    track();
    h.sock.Accept();
    h.sock.Arrive("VER 1 MSNP9\r\nCVR 2 6.0.0602 6.0.0602 1.0.0000 http://d http://i\r\n");
    // The first response supplies the login location list and the second the authentication info.
    // Its from-PP value, t=1&p=2, is what goes back in "USR 2 TWN S".
    h.http.responses = {
        {true, "HTTP/1.1 200 OK\r\nPassportURLs: DARealm=Passport.Net,DALogin=login.test/login2.srf,DAReg=x\r\n\r\n", {}},
        {true, "HTTP/1.1 200 OK\r\nAuthentication-Info: Passport1.4 da-status=success,from-PP='t=1&p=2',ru=x\r\n\r\n", {}},
    };
    // Records the status at each yield during the password exchange. That arrival yields twice,
    // which gives the two "SSL Authentication Started" entries, and the hook is cleared afterwards
    // so the yield from USR OK adds nothing.
    h.ui.onYield = [&](int) { track(); };
    h.sock.Arrive("USR 3 TWN S lc=1033,id=507,tw=40\r\n");
    h.ui.onYield = nullptr;
    track();
    h.sock.Arrive("USR 4 OK user@example.com Name 1 0\r\n");
    track();

    EXPECT_EQ(h.sock.connects, (QStringList{"messenger.test:1863", "10.1.2.3:1864"}));
    const QByteArray cvr = "CVR 2 0x0409 win 4.10 i386 MSNMSGR 5.0.0544 MSMSGS user@example.com \r\n";
    const QByteArray usr = "USR 1 TWN I user@example.com \r\n";
    // CVR and "USR 1 TWN I" carry their ids in the command text with empty parameters, so they
    // take no id. Counted ids run across both servers: 0 and 1 for the two VERs, 2 for the
    // password USR and 3 for SYN.
    EXPECT_EQ(h.sock.wire, "VER 0 MSNP9\r\n" + cvr + usr + "VER 1 MSNP9\r\n" + cvr + usr +
                               "USR 2 TWN S t=1&p=2\r\nSYN 3 0\r\n");
    // One entry per track call, in the order of the steps above.
    EXPECT_EQ(statuses, (QStringList{" Connecting...", " Connected. Protocol Established.", " Sending Email Address...",
                                     " Redirected to Notification Server.", " SSL Authentication Started",
                                     " SSL Authentication Started", " Sending Password...",
                                     " Username and password verified"}));
    EXPECT_TRUE(h.ui.messages.empty());
}

}  // namespace
