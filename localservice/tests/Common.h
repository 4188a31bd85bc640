// SPDX-FileCopyrightText: 2026 Brisvane developers
// SPDX-License-Identifier: MIT

// Small blocking clients for talking to the local service in tests.
#pragma once

#include <QByteArray>
#include <QStringList>
#include <QTcpSocket>
#include <memory>

class LocalService;
class QProcess;
class QTemporaryDir;

namespace lstest {

// Reads until `needle` has arrived (true) or `ms` passed or the peer closed.
bool ReadUntil(QTcpSocket& socket, QByteArray* into, const QByteArray& needle, int ms = 3000);
// Reads until the peer closes (true) or `ms` passed.
bool ReadUntilClosed(QTcpSocket& socket, QByteArray* into, int ms = 3000);

std::unique_ptr<QTcpSocket> Connect(quint16 port);

// One HTTP request over TLS trusting only the test authority (or plain
// HTTP); returns everything the server sent before it closed.
QByteArray HttpGet(quint16 port, const QByteArray& target, const QByteArray& extraHeaders, bool tls = true);

// %XX for every byte, upper-case hex.
QByteArray EscapeAll(const QByteArray& bytes);
QByteArray LoginAuthorization(const QByteArray& address, const QByteArray& password,
                              const QByteArray& challenge);

// Signs in on the notification server up to and including USR OK, taking the
// ticket from the login server. Returns the socket; `received` gets the
// notification server's bytes so far.
std::unique_ptr<QTcpSocket> SignIn(const LocalService& service, const QByteArray& address,
                                   const QByteArray& password, QByteArray* received);
std::unique_ptr<QTcpSocket> SignIn(quint16 nsPort, quint16 httpsPort, const QByteArray& address,
                                   const QByteArray& password, QByteArray* received);

// Polls until the service's standard error holds `needle` `times` times.
bool WaitForLog(const LocalService& service, const QByteArray& needle, int ms = 3000, int times = 1);

// Sends a control command and waits for the line `logged` to appear once more
// in the service's log (e.g. "control: close: 1 connection(s)").
bool Control(LocalService& service, const QByteArray& command, const QByteArray& logged, int ms = 3000);

// Control bytes made visible, for failure messages.
QByteArray Printable(const QByteArray& bytes);

}  // namespace lstest
