// SPDX-FileCopyrightText: 2026 Brisvane developers
// SPDX-License-Identifier: MIT

#include "platform/CurlHttpClient.h"
#include "RunUntil.h"

#include <curl/curl.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// Takes every connection and never says a word: a TLS client waits for the
// server's hello for ever.
struct SilentServer {
    SilentServer()
    {
        EXPECT_TRUE(server.listen(QHostAddress::LocalHost, 0));
        QObject::connect(&server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* peer = server.nextPendingConnection())
                peers.emplace_back(peer);
        });
    }
    QByteArray Url() const { return "https://127.0.0.1:" + QByteArray::number(server.serverPort()) + "/rdr/pprdr.asp"; }
    // Whether every connection taken has been closed by the client.
    bool AllClosed() const
    {
        for (const QPointer<QTcpSocket>& peer : peers) {
            if (peer && peer->state() == QAbstractSocket::ConnectedState)
                return false;
        }
        return true;
    }

    // The connections taken before the one that came from probe, once that
    // one has been taken: connections are taken in the order they came, so
    // none that came earlier can be taken later. Needs a probe connected
    // after the moment in question.
    std::vector<QPointer<QTcpSocket>> PeersBefore(const QTcpSocket& probe)
    {
        const auto isProbe = [&](const QPointer<QTcpSocket>& peer) {
            return peer && peer->peerPort() == probe.localPort();
        };
        const bool taken = RunUntil([&] {
            return probe.state() == QAbstractSocket::ConnectedState &&
                   std::any_of(peers.begin(), peers.end(), isProbe);
        });
        EXPECT_TRUE(taken) << "the probe's connection was not taken";
        return {peers.begin(), std::find_if(peers.begin(), peers.end(), isProbe)};
    }

    QTcpServer server;
    std::vector<QPointer<QTcpSocket>> peers;
};

// Counts its paints; a repaint asked for while the client waits must happen.
class PaintCounter : public QWidget {
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override { ++paints; }
};

// What a request's done was told, and how often it ran.
struct Outcome {
    int calls = 0;
    bool ok = false;
    QString error;

    platform::HttpClient::Done Done()
    {
        return [this](bool answered, const QString& why) {
            ++calls;
            ok = answered;
            error = why;
        };
    }
};

// Runs the event loop until a call posted now has run. Posted calls run in
// the order they were posted, so everything posted before it has run too:
// every outcome of a worker that has been joined by now, among them.
bool PostedCallsHaveRun()
{
    bool ran = false;
    QObject marker;
    QMetaObject::invokeMethod(&marker, [&ran] { ran = true; }, Qt::QueuedConnection);
    return RunUntil([&] { return ran; });
}

TEST(HttpClient, ARequestEndsAtItsLimitFromTheEventLoopWhileTheWindowKeepsGoing)
{
    SilentServer service;
    PaintCounter window;
    window.resize(100, 100);
    window.show();
    ASSERT_TRUE(RunUntil([&] { return window.paints > 0; }));

    platform::CurlHttpClient http{QString()};
    http.Reset();
    http.Open("GET", service.Url());

    int ticks = 0;
    const int paintsBefore = window.paints;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        ++ticks;
        window.update();
    });
    ticker.start(10);

    constexpr int kLimitMs = 500;
    QElapsedTimer clock;
    clock.start();
    Outcome outcome;
    http.Send(kLimitMs, outcome.Done());
    EXPECT_EQ(outcome.calls, 0) << "done ran inside Send";
    ASSERT_TRUE(RunUntil([&] { return outcome.calls > 0; }));
    const qint64 waited = clock.elapsed();
    ticker.stop();

    EXPECT_FALSE(outcome.ok);
    EXPECT_GE(waited, kLimitMs);
    EXPECT_LT(waited, 10 * kLimitMs);
    EXPECT_TRUE(outcome.error.contains(QLatin1String("timed out"))) << outcome.error.toStdString();
    // Timers, socket events and repaints all ran during the wait.
    EXPECT_GE(ticks, 5);
    EXPECT_EQ(service.peers.size(), 1u) << "the connection was not accepted during the wait";
    EXPECT_GT(window.paints, paintsBefore);
    // The request given up on is stopped, not left running: its connection closes.
    EXPECT_TRUE(RunUntil([&] { return service.AllClosed(); }));
    // Its worker was joined before done ran: nothing more can come from it.
    ASSERT_TRUE(PostedCallsHaveRun());
    EXPECT_EQ(outcome.calls, 1);
}

