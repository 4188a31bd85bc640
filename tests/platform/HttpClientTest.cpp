// SPDX-FileCopyrightText: 2026 Brisvane developers
// SPDX-License-Identifier: MIT

#include "platform/CurlHttpClient.h"
#include "RunUntil.h"

#include <curl/curl.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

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

TEST(HttpClient, TheWindowKeepsGoingWhileARequestWaitsAndTheWaitEndsAtItsLimit)
{
    SilentServer service;
    PaintCounter window;
    window.resize(100, 100);
    window.show();
    ASSERT_TRUE(RunUntil([&] { return window.paints > 0; }));

    platform::CurlHttpClient http(QString(), 60);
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
    QString error;
    EXPECT_FALSE(http.Send(kLimitMs, &error));
    const qint64 waited = clock.elapsed();
    ticker.stop();

    EXPECT_GE(waited, kLimitMs);
    EXPECT_LT(waited, 10 * kLimitMs);
    EXPECT_TRUE(error.contains(QLatin1String("timed out"))) << error.toStdString();
    // Timers, socket events and repaints all ran during the wait.
    EXPECT_GE(ticks, 5);
    EXPECT_EQ(service.peers.size(), 1u) << "the connection was not accepted during the wait";
    EXPECT_GT(window.paints, paintsBefore);
    // The request given up on is stopped, not left running: its connection closes.
    EXPECT_TRUE(RunUntil([&] { return service.AllClosed(); }));
}

TEST(HttpClient, AClientDestroyedWhileItsRequestWaitsEndsTheWait)
{
    SilentServer service;
    auto http = std::make_unique<platform::CurlHttpClient>(QString(), 60);
    http->Reset();
    http->Open("GET", service.Url());
    // Once the request is under way, whatever runs in the window destroys the client.
    QTimer destroyer;
    QObject::connect(&destroyer, &QTimer::timeout, [&] {
        if (!service.peers.empty())
            http.reset();
    });
    destroyer.start(5);

    platform::CurlHttpClient* client = http.get();
    QElapsedTimer clock;
    clock.start();
    QString error;
    EXPECT_FALSE(client->Send(20000, &error));
    EXPECT_LT(clock.elapsed(), 20000);
    EXPECT_TRUE(http == nullptr);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(RunUntil([&] { return service.AllClosed(); }));
}

TEST(HttpClient, AResetWhileARequestWaitsEndsThatWaitAndLeavesTheClientUsable)
{
    SilentServer service;
    platform::CurlHttpClient http(QString(), 60);
    http.Reset();
    http.Open("GET", service.Url());
    bool reset = false;
    QTimer resetter;
    QObject::connect(&resetter, &QTimer::timeout, [&] {
        if (!reset && !service.peers.empty()) {
            reset = true;
            http.Reset();
        }
    });
    resetter.start(5);

    QString error;
    EXPECT_FALSE(http.Send(20000, &error));
    EXPECT_TRUE(reset);
    EXPECT_TRUE(error.contains(QLatin1String("cancelled"))) << error.toStdString();
    resetter.stop();

    // The fresh handle takes the next request.
    http.Open("GET", service.Url());
    EXPECT_FALSE(http.Send(200, &error));
    EXPECT_TRUE(error.contains(QLatin1String("timed out"))) << error.toStdString();
    EXPECT_EQ(service.peers.size(), 2u);
}

// A request made from inside another's wait (a line handled meanwhile starts
// a new sign-in) takes the handle over: the outer wait ends, the inner one
// runs to its own end.
TEST(HttpClient, ARequestMadeDuringAnotherOnesWaitTakesOver)
{
    SilentServer service;
    platform::CurlHttpClient http(QString(), 60);
    http.Reset();
    http.Open("GET", service.Url());
    bool innerSent = false;
    bool innerAnswered = true;
    QString innerError;
    QTimer inner;
    QObject::connect(&inner, &QTimer::timeout, [&] {
        if (innerSent || service.peers.empty())
            return;
        innerSent = true;
        http.Open("GET", service.Url());
        innerAnswered = http.Send(200, &innerError);
    });
    inner.start(5);

    QString error;
    EXPECT_FALSE(http.Send(20000, &error));
    EXPECT_TRUE(innerSent);
    EXPECT_FALSE(innerAnswered);
    EXPECT_TRUE(innerError.contains(QLatin1String("timed out"))) << innerError.toStdString();
    EXPECT_TRUE(error.contains(QLatin1String("cancelled"))) << error.toStdString();
    EXPECT_EQ(service.peers.size(), 2u);
    EXPECT_TRUE(RunUntil([&] { return service.AllClosed(); }));
}

// The password travels in these requests: an address in the clear is refused
// before anything is sent.
TEST(HttpClient, OnlyHttpsIsSpoken)
{
    SilentServer service;
    platform::CurlHttpClient http(QString(), 60);
    http.Reset();
    http.Open("GET", "http://127.0.0.1:" + QByteArray::number(service.server.serverPort()) + "/rdr/pprdr.asp");
    QString error;
    EXPECT_FALSE(http.Send(5000, &error));
    EXPECT_TRUE(error.contains(QLatin1String("\"http\""))) << error.toStdString();
    QCoreApplication::processEvents();
    EXPECT_TRUE(service.peers.empty());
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
