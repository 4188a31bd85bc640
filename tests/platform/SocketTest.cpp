// SPDX-FileCopyrightText: 2026 Brisvane developers
// SPDX-License-Identifier: MIT

#include "platform/QtSocket.h"
#include "RunUntil.h"
#include "support/Loopback.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QNetworkProxy>
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <future>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

struct Events : platform::SocketEvents {
    void Sock_Connect() override { ++connects; }
    void Sock_DataArrival(const QByteArray& data) override
    {
        ++arrivals;
        received += data;
    }
    void Sock_Error(int, const QString& description) override
    {
        ++errors;
        lastError = description;
    }
    void Sock_Closed() override
    {
        ++closes;
        receivedAtClose = received;
    }
    int connects = 0, arrivals = 0, errors = 0, closes = 0;
    QByteArray received;      // every arrival's bytes, in order
    QByteArray receivedAtClose;  // what had arrived when the close was told
    QString lastError;
};

// A peer on its own thread that reads slowly: a small receive buffer, small
// reads, and nothing read at all until told to start. Until it reads the
// client's close it keeps sending lines of its own that the client never
// reads, so that the client always holds unread bytes when it closes.
class SlowPeer {
public:
    SlowPeer()
    {
        listener_ = ListenOnLoopback(1, &port_, 4096);
        thread_ = std::thread([this] { Run(); });
    }
    ~SlowPeer()
    {
        Start();
        if (thread_.joinable())
            thread_.join();
        ::close(listener_);
    }

    quint16 Port() const { return port_; }
    void Start()
    {
        if (!started_) {
            started_ = true;
            start_.set_value();
        }
    }
    // Waits for the peer's end: the client's close, a reset or the 60 s bound.
    void Join() { thread_.join(); }

    QByteArray received;
    bool sawEnd = false;     // read the client's orderly close
    int readError = 0;       // errno of a failed read (ECONNRESET: the close reset the connection)
    qint64 sentToClient = 0;

private:
    void Run()
    {
        const int peer = ::accept(listener_, nullptr, nullptr);
        if (peer < 0)
            return;
        ::fcntl(peer, F_SETFL, ::fcntl(peer, F_GETFL) | O_NONBLOCK);
        std::future<void> start = start_.get_future();
        const QByteArray chatter = QByteArray("NLN NLN someone@example.com Someone\r\n").repeated(1000);
        QElapsedTimer bound;
        bound.start();
        char piece[2048];
        while (bound.elapsed() < 60000) {
            const bool reading = start.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
            pollfd p{peer, short((reading ? POLLIN : 0) | POLLOUT), 0};
            if (::poll(&p, 1, 100) < 0)
                break;
            if (p.revents & POLLOUT) {
                const qsizetype at = qsizetype(sentToClient % chatter.size());
                const ssize_t n = ::send(peer, chatter.constData() + at, size_t(chatter.size() - at), MSG_NOSIGNAL);
                if (n > 0)
                    sentToClient += n;
            }
            if (reading && (p.revents & (POLLIN | POLLHUP | POLLERR))) {
                const ssize_t n = ::recv(peer, piece, sizeof piece, 0);
                if (n > 0) {
                    received.append(piece, n);
                } else if (n == 0) {
                    sawEnd = true;
                    break;
                } else if (errno != EAGAIN && errno != EINTR) {
                    readError = errno;
                    break;
                }
            }
        }
        ::close(peer);
    }

    int listener_ = -1;
    quint16 port_ = 0;
    bool started_ = false;
    std::promise<void> start_;
    std::thread thread_;
};

// Before the process ends, every byte sent reaches a peer that reads slowly,
// even while the program leaves what the peer sent unread.
TEST(QtSocket, CloseAfterSendingDeliversEverythingToASlowReader)
{
    SlowPeer peer;
    ASSERT_NE(peer.Port(), 0);
    Events events;
    platform::QtSocket sock;
    sock.SetEvents(&events);
    sock.Connect(QStringLiteral("127.0.0.1"), QString::number(peer.Port()));
    ASSERT_TRUE(RunUntil([&] { return events.connects == 1; }));

    QByteArray all;
    for (int i = 0; all.size() < 4 * 1024 * 1024; ++i) {
        const QByteArray n = QByteArray::number(i);
        const QByteArray line = "REM " + n + " AL someone" + n + "@example.com\r\n";
        all += line;
        sock.Send(line);
    }
    peer.Start();
    sock.CloseAfterSending(30000);
    peer.Join();

    EXPECT_EQ(peer.readError, 0) << "the close reset the connection";
    EXPECT_TRUE(peer.sawEnd);
    EXPECT_EQ(peer.received.size(), all.size());
    EXPECT_TRUE(peer.received == all);
    EXPECT_GT(peer.sentToClient, 0);
    EXPECT_FALSE(sock.IsConnected());
    // The close is the program's own: it raises nothing.
    QCoreApplication::processEvents();
    EXPECT_EQ(events.closes, 0);
    EXPECT_EQ(events.errors, 0) << events.lastError.toStdString();
}