// Destroying the client abandons its request: the worker is stopped, the
// connection closes and done never runs.
TEST(HttpClient, AClientDestroyedWhileItsRequestIsOutNeverAnswers)
{
    SilentServer service;
    auto http = std::make_unique<platform::CurlHttpClient>(QString());
    http->Reset();
    http->Open("GET", service.Url());
    Outcome outcome;
    http->Send(20000, outcome.Done());
    ASSERT_TRUE(RunUntil([&] { return !service.peers.empty(); }));
    http.reset();
    EXPECT_TRUE(RunUntil([&] { return service.AllClosed(); }));
    ASSERT_TRUE(PostedCallsHaveRun());
    EXPECT_EQ(outcome.calls, 0);
}

// A reset abandons the request in the air, whose done never runs, and leaves
// the client ready for the next one.

// A second request to a server that never answers: it ends at its own
// 200 ms limit, over a connection of its own.
void SecondRequestTimesOut(platform::CurlHttpClient& http, SilentServer& service, Outcome& second)
{
    http.Open("GET", service.Url());
    http.Send(200, second.Done());
    EXPECT_TRUE(RunUntil([&] { return second.calls > 0; }));
    EXPECT_FALSE(second.ok);
    EXPECT_TRUE(second.error.contains(QLatin1String("timed out"))) << second.error.toStdString();
    EXPECT_EQ(service.peers.size(), 2u);
}

TEST(HttpClient, AResetAbandonsTheRequestInTheAirAndLeavesTheClientUsable)
{
    SilentServer service;
    platform::CurlHttpClient http{QString()};
    http.Reset();
    http.Open("GET", service.Url());
    Outcome first;
    http.Send(20000, first.Done());
    ASSERT_TRUE(RunUntil([&] { return !service.peers.empty(); }));
    http.Reset();
    EXPECT_TRUE(RunUntil([&] { return service.AllClosed(); }));

    // The fresh handle takes the next request.
    Outcome second;
    SecondRequestTimesOut(http, service, second);
    ASSERT_TRUE(PostedCallsHaveRun());
    EXPECT_EQ(first.calls, 0);
    EXPECT_EQ(second.calls, 1);
}

// One request at a time: a request sent while another is in the air takes
// the handle over, and the first one's done never runs.
TEST(HttpClient, ARequestSentWhileAnotherIsOutTakesOver)
{
    SilentServer service;
    platform::CurlHttpClient http{QString()};
    http.Reset();
    http.Open("GET", service.Url());
    Outcome first;
    http.Send(20000, first.Done());
    ASSERT_TRUE(RunUntil([&] { return !service.peers.empty(); }));

    Outcome second;
    SecondRequestTimesOut(http, service, second);
    EXPECT_TRUE(RunUntil([&] { return service.AllClosed(); }));
    ASSERT_TRUE(PostedCallsHaveRun());
    EXPECT_EQ(first.calls, 0);
}

