/*
 * Tests LazySocket, which looks for its socket module in a list of paths only when Connect is
 * first called. A module found nowhere is reported through the Sock_Error callback once the event
 * loop runs, not inside Connect. Events records the callbacks, and RunUntil pumps the event loop
 * until a condition holds or the time runs out.
 */
#include "platform/LazySocket.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>

namespace {

// Keeps a count of connects and arrivals and the last error; a number of zero means no error has
// been reported.
struct Events : platform::SocketEvents {
    void Sock_Connect() override { ++connects; }
    void Sock_DataArrival() override { ++arrivals; }
    void Sock_Error(int n, const QString& d) override
    {
        number = n;
        description = d;
    }
    void Sock_Closed() override {}
    int connects = 0, arrivals = 0, number = 0;
    QString description;
};

// Processes events in slices of up to 20 ms until done() holds or ms elapse, then checks done()
// once more so a condition met on the last pass still counts.
template <typename Done>
bool RunUntil(Done done, int ms = 5000)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// A missing module is a socket error like any other: reported after Connect
// has returned, naming where it was looked for, and nothing else breaks.
TEST(LazySocket, AMissingModuleIsASocketErrorAfterConnectReturns)
{
    Events events;
    platform::LazySocket sock({QStringLiteral("/nonexistent/libbrisvane-socket.so")});
    sock.SetEvents(&events);
    sock.Connect(QStringLiteral("127.0.0.1"), QStringLiteral("1863"));
    EXPECT_EQ(events.number, 0) << "reported inside Connect";
    ASSERT_TRUE(RunUntil([&] { return events.number != 0; }));
    EXPECT_EQ(events.number, platform::LazySocket::kModuleError);
    EXPECT_TRUE(events.description.contains(QStringLiteral("/nonexistent/libbrisvane-socket.so"))) << events.description.toStdString();
    EXPECT_FALSE(sock.IsConnected());
    // After the load fails, reads come back empty and Send and Close must still return normally.
    EXPECT_TRUE(sock.TakeAll().isEmpty());
    sock.Send("x\r\n");
    sock.Close();
}

// The built module, found as the second place to look: a real connection
// that carries bytes both ways through it.
TEST(LazySocket, LoadsTheModuleOnTheFirstConnection)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    Events events;
    // The first path is missing, so a connection only succeeds if the loader goes on to the second
    // path.
    platform::LazySocket sock({QStringLiteral("/nonexistent/libbrisvane-socket.so"), QStringLiteral(BRISVANE_SOCKET_MODULE_PATH)});
    sock.SetEvents(&events);
    EXPECT_FALSE(sock.IsConnected());
    sock.Connect(QStringLiteral("127.0.0.1"), QString::number(server.serverPort()));
    ASSERT_TRUE(RunUntil([&] { return events.connects == 1 && server.hasPendingConnections(); })) << events.description.toStdString();
    EXPECT_TRUE(sock.IsConnected());
    QTcpSocket* peer = server.nextPendingConnection();
    sock.Send("VER 0 MSNP9\r\n");
    // 13 is the length of "VER 0 MSNP9\r\n".
    ASSERT_TRUE(RunUntil([&] { return peer->bytesAvailable() >= 13; }));
    EXPECT_EQ(peer->readAll(), "VER 0 MSNP9\r\n");
    peer->write("VER 0 MSNP9\r\n");
    ASSERT_TRUE(RunUntil([&] { return events.arrivals > 0; }));
    EXPECT_EQ(sock.TakeAll(), "VER 0 MSNP9\r\n");
    EXPECT_EQ(events.number, 0);
}

}  // namespace