TEST(QtSocket, CloseAfterSendingWithoutAConnectionDoesNothing)
{
    Events events;
    platform::QtSocket sock;
    sock.SetEvents(&events);
    sock.CloseAfterSending(1000);
    QCoreApplication::processEvents();
    EXPECT_FALSE(sock.IsConnected());
    EXPECT_EQ(events.closes + events.errors + events.connects, 0);
}

// Counts the connections a server is offered.
struct CountingServer {
    CountingServer()
    {
        EXPECT_TRUE(server.listen(QHostAddress::LocalHost, 0));
        QObject::connect(&server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* peer = server.nextPendingConnection()) {
                ++connections;
                peer->setParent(&server);
            }
        });
    }
    QTcpServer server;
    int connections = 0;
};

// Each arrival carries its bytes; what the peer sent before it closed has
// all arrived when the close is told.
TEST(QtSocket, ArrivalsCarryEveryByteBeforeTheClose)
{
    CountingServer server;
    QByteArray sent;
    for (int i = 0; i < 2000; ++i)
        sent += "LST someone" + QByteArray::number(i) + "@example.com Name 13 0\r\n";
    QObject::connect(&server.server, &QTcpServer::newConnection, [&] {
        for (QTcpSocket* peer : server.server.findChildren<QTcpSocket*>()) {
            peer->write(sent);
            peer->disconnectFromHost();
        }
    });
    Events events;
    platform::QtSocket sock;
    sock.SetEvents(&events);
    sock.Connect(QStringLiteral("127.0.0.1"), QString::number(server.server.serverPort()));
    ASSERT_TRUE(RunUntil([&] { return events.closes == 1 || events.errors > 0; }));
    EXPECT_EQ(events.errors, 0) << events.lastError.toStdString();
    EXPECT_GE(events.arrivals, 1);
    EXPECT_TRUE(events.receivedAtClose == sent) << events.receivedAtClose.size() << " of " << sent.size();
}

// Waits, without running the event loop, until the connection whose local
// port is clientPort has seen its peer's reset: its socket then polls as hung
// up. False when none came within the bound.
bool ResetArrived(quint16 clientPort)
{
    for (int fd = 3; fd < 1024; ++fd) {
        sockaddr_in local{};
        socklen_t length = sizeof local;
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) != 0 || local.sin_family != AF_INET ||
            ntohs(local.sin_port) != clientPort)
            continue;
        pollfd watched{fd, POLLIN, 0};
        return ::poll(&watched, 1, 5000) == 1 && (watched.revents & (POLLERR | POLLHUP)) != 0;
    }
    return false;
}

// A write the system refuses, here on a connection the peer has reset, is
// told by Send's result. No event comes from inside Send, where the handler
// of a line may still be running, and none later: the caller ends the
// connection itself.
TEST(QtSocket, AFailedWriteIsToldBySendsResultAndRaisesNoEvent)
{
    CountingServer server;
    Events events;
    platform::QtSocket sock;
    sock.SetEvents(&events);
    sock.Connect(QStringLiteral("127.0.0.1"), QString::number(server.server.serverPort()));
    ASSERT_TRUE(RunUntil([&] { return events.connects == 1 && server.connections == 1; }));
    QTcpSocket* peer = server.server.findChild<QTcpSocket*>();
    ASSERT_NE(peer, nullptr);
    // Closing with a zero linger resets the connection.
    const linger reset{1, 0};
    ASSERT_EQ(::setsockopt(int(peer->socketDescriptor()), SOL_SOCKET, SO_LINGER, &reset, sizeof reset), 0);
    const quint16 clientPort = peer->peerPort();
    peer->abort();
    // The reset reaches the client's system; the client's event loop does not run meanwhile.
    ASSERT_TRUE(ResetArrived(clientPort)) << "the reset did not reach the client";

    const int before = events.arrivals + events.errors + events.closes;
    EXPECT_FALSE(sock.Send("CHG 4 HDN\r\n"));
    EXPECT_EQ(events.arrivals + events.errors + events.closes, before) << "an event came from inside Send";
    EXPECT_FALSE(sock.IsConnected());
    QCoreApplication::processEvents();
    EXPECT_EQ(events.arrivals + events.errors + events.closes, before);
}

// The program reads no proxy settings: even a proxy set for the whole
// application is passed by. Qt itself never sends a connection to a loopback
// address through a proxy, so the server is named by the "any" address,
// which Linux connects to this machine.
TEST(QtSocket, TheServerIsReachedDirectlyWhateverProxyIsSet)
{
    CountingServer proxy;
    CountingServer target;
    QNetworkProxy::setApplicationProxy(
        QNetworkProxy(QNetworkProxy::Socks5Proxy, QStringLiteral("127.0.0.1"), proxy.server.serverPort()));
    struct Restore {
        ~Restore() { QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy); }
    } restore;

    Events events;
    platform::QtSocket sock;
    sock.SetEvents(&events);
    sock.Connect(QStringLiteral("0.0.0.0"), QString::number(target.server.serverPort()));
    ASSERT_TRUE(RunUntil([&] { return events.connects == 1 || events.errors > 0 || proxy.connections > 0; }));
    EXPECT_EQ(events.connects, 1);
    EXPECT_TRUE(RunUntil([&] { return target.connections == 1; }));
    EXPECT_EQ(proxy.connections, 0);
    sock.Close();
}

}  // namespace
