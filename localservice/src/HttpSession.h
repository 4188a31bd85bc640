// SPDX-FileCopyrightText: 2026 Brisvane developers
// SPDX-License-Identifier: MIT

// The Passport side: one HTTP request per connection, over TLS or plain.
#pragma once

#include "Wire.h"

#include <QByteArray>
#include <QObject>
#include <QSslConfiguration>
#include <QTcpServer>

class QTcpSocket;
class QSslSocket;

namespace localservice {

class Service;

class HttpSession : public QObject {
    Q_OBJECT
public:
    // `answer` false: bytes that are not TLS came to the TLS port; they are
    // recorded and the connection closed without a reply.
    HttpSession(Service* service, QTcpSocket* socket, bool answer = true);

private:
    void OnReadyRead();
    void HandleHead(const QByteArray& head, const QByteArray& rest);
    void Login(const QByteArray& query, const QByteArray& authorization);
    void Respond(int status, const QList<QByteArray>& headers);
    QString Name() const;

    Service* service_;
    QTcpSocket* socket_;
    bool answer_;
    Recorder recorder_;
    int number_ = 0;
    Outbox* out_;
    QByteArray buffer_;
    bool headDone_ = false;
    bool holding_ = false;  // the next answer waits --passport-hold ms
};

// Takes TCP connections on the Passport port and starts TLS on them. The
// first byte decides: a TLS record goes to the handshake, anything else is
// recorded as a plain request that came to the wrong kind of port.
class TlsServer : public QTcpServer {
    Q_OBJECT
public:
    TlsServer(Service* service, const QSslConfiguration& tls);

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    Service* service_;
    QSslConfiguration tls_;
};

// Answers for the header value of a login request.
struct Credentials {
    QByteArray address;
    QByteArray password;
    QByteArray challenge;
};
// Splits and decodes "Passport1.4 OrgVerb=GET,OrgURL=...,sign-in=...,pwd=...,<challenge>".
// Every byte of sign-in and pwd must be escaped as %XX with upper-case hex.
bool ParseLoginAuthorization(const QByteArray& value, Credentials* out, QString* why);
// Decodes text made only of %XX escapes with upper-case hex digits.
bool DecodeEveryByteEscaped(const QByteArray& in, QByteArray* out);

}  // namespace localservice