// Resets the client when the first posted call to an object the client
// holds is about to be delivered: the worker's outcome is then in the queue,
// handed over but not yet taken in.
class ResetOnOutcome : public QObject {
public:
    explicit ResetOnOutcome(platform::CurlHttpClient& http) : http_(http)
    {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~ResetOnOutcome() override { QCoreApplication::instance()->removeEventFilter(this); }
    bool fired = false;

protected:
    bool eventFilter(QObject* watched, QEvent*) override
    {
        const auto* at = reinterpret_cast<const char*>(watched);
        const auto* client = reinterpret_cast<const char*>(&http_);
        // Of the client's objects only its limit timer is a QTimer; every
        // event of the other one is a posted call. The event itself is not
        // read: it was made on the worker's thread and is handed over to this
        // one only when it reaches the call's own receiver.
        if (!fired && at >= client && at < client + sizeof http_ && !qobject_cast<QTimer*>(watched)) {
            fired = true;
            http_.Reset();
        }
        return false;
    }

private:
    platform::CurlHttpClient& http_;
};

// An outcome the worker has already handed over when the request is given up
// on is dropped: the request abandoned never answers.
TEST(HttpClient, AnOutcomeAlreadyOnItsWayIsDroppedByAReset)
{
    platform::CurlHttpClient http{QString()};
    http.Reset();
    // Refused by the worker at once, without a connection.
    http.Open("GET", "http://127.0.0.1:1/rdr/pprdr.asp");
    Outcome outcome;
    ResetOnOutcome reset(http);
    http.Send(5000, outcome.Done());
    ASSERT_TRUE(RunUntil([&] { return reset.fired; })) << "the worker's outcome never arrived";
    ASSERT_TRUE(PostedCallsHaveRun());
    EXPECT_EQ(outcome.calls, 0);
}

// A request that cannot even start fails all the same from the event loop,
// never inside Send.
TEST(HttpClient, ARequestThatCannotStartFailsFromTheEventLoop)
{
    platform::CurlHttpClient http{QString()};  // never Reset: no handle
    http.Open("GET", "https://127.0.0.1:1/rdr/pprdr.asp");
    Outcome outcome;
    http.Send(5000, outcome.Done());
    EXPECT_EQ(outcome.calls, 0) << "done ran inside Send";
    ASSERT_TRUE(RunUntil([&] { return outcome.calls > 0; }));
    ASSERT_TRUE(PostedCallsHaveRun());
    EXPECT_EQ(outcome.calls, 1);
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.error, "The HTTPS client could not be created.");
}

// The password travels in these requests: an address in the clear is refused
// before anything is sent.
TEST(HttpClient, OnlyHttpsIsSpoken)
{
    SilentServer service;
    platform::CurlHttpClient http{QString()};
    http.Reset();
    http.Open("GET", "http://127.0.0.1:" + QByteArray::number(service.server.serverPort()) + "/rdr/pprdr.asp");
    Outcome outcome;
    http.Send(5000, outcome.Done());
    ASSERT_TRUE(RunUntil([&] { return outcome.calls > 0; }));
    EXPECT_FALSE(outcome.ok);
    EXPECT_TRUE(outcome.error.contains(QLatin1String("\"http\""))) << outcome.error.toStdString();
    // The request's worker has been joined; a connection made after that is
    // taken after any it made.
    QTcpSocket probe;
    probe.connectToHost(QHostAddress::LocalHost, service.server.serverPort());
    EXPECT_TRUE(service.PeersBefore(probe).empty());
}

TEST(HttpClient, TheLibraryInUseCanBeHeldToHttps)
{
    QString why;
    EXPECT_TRUE(platform::CurlHttpClient::CanRestrictToHttps(&why)) << why.toStdString();
}

curl_version_info_data Library(unsigned number, const char* version, const char* const* protocols)
{
    curl_version_info_data info{};
    info.version_num = number;
    info.version = version;
    info.protocols = protocols;
    return info;
}

// What the first request says when the library cannot be held to https alone.
TEST(HttpClient, ALibraryThatCannotBeHeldToHttpsIsNamedWithTheReason)
{
    const char* const withHttps[] = {"http", "https", nullptr};
    const char* const withoutHttps[] = {"file", "http", nullptr};
    QString why;

    EXPECT_FALSE(platform::CurlHttpClient::CanRestrictToHttps(Library(0x075400, "7.84.0", withHttps), &why));
    EXPECT_EQ(why, "libcurl 7.84.0 cannot be limited to HTTPS; version 7.85.0 or later is needed.");

    EXPECT_FALSE(platform::CurlHttpClient::CanRestrictToHttps(Library(0x075801, "7.88.1", withoutHttps), &why));
    EXPECT_EQ(why, "libcurl 7.88.1 was built without HTTPS.");

    why.clear();
    EXPECT_TRUE(platform::CurlHttpClient::CanRestrictToHttps(Library(0x075500, "7.85.0", withHttps), &why));
    EXPECT_TRUE(why.isEmpty());
}

}  // namespace
