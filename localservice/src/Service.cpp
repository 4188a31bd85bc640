// SPDX-FileCopyrightText: 2026 Brisvane developers
// SPDX-License-Identifier: MIT

#include "Service.h"

#include "HttpSession.h"
#include "LineSession.h"

#include <QDir>
#include <QFile>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>

#include <cstdio>

namespace localservice {

// Flushes after every line, so anything reading the service's standard error (the tests poll it
// with WaitForLog) sees each line as soon as it is written.
void Log(const QString& text)
{
    std::fprintf(stderr, "localservice: %s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
}

Service::Service(Options options, AccountBook* accounts, QObject* parent)
    : QObject(parent), options_(std::move(options)), accounts_(accounts)
{
}

Service::~Service() = default;

// Each port is 0 until Start has created the server. After a listen on port 0, serverPort gives
// the port the system chose, which is what main prints on the READY line.
quint16 Service::DispatchPort() const { return dispatch_ ? dispatch_->serverPort() : 0; }
quint16 Service::NsPort() const { return ns_ ? ns_->serverPort() : 0; }
quint16 Service::HttpsPort() const { return https_ ? https_->serverPort() : 0; }

// Each step returns false at its first failure. Objects made before that failure stay owned by
// this service.
bool Service::Start(QString* error)
{
    // Without a record directory, httpLog_ and remLog_ stay null, so LogHttpHead and LogRem do
    // nothing and NewRecorder hands out recorders without a file.
    if (!options_.recordDir.isEmpty()) {
        if (!QDir().mkpath(options_.recordDir)) {
            *error = QStringLiteral("cannot make %1").arg(options_.recordDir);
            return false;
        }
        httpLog_ = std::make_unique<QFile>(QDir(options_.recordDir).filePath(QStringLiteral("https.log")));
        // Truncate starts every run with empty logs. Unbuffered plus the flush after each write
        // lets a test read a line as soon as it is logged.
        if (!httpLog_->open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
            *error = QStringLiteral("cannot write %1").arg(httpLog_->fileName());
            return false;
        }
        remLog_ = std::make_unique<QFile>(QDir(options_.recordDir).filePath(QStringLiteral("rem.log")));
        if (!remLog_->open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
            *error = QStringLiteral("cannot write %1").arg(remLog_->fileName());
            return false;
        }
    }

    dispatch_ = new QTcpServer(this);
    ns_ = new QTcpServer(this);
    if (options_.httpsPlain) {
        https_ = new QTcpServer(this);
        connect(https_, &QTcpServer::newConnection, this, &Service::AcceptHttps);
    } else {
        // With certName "good", the files read are good.pem and good-key.pem in certDir. The key
        // must be an RSA key in PEM form.
        const QDir dir(options_.certDir);
        QFile certFile(dir.filePath(options_.certName + QStringLiteral(".pem")));
        QFile keyFile(dir.filePath(options_.certName + QStringLiteral("-key.pem")));
        if (!certFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("cannot read %1 or its key").arg(certFile.fileName());
            return false;
        }
        const QSslCertificate certificate(&certFile, QSsl::Pem);
        const QSslKey key(&keyFile, QSsl::Rsa, QSsl::Pem);
        if (certificate.isNull() || key.isNull()) {
            *error = QStringLiteral("%1 or its key does not load").arg(certFile.fileName());
            return false;
        }
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setLocalCertificate(certificate);
        tls.setPrivateKey(key);
        // No client certificate is asked for.
        tls.setPeerVerifyMode(QSslSocket::VerifyNone);
        https_ = new TlsServer(this, tls);
    }
    connect(dispatch_, &QTcpServer::newConnection, this, &Service::AcceptDispatch);
    connect(ns_, &QTcpServer::newConnection, this, &Service::AcceptNs);

    // All three servers listen only on the loopback address. Port 0 lets the system pick a free
    // one.
    const struct { QTcpServer* server; quint16 port; const char* name; } all[] = {
        {dispatch_, options_.dispatchPort, "dispatch"},
        {ns_, options_.nsPort, "ns"},
        {https_, options_.httpsPort, "https"}};
    for (const auto& s : all) {
        if (!s.server->listen(QHostAddress::LocalHost, s.port)) {
            *error = QStringLiteral("%1 cannot listen on port %2: %3")
                         .arg(QLatin1String(s.name)).arg(s.port).arg(s.server->errorString());
            return false;
        }
    }
    return true;
}

// The count per prefix goes up even when nothing is recorded, so the number can still name the
// connection. The first "ns" connection gets ns-1.bin, the third ns-3.bin.
Recorder Service::NewRecorder(const QString& prefix, int* number)
{
    *number = ++counters_[prefix];
    if (options_.recordDir.isEmpty())
        return Recorder();
    return Recorder(QDir(options_.recordDir).filePath(QStringLiteral("%1-%2.bin").arg(prefix).arg(*number)));
}

void Service::LogHttpHead(const QByteArray& head)
{
    if (httpLog_) {
        httpLog_->write(head);
        httpLog_->flush();
    }
}

// The connection name is converted to Latin-1 and each entry is one LF-ended line.
void Service::LogRem(const QString& connection, const char* event, const QByteArray& text)
{
    if (remLog_) {
        remLog_->write(connection.toLatin1() + ' ' + event + ' ' + text + '\n');
        remLog_->flush();
    }
}

// removeAll(nullptr) drops sessions that are already destroyed, because their QPointer has become
// null. Only live sessions are called, and every one of them is told the address.
void Service::LoginRequested(const QByteArray& address)
{
    lines_.removeAll(nullptr);
    for (const QPointer<LineSession>& session : lines_)
        session->SecondChallenge(address);
}

// The input is trimmed, so surrounding spaces or a CR still match. A session counts only when
// CloseNow or GoSilent returns true, and that count is the number in the logged line a test waits
// for, e.g. "control: close: 3 connection(s)".
void Service::Command(const QByteArray& line)
{
    const QByteArray command = line.trimmed();
    const bool close = command == "close";
    if (!close && command != "silent") {
        Log(QStringLiteral("control: unknown command \"%1\" (close, silent)").arg(QString::fromUtf8(command)));
        return;
    }
    lines_.removeAll(nullptr);
    int count = 0;
    for (const QPointer<LineSession>& session : lines_) {
        if (close ? session->CloseNow() : session->GoSilent())
            ++count;
    }
    Log(QStringLiteral("control: %1: %2 connection(s)")
            .arg(QString::fromLatin1(command)).arg(count));
}

// The loop drains every pending connection, since one newConnection signal can stand for several.
// Pruning before each append keeps lines_ from filling up with null pointers over many
// connections.
void Service::AcceptDispatch()
{
    while (QTcpSocket* socket = dispatch_->nextPendingConnection()) {
        lines_.removeAll(nullptr);
        lines_.append(new LineSession(this, LineSession::Role::Dispatch, socket));
    }
}

void Service::AcceptNs()
{
    while (QTcpSocket* socket = ns_->nextPendingConnection()) {
        lines_.removeAll(nullptr);
        lines_.append(new LineSession(this, LineSession::Role::Notification, socket));
    }
}

// HTTPS sessions are not added to lines_, so the close and silent control commands never reach
// them.
void Service::AcceptHttps()
{
    while (QTcpSocket* socket = https_->nextPendingConnection())
        new HttpSession(this, socket);
}

}  // namespace localservice
