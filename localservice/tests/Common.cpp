// SPDX-FileCopyrightText: 2026 Brisvane developers
// SPDX-License-Identifier: MIT

#include "Common.h"

#include "support/LocalService.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QSslConfiguration>
#include <QSslSocket>
#include <gtest/gtest.h>

namespace lstest {

namespace {

// Blocking sockets still want an application object for their notifiers.
class QtEnvironment : public ::testing::Environment {
public:
    // An application object is made only when none exists yet, so one created elsewhere is kept.
    void SetUp() override
    {
        if (!QCoreApplication::instance())
            app_ = std::make_unique<QCoreApplication>(argc_, argv_);
    }
    void TearDown() override { app_.reset(); }

private:
    // QCoreApplication keeps references to argc and argv, so they are members that live as long as
    // app_.
    int argc_ = 1;
    char name_[32] = "brisvane_localservice_tests";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QCoreApplication> app_;
};

// Registration runs during static initialisation. Google Test takes ownership of the environment.
[[maybe_unused]] ::testing::Environment* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment);

}  // namespace

// The needle is searched in the whole of `into`, bytes from before the call included, so a needle
// that already arrived returns true at once. The wait is at least 1 ms, so a deadline that is
// nearly spent never turns into a zero timeout.
bool ReadUntil(QTcpSocket& socket, QByteArray* into, const QByteArray& needle, int ms)
{
    const QDeadlineTimer deadline(ms);
    for (;;) {
        into->append(socket.readAll());
        if (into->contains(needle))
            return true;
        if (deadline.hasExpired() || socket.state() != QAbstractSocket::ConnectedState)
            return false;
        socket.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())));
    }
}

// A failed wait while no longer connected means the peer closed. The last bytes are taken and true
// is returned. On timeout `into` still keeps whatever arrived.
bool ReadUntilClosed(QTcpSocket& socket, QByteArray* into, int ms)
{
    const QDeadlineTimer deadline(ms);
    for (;;) {
        into->append(socket.readAll());
        if (socket.state() == QAbstractSocket::UnconnectedState)
            return true;
        if (deadline.hasExpired())
            return false;
        if (!socket.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())))
            && socket.state() != QAbstractSocket::ConnectedState) {
            into->append(socket.readAll());
            return true;
        }
    }
}

std::unique_ptr<QTcpSocket> Connect(quint16 port)
{
    auto socket = std::make_unique<QTcpSocket>();
    socket->connectToHost(QStringLiteral("127.0.0.1"), port);
    // Returns null when there is no connection within 3 seconds.
    if (!socket->waitForConnected(3000))
        return nullptr;
    return socket;
}

// Failures come back as text in the reply instead of an error, so a failed assertion prints them.
// The reply is read until the server closes, or for at most 5 seconds.
QByteArray HttpGet(quint16 port, const QByteArray& target, const QByteArray& extraHeaders, bool tls)
{
    std::unique_ptr<QTcpSocket> socket;
    if (tls) {
        auto ssl = std::make_unique<QSslSocket>();
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.setCaCertificates(QSslCertificate::fromPath(LocalService::CaFile()));
        ssl->setSslConfiguration(config);
        ssl->connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
        if (!ssl->waitForEncrypted(5000))
            return "TLS FAILED: " + ssl->errorString().toUtf8();
        socket = std::move(ssl);
    } else {
        socket = Connect(port);
        if (!socket)
            return "CONNECT FAILED";
    }
    socket->write("GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) + "\r\n"
                  + extraHeaders + "\r\n");
    socket->flush();
    QByteArray reply;
    ReadUntilClosed(*socket, &reply, 5000);
    return reply;
}

// "a@b" becomes "%61%40%62".
QByteArray EscapeAll(const QByteArray& bytes)
{
    QByteArray out;
    for (char c : bytes)
        out += '%' + QByteArray::number(static_cast<unsigned char>(c), 16).rightJustified(2, '0').toUpper();
    return out;
}

QByteArray LoginAuthorization(const QByteArray& address, const QByteArray& password, const QByteArray& challenge)
{
    // The challenge is appended unescaped, so its raw bytes reach the login server exactly as
    // given.
    return "Authorization: Passport1.4 OrgVerb=GET,OrgURL=http%3A%2F%2Fmessenger%2Emsn%2Ecom,sign-in="
           + EscapeAll(address) + ",pwd=" + EscapeAll(password) + ',' + challenge + "\r\n";
}

std::unique_ptr<QTcpSocket> SignIn(const LocalService& service, const QByteArray& address,
                                   const QByteArray& password, QByteArray* received)
{
    return SignIn(service.NsPort(), service.HttpsPort(), address, password, received);
}

std::unique_ptr<QTcpSocket> SignIn(quint16 nsPort, quint16 httpsPort, const QByteArray& address,
                                   const QByteArray& password, QByteArray* received)
{
    auto ns = Connect(nsPort);
    if (!ns)
        return nullptr;
    ns->write("VER 1 MSNP9 CVR0\r\nCVR 2 0x0409 win 4.10 i386 MSNMSGR 5.0.0544 MSMSGS " + address
              + " \r\nUSR 3 TWN I " + address + " \r\n");
    if (!ReadUntil(*ns, received, "USR 3 TWN S "))
        return nullptr;
    if (!ReadUntil(*ns, received, "\r\n", 1000) || !received->endsWith("\r\n"))
        return nullptr;
    const qsizetype at = received->indexOf("USR 3 TWN S ") + 12;
    const QByteArray challenge = received->mid(at, received->indexOf("\r\n", at) - at);
    const QByteArray reply = HttpGet(httpsPort, "/login2.srf",
                                     LoginAuthorization(address, password, challenge));
    // The ticket is the text inside from-PP='...' in the login reply. Without it, or without the
    // later "USR 4 OK ", null is returned and `received` keeps what arrived.
    static const QRegularExpression ticket(QStringLiteral("from-PP='([^']*)'"));
    const QRegularExpressionMatch m = ticket.match(QString::fromLatin1(reply));
    if (!m.hasMatch())
        return nullptr;
    ns->write("USR 4 TWN S " + m.captured(1).toLatin1() + "\r\n");
    if (!ReadUntil(*ns, received, "USR 4 OK "))
        return nullptr;
    return ns;
}

bool WaitForLog(const LocalService& service, const QByteArray& needle, int ms, int times)
{
    QElapsedTimer timer;
    timer.start();
    // Occurrences are counted, so a line whose text repeats can be waited for by number.
    // processEvents lets pending events run between polls.
    while (service.ServiceLog().count(needle) < times) {
        if (timer.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    return true;
}

bool Control(LocalService& service, const QByteArray& command, const QByteArray& logged, int ms)
{
    // The count is taken before sending, so a line already logged by an earlier command does not
    // end the wait. With one earlier "control: close: 1 connection(s)", it waits for the second.
    const int before = int(service.ServiceLog().count(logged));
    service.Command(command);
    return WaitForLog(service, logged, ms, before + 1);
}

QByteArray Printable(const QByteArray& bytes)
{
    QByteArray out;
    for (char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        // CR becomes the two characters \r. LF becomes \n followed by a real newline, so the
        // output breaks where lines end. Other control bytes and bytes from 0x7f up become
        // lower-case \xNN, e.g. 0xFF becomes \xff.
        if (u == '\r')
            out += "\\r";
        else if (u == '\n')
            out += "\\n\n";
        else if (u < 0x20 || u >= 0x7f)
            out += "\\x" + QByteArray::number(u, 16).rightJustified(2, '0');
        else
            out += c;
    }
    return out;
}

}  // namespace lstest
