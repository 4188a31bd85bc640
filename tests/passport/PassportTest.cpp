// SPDX-FileCopyrightText: 2026 Brisvane developers
// SPDX-License-Identifier: MIT

#include "fakes/Fakes.h"
#include "passport/URLEncode.h"
#include "passport/mdlSSL.h"
#include "session/mdlProtocol.h"
#include "shell/frmMain.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QThread>
#include <gtest/gtest.h>
#include <ostream>

using platform::MsgIcon;

namespace {

// ---- URLEncode ---------------------------------------------------------------

TEST(URLEncode, EscapesEveryByte)
{
    const std::pair<QByteArray, QByteArray> cases[] = {
        {"", ""},
        {"a1", "%61%31"},
        {".", "%2E"},
        {"@", "%40"},
        {" ", "%20"},
        {"\t", "%09"},
        {":", "%3A"},
        {"\r\n", "%0D"},
        {"\n", "%0D"},
        {"\r", "%0D"},
        {"\r\r\n", "%0D%0D"},
        {"a\r\nb", "%61%0D%62"},
        {"\xff", "%FF"},
        {QString::fromUtf8("ö").toUtf8(), "%C3%B6"},
    };
    for (const auto& [text, escaped] : cases)
        EXPECT_EQ(URLEncode(text), escaped) << text.toHex().constData();
}

// ---- GetBetween -----------------------------------------------------------------

struct BetweenCase {
    QByteArray source, start, end;
    int32_t max;
    QByteArray result;
};

TEST(GetBetween, FindsWithoutCaseAndCutsInTheSourcesCase)
{
    const BetweenCase cases[] = {
        {"LOCATION: https://A/b\r\n", "Location: ", "\r\n", 0, "https://A/b"},
        {"location: https://A/b\r\n", "Location: ", "\r\n", 0, "https://A/b"},
        {"Content-Location: https://first\r\nLocation: https://second\r\n", "Location: ", "\r\n", 0, "https://first"},
        {"nothing here", "Location: ", "\r\n", 0, ""},
        {"Location: no end", "Location: ", "\r\n", 0, ""},
        {"k=,x", "k=", ",", 0, ""},
        {"k=abcdef,x", "k=", ",", 3, "abc"},
        {"k=abcdef,x", "k=", ",", 0, "abcdef"},
        {"a=1\r\nb=2,", "a=", ",", 0, "1\r\nb=2"},
        {"abc", "", "c", 0, "ab"},
        {"abc", "a", "", 0, "bc"},
        {"x,k=v,k=w,", "K=", ",", 0, "v"},
    };
    for (const BetweenCase& c : cases)
        EXPECT_EQ(mdlSSL::GetBetween(c.source, c.start, c.end, c.max), c.result) << c.source.constData();
}

TEST(PassportHeaders, StatusAndLoginAddress)
{
    EXPECT_EQ(mdlSSL::Status("X: Passport1.4 da-status=success,from-PP='t'\r\n"), "success");
    EXPECT_EQ(mdlSSL::Status("X: Passport1.4 da-status=redir\r\n"), "redir");
    EXPECT_EQ(mdlSSL::Status("X: Passport1.4 da-status=redir"), "");
    EXPECT_EQ(mdlSSL::Status("nothing\r\n"), "");

    EXPECT_EQ(mdlSSL::LoginUrl("PassportURLs: DARealm=Passport.Net,DALogin=login.passport.com/login2.srf,DAReg=x\r\n"),
              "https://login.passport.com/login2.srf");
    // The short form of today's services: a full address, no comma after it.
    EXPECT_EQ(mdlSSL::LoginUrl("PassportURLs: DALogin=https://login.example.net/RST.srf\r\nOther: a,b\r\n"),
              "https://login.example.net/RST.srf");
    EXPECT_EQ(mdlSSL::LoginUrl("PassportURLs: DARealm=x\r\n"), "https://");
}

TEST(Authorization, EscapesTheCredentialsAndKeepsTheChallenge)
{
    EXPECT_EQ(mdlSSL::AuthorizationValue("lc=1033,id=507", QStringLiteral("a@b.c"), QStringLiteral("p w")),
              "Passport1.4 OrgVerb=GET,OrgURL=http%3A%2F%2Fmessenger%2Emsn%2Ecom,sign-in=%61%40%62%2E%63,"
              "pwd=%70%20%77,lc=1033,id=507");
}

// ---- The ticket fetch -------------------------------------------------------------

const QByteArray kNexus =
    "HTTP/1.1 200 OK\r\nPassportURLs: DARealm=Passport.Net,DALogin=login.test/login2.srf,DAReg=x,ConfigVersion=11\r\n\r\n";
const QByteArray kSuccess =
    "HTTP/1.1 200 OK\r\nAuthentication-Info: Passport1.4 da-status=success,tname=MSPAuth,from-PP='t=AB&p=CD',ru=x\r\n\r\n";
const QByteArray kRedirect =
    "HTTP/1.1 302 Found\r\nAuthentication-Info: Passport1.4 da-status=redir\r\nLocation: https://other.test/login2.srf\r\n\r\n";
const QByteArray kFailed =
    "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Passport1.4 da-status=failed,srealm=Passport.NET\r\n\r\n";

const QString kAuthFailedText = QStringLiteral(
    "There was a problem signing you in. The server returned an \"Authentication failed\" error code.\r\n"
    "Perhaps you entered the wrong password for that account, or the .Net service is under maintenance.");

// A fetch runs by events, as in the program: the challenge line, the event
// loop's turns (a request goes out from there), and each Passport answer,
// given by the test from its own stack.
struct Fetch : ::testing::Test {
    Fetch()
    {
        // The credentials are taken at Log In: what the field holds later is
        // nobody's business, so every request below still carries "pw".
        h.Connected(QStringLiteral("a@b.c"), QStringLiteral("pw"));
        h.app->Main().Control<QLineEdit>("txtPassword")->setText(QStringLiteral("typed later"));
    }
    // The challenge arrives; the event loop has not had its turn yet.
    void Challenge(const QByteArray& challenge = "lc=1033,id=507,tw=40")
    {
        h.sock.Receive("USR 5 TWN S " + challenge + "\r\n");
    }
    // The event loop's turn: what is pending runs.
    static void Turn() { fakes::Settle(); }
    // The Passport servers answer each request once it is out, with the
    // scripted responses, until no request waits.
    void AnswerEach()
    {
        for (Turn(); h.http.Answer(); Turn()) {
        }
    }
    // The challenge, and every request answered in turn.
    void Answer(std::vector<fakes::Http::Response> responses, const QByteArray& challenge = "lc=1033,id=507,tw=40")
    {
        h.http.responses.assign(responses.begin(), responses.end());
        Challenge(challenge);
        AnswerEach();
    }
    QString Status() { return h.app->Main().Control<QLabel>("lblProgress")->text(); }
    void ExpectAuthFailed()
    {
        ASSERT_EQ(h.ui.messages.size(), 1u);
        EXPECT_EQ(h.ui.messages[0].text, kAuthFailedText);
        EXPECT_EQ(h.ui.messages[0].title, "Authentication failed");
        EXPECT_EQ(h.ui.messages[0].icon, MsgIcon::Information);
        EXPECT_EQ(h.process.ends, 1);
        EXPECT_TRUE(h.sock.sent.empty());
    }
    fakes::Harness h;
};

const QStringList kAuthorization{"Authorization: Passport1.4 OrgVerb=GET,OrgURL=http%3A%2F%2Fmessenger%2Emsn%2Ecom,"
                                 "sign-in=%61%40%62%2E%63,pwd=%70%77,lc=1033,id=507,tw=40"};

TEST_F(Fetch, SuccessSendsTheTicket)
{
    h.http.responses = {{true, kNexus, {}}, {true, kSuccess, {}}};
    Challenge();
    EXPECT_EQ(Status(), " SSL Authentication Started");
    AnswerEach();
    EXPECT_EQ(h.sock.wire, "USR 0 TWN S t=AB&p=CD\r\n");
    EXPECT_EQ(Status(), " Sending Password...");
    ASSERT_EQ(h.http.requests.size(), 2u);
    // A fresh client for the fetch, and its connections and buffers, which
    // held the Authorization value and the ticket, dropped when it ends.
    EXPECT_EQ(h.http.resets, 2);
    EXPECT_EQ(h.http.requests[0].method, "GET");
    EXPECT_EQ(h.http.requests[0].url, "https://nexus.test/rdr/pprdr.asp");
    EXPECT_TRUE(h.http.requests[0].headers.isEmpty());
    EXPECT_EQ(h.http.requests[1].method, "GET");
    EXPECT_EQ(h.http.requests[1].url, "https://login.test/login2.srf");
    EXPECT_EQ(h.http.requests[1].headers, kAuthorization);
    EXPECT_TRUE(h.ui.messages.empty());
}

TEST_F(Fetch, OneRedirectIsFollowedWithTheSameAuthorization)
{
    Answer({{true, kNexus, {}}, {true, kRedirect, {}}, {true, kSuccess, {}}});
    EXPECT_EQ(h.sock.wire, "USR 0 TWN S t=AB&p=CD\r\n");
    ASSERT_EQ(h.http.requests.size(), 3u);
    EXPECT_EQ(h.http.requests[2].url, "https://other.test/login2.srf");
    EXPECT_EQ(h.http.requests[1].headers, kAuthorization);
    EXPECT_EQ(h.http.requests[2].headers, kAuthorization);
}

TEST_F(Fetch, ASecondRedirectFails)
{
    Answer({{true, kNexus, {}}, {true, kRedirect, {}}, {true, kRedirect, {}}, {true, kSuccess, {}}});
    ExpectAuthFailed();
    EXPECT_EQ(h.http.requests.size(), 3u);
}

TEST_F(Fetch, ARedirectInTheClearIsRefused)
{
    QByteArray plain = kRedirect;
    plain.replace("https://", "http://");
    Answer({{true, kNexus, {}}, {true, plain, {}}, {true, kSuccess, {}}});
    ExpectAuthFailed();
    EXPECT_EQ(h.http.requests.size(), 2u);
}

struct FailCase {
    const char* name;
    QByteArray headers;
};

// Test lists and failure reports name a case by its name, not its bytes.
void PrintTo(const FailCase& c, std::ostream* os) { *os << c.name; }

class FetchFails : public Fetch, public ::testing::WithParamInterface<FailCase> {};

TEST_P(FetchFails, OnAnyStatusButSuccess)
{
    Answer({{true, kNexus, {}}, {true, GetParam().headers, {}}});
    ExpectAuthFailed();
}

INSTANTIATE_TEST_SUITE_P(
    Statuses, FetchFails,
    ::testing::Values(FailCase{"Failed", kFailed},
                      FailCase{"StatusInOtherCase", QByteArray(kSuccess).replace("success", "Success")},
                      FailCase{"NoStatus", "HTTP/1.1 200 OK\r\n\r\n"},
                      FailCase{"StatusWithoutLineEnd", "HTTP/1.1 200 OK\r\nX: da-status=success"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Fetch, UnreachableServiceIsReportedAndRestarts)
{
    Answer({{false, {}, QStringLiteral("Could not resolve host: nexus.test")}});
    ASSERT_EQ(h.ui.messages.size(), 1u);
    EXPECT_EQ(h.ui.messages[0].title, "Passport Unreachable");
    EXPECT_TRUE(h.ui.messages[0].text.startsWith("The Passport sign-in service could not be reached."));
    EXPECT_TRUE(h.ui.messages[0].text.contains("Could not resolve host: nexus.test"));
    EXPECT_EQ(h.process.ends, 1);
    EXPECT_EQ(h.http.requests.size(), 1u);
    EXPECT_TRUE(h.sock.sent.empty());
}

// A success without a usable ticket is a failed sign-in, said as such: the
// sign-in must never stall without a word.
struct TicketCase {
    const char* name;
    QByteArray loginAnswer;
};

class UnusableTicket : public Fetch, public ::testing::WithParamInterface<TicketCase> {};

TEST_P(UnusableTicket, IsAFailedSignIn)
{
    Answer({{true, kNexus, {}}, {true, GetParam().loginAnswer, {}}});
    EXPECT_TRUE(h.sock.sent.empty());
    ASSERT_EQ(h.ui.messages.size(), 1u);
    EXPECT_EQ(h.ui.messages[0].title, "Authentication failed");
    EXPECT_EQ(h.ui.messages[0].icon, MsgIcon::Information);
    EXPECT_EQ(h.process.ends, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, UnusableTicket,
    ::testing::Values(
        TicketCase{"Empty", "HTTP/1.1 200 OK\r\nX: da-status=success,from-PP=''\r\n\r\n"},
        TicketCase{"Missing", "HTTP/1.1 200 OK\r\nX: da-status=success,ru=x\r\n\r\n"},
        // The value runs on over the line end: sent as it is it would be two commands.
        TicketCase{"SpansALineEnd", "HTTP/1.1 200 OK\r\nX: da-status=success,from-PP='t=1\r\nOUT\r\nY: z'\r\n\r\n"},
        TicketCase{"LoneLineFeed", "HTTP/1.1 200 OK\r\nX: da-status=success,from-PP='t=1\nOUT'\r\n\r\n"},
        TicketCase{"ControlByte", "HTTP/1.1 200 OK\r\nX: da-status=success,from-PP='t=\x01'\r\n\r\n"},
        TicketCase{"Delete", "HTTP/1.1 200 OK\r\nX: da-status=success,from-PP='t=\x7f'\r\n\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Fetch, ShortNexusFormWithFullAddress)
{
    Answer({{true, "HTTP/1.1 200 OK\r\nPassportURLs: DALogin=https://login.revival.test/login.srf\r\n\r\n", {}},
            {true, "HTTP/1.1 200 OK\r\nAuthentication-Info: Passport1.4 da-status=success,from-PP='T'\r\n\r\n", {}}});
    EXPECT_EQ(h.http.requests[1].url, "https://login.revival.test/login.srf");
    EXPECT_EQ(h.sock.wire, "USR 0 TWN S T\r\n");
}

// Every copy of the password the program holds is dropped once the ticket
// request is built, and on every ending before that.
struct SecretCase {
    const char* name;
    bool challenge;        // the challenge arrives first
    QByteArray arrival;    // then this arrives, if anything
    bool closeWindow;      // then the window closes
};

void PrintTo(const SecretCase& c, std::ostream* os) { *os << c.name; }

class Secrets : public Fetch, public ::testing::WithParamInterface<SecretCase> {};

TEST_P(Secrets, AreDroppedOnEveryEnding)
{
    const SecretCase& c = GetParam();
    ASSERT_TRUE(h.app->SSL().HoldsSecrets());
    if (c.challenge)
        Challenge();
    if (!c.arrival.isEmpty())
        h.sock.Receive(c.arrival);
    if (c.closeWindow)
        h.app->Main().close();
    EXPECT_FALSE(h.app->SSL().HoldsSecrets());
    Turn();
    EXPECT_FALSE(h.app->SSL().HoldsSecrets());
}

INSTANTIATE_TEST_SUITE_P(
    Endings, Secrets,
    ::testing::Values(SecretCase{"SignedOutBeforeTheChallenge", false, "OUT OTH\r\n", false},
                      SecretCase{"ServerErrorBeforeTheChallenge", false, "911 3\r\n", false},
                      SecretCase{"WindowClosedBeforeTheChallenge", false, {}, true},
                      SecretCase{"SignedOutDuringTheFetch", true, "OUT OTH\r\n", false},
                      SecretCase{"WindowClosedDuringTheFetch", true, {}, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Fetch, ThePasswordGoesOnceTheRequestIsBuilt)
{
    h.http.responses = {{true, kNexus, {}}, {true, kSuccess, {}}};
    Challenge();
    // The request that carries it is still wanted; the password alone is not.
    EXPECT_FALSE(h.app->SSL().HoldsPassword());
    EXPECT_TRUE(h.app->SSL().HoldsSecrets());
    AnswerEach();
    EXPECT_EQ(h.http.requests[1].headers, kAuthorization);
    EXPECT_FALSE(h.app->SSL().HoldsSecrets());
}

// One fetch at a time: a challenge that arrives while a ticket is being
// fetched is ignored, so the password goes out once.
TEST_F(Fetch, ASecondChallengeDuringTheFetchIsIgnored)
{
    h.http.responses = {{true, kNexus, {}}, {true, kSuccess, {}}};
    Challenge();
    Turn();
    ASSERT_TRUE(h.http.Waiting());
    // While the nexus request is out.
    h.sock.Arrive("USR 6 TWN S lc=2\r\n");
    ASSERT_TRUE(h.http.Answer());
    // Between the nexus answer and the login request going out.
    h.sock.Arrive("USR 7 TWN S lc=3\r\n");
    Turn();
    // While the login request is out.
    h.sock.Arrive("USR 8 TWN S lc=4\r\n");
    ASSERT_TRUE(h.http.Answer());
    Turn();
    EXPECT_FALSE(h.http.Waiting());
    ASSERT_EQ(h.http.requests.size(), 2u);
    EXPECT_EQ(h.http.requests[1].headers, kAuthorization);
    EXPECT_EQ(h.http.resets, 2);
    EXPECT_EQ(h.sock.wire, "USR 0 TWN S t=AB&p=CD\r\n");
    EXPECT_TRUE(h.ui.messages.empty());
    // Once the request was built the password was dropped: a challenge
    // after the fetch finds nothing to answer with, sends nothing and ends
    // the session saying so.
    EXPECT_FALSE(h.app->SSL().HoldsSecrets());
    h.http.responses = {{true, kNexus, {}}, {true, kSuccess, {}}};
    Challenge("lc=9");
    AnswerEach();
    EXPECT_EQ(h.http.requests.size(), 2u);
    EXPECT_EQ(h.http.resets, 2);
    EXPECT_EQ(h.sock.wire, "USR 0 TWN S t=AB&p=CD\r\n");
    ASSERT_EQ(h.ui.messages.size(), 1u);
    EXPECT_EQ(h.ui.messages[0].title, "Authentication failed");
    EXPECT_EQ(h.ui.messages[0].text,
              "The server asked for the Passport sign-in a second time.\r\nThe session has been closed.");
    EXPECT_EQ(h.process.ends, 1);
}

// The whole fetch, all its requests together, may take one wait of the
// clock's ticks: a wait is one tick more than its count, since the first tick
// may come right after the fetch starts. The client's own limit lies beyond
// that wait, a backstop only.
struct FetchTime : ::testing::Test {
    FetchTime()
    {
        h.Connected(QStringLiteral("a@b.c"));
        h.http.responses = {{true, kNexus, {}}, {true, kSuccess, {}}};
        h.sock.Arrive("USR 5 TWN S lc=1\r\n");
    }
    void Ticks(int n)
    {
        for (int i = 0; i < n; ++i)
            h.app->Tick();
        fakes::Settle();
    }
    fakes::Harness h{{}, {QStringLiteral("messenger.test"), QStringLiteral("1863"), QStringLiteral("nexus.test"), 1}};
};

TEST_F(FetchTime, AllRequestsShareOneWait)
{
    ASSERT_EQ(h.http.timeouts.size(), 1u);
    EXPECT_GT(h.http.timeouts[0], 1000 + SilenceWatch::TickMs(1));
    Ticks(SilenceWatch::kTicksPerWait - 1);
    ASSERT_TRUE(h.http.Answer());
    fakes::Settle();
    ASSERT_EQ(h.http.timeouts.size(), 2u);
    // The login request's answer takes the rest of the one wait.
    Ticks(1);
    ASSERT_TRUE(h.http.Answer());
    EXPECT_EQ(h.sock.wire, "USR 0 TWN S t=AB&p=CD\r\n");
    EXPECT_TRUE(h.ui.messages.empty());
    EXPECT_FALSE(h.app->SSL().Fetching());
    EXPECT_FALSE(h.app->SSL().HoldsSecrets());
}

// Past the wait the fetch is over, whichever request is out: the request is
// given up on and the message says how long Passport had.
TEST_F(FetchTime, AWholeWaitIsUnreachable)
{
    Ticks(SilenceWatch::kTicksPerWait - 1);
    ASSERT_TRUE(h.http.Answer());
    fakes::Settle();
    ASSERT_TRUE(h.http.Waiting());
    Ticks(1);
    EXPECT_TRUE(h.ui.messages.empty());
    Ticks(1);
    EXPECT_FALSE(h.http.Waiting());
    ASSERT_EQ(h.ui.messages.size(), 1u);
    EXPECT_EQ(h.ui.messages[0].title, "Passport Unreachable");
    EXPECT_EQ(h.ui.messages[0].text,
              "The Passport sign-in service could not be reached.\r\nIt did not answer within 1 seconds.");
    EXPECT_EQ(h.process.ends, 1);
    EXPECT_TRUE(h.sock.wire.isEmpty());
    EXPECT_FALSE(h.app->SSL().HoldsSecrets());
}

// A client that gives up first says why in its own words.
TEST_F(FetchTime, AClientFailureWithinTheWaitSaysWhy)
{
    h.http.responses = {{false, {}, QStringLiteral("Could not connect to server")}};
    Ticks(SilenceWatch::kTicksPerWait);
    ASSERT_TRUE(h.http.Answer());
    fakes::Settle();
    ASSERT_EQ(h.ui.messages.size(), 1u);
    EXPECT_EQ(h.ui.messages[0].title, "Passport Unreachable");
    EXPECT_EQ(h.ui.messages[0].text,
              "The Passport sign-in service could not be reached.\r\nCould not connect to server");
}

// The server waits for the ticket while Passport is slow: that silence is not
// the server's, however many waits' worth of the watch's ticks pass. Once the
// ticket is out, the server's silence counts again.
TEST_F(Fetch, ASlowPassportIsNotTheServersSilence)
{
    h.http.responses = {{true, kNexus, {}}, {true, kSuccess, {}}};
    Challenge();
    // Two waits' worth of the session watch's ticks while each request is
    // out, then its answer (the fetch's own wait is another watch's).
    for (int request = 0; request < 2; ++request) {
        Turn();
        ASSERT_TRUE(h.http.Waiting());
        for (int i = 0; i < 2 * SilenceWatch::kTicksPerWait; ++i)
            h.app->Protocol().SilenceTick();
        Turn();
        ASSERT_EQ(h.ui.Titles(), QStringList{});
        ASSERT_TRUE(h.http.Answer());
    }
    EXPECT_EQ(h.sock.wire, "USR 0 TWN S t=AB&p=CD\r\n");
    EXPECT_TRUE(h.ui.messages.empty());
    EXPECT_EQ(h.process.ends, 0);

    for (int i = 0; i <= SilenceWatch::kTicksPerWait; ++i)
        h.app->Tick();
    Turn();
    EXPECT_EQ(h.ui.Titles(), QStringList{"Connection Timed Out"});
}

// A line that ends the session after a request is opened and before it goes
// out: the request never goes out, nothing is sent, and the one message is
// the ending's.
TEST_F(Fetch, EndingBeforeTheRequestGoesOutStopsTheFetch)
{
    h.http.responses = {{true, kNexus, {}}, {true, kSuccess, {}}};
    Challenge();
    h.sock.Arrive("OUT OTH\r\n");
    AnswerEach();
    EXPECT_EQ(h.http.requests.size(), 1u);
    EXPECT_TRUE(h.http.timeouts.empty());
    EXPECT_EQ(h.process.ends, 1);
    EXPECT_EQ(h.ui.Titles(), QStringList{"Signed Out"});
    EXPECT_TRUE(h.sock.sent.empty());
}

// An answer that comes after the session ended is dropped: no further request,
// no ticket, no second message.
TEST_F(Fetch, AnAnswerAfterTheEndingIsDropped)
{
    h.http.responses = {{true, kNexus, {}}, {true, kSuccess, {}}};
    Challenge();
    Turn();
    h.sock.Arrive("OUT OTH\r\n");
    ASSERT_TRUE(h.http.Answer());
    Turn();
    EXPECT_EQ(h.http.requests.size(), 1u);
    EXPECT_FALSE(h.http.Waiting());
    EXPECT_EQ(h.ui.Titles(), QStringList{"Signed Out"});
    EXPECT_EQ(h.process.ends, 1);
    EXPECT_TRUE(h.sock.sent.empty());
}

}  // namespace

namespace {

// What the servers send goes on as the same bytes: a login address or a
// challenge that is not UTF-8 is neither decoded nor repaired on its way into
// the request.
TEST_F(Fetch, ServerBytesReachTheRequestUnchanged)
{
    Answer({{true, "HTTP/1.1 200 OK\r\nPassportURLs: DALogin=login.test/a\xff" "b,x\r\n\r\n", {}}, {true, kSuccess, {}}},
           "lc=\xfe");
    ASSERT_EQ(h.http.requests.size(), 2u);
    EXPECT_EQ(h.http.requests[1].rawUrl, "https://login.test/a\xff" "b");
    ASSERT_EQ(h.http.requests[1].rawHeaders.size(), 1);
    EXPECT_TRUE(h.http.requests[1].rawHeaders[0].endsWith(",pwd=%70%77,lc=\xfe"));
    EXPECT_EQ(h.sock.wire, "USR 0 TWN S t=AB&p=CD\r\n");
}

// Control bytes in what the servers send end the sign-in before any request
// carries them.
struct ControlCase {
    const char* name;
    QByteArray challenge;
    std::vector<fakes::Http::Response> responses;
    size_t requests;
};

void PrintTo(const ControlCase& c, std::ostream* os) { *os << c.name; }

class ServerControlBytes : public Fetch, public ::testing::WithParamInterface<ControlCase> {};

TEST_P(ServerControlBytes, AreAFailedSignIn)
{
    Answer(GetParam().responses, GetParam().challenge);
    ExpectAuthFailed();
    EXPECT_EQ(h.http.requests.size(), GetParam().requests);
    for (const fakes::Http::Request& r : h.http.requests) {
        EXPECT_FALSE(r.rawUrl.contains('\x01') || r.rawUrl.contains('\n'));
        for (const QByteArray& header : r.rawHeaders)
            EXPECT_FALSE(header.contains('\x01') || header.contains('\x7f'));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ServerControlBytes,
    ::testing::Values(
        ControlCase{"Challenge", "lc=1\x01", {}, 0},
        ControlCase{"ChallengeDelete", "lc=1\x7f", {}, 0},
        ControlCase{"LoginAddress", "lc=1", {{true, "HTTP/1.1 200 OK\r\nX: DALogin=login.test/a\x01,\r\n\r\n", {}}}, 1},
        ControlCase{"LoginAddressLoneLineFeed", "lc=1",
                    {{true, "HTTP/1.1 200 OK\r\nX: DALogin=login.test/a\nb,\r\n\r\n", {}}}, 1},
        ControlCase{"RedirectAddress", "lc=1",
                    {{true, kNexus, {}},
                     {true, "HTTP/1.1 302 Found\r\nX: da-status=redir\r\nLocation: https://o.test/\x01\r\n\r\n", {}}},
                    2}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
