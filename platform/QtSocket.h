// SPDX-FileCopyrightText: 2026 Brisvane developers
// SPDX-License-Identifier: MIT

#pragma once

#include "platform/Platform.h"

#include <QObject>
#include <QTcpSocket>

namespace platform {

// The TCP client socket on QTcpSocket. Each arrival is handed on from
// readyRead and handled to its end there.
class QtSocket : public QObject, public Socket {
    Q_OBJECT
public:
    QtSocket();
    void SetEvents(SocketEvents* events) override;
    void Close() override;
    void Connect(const QString& host, const QString& port) override;
    bool IsConnected() const override;
    bool Send(const QByteArray& bytes) override;
    void CloseAfterSending(int waitMs) override;

    // The number shown for a socket error, after the Winsock codes users know.
    static int ErrorNumber(QAbstractSocket::SocketError error);

private:
    void Deliver();
    void OnError(QAbstractSocket::SocketError error);

    QTcpSocket socket_;
    SocketEvents* events_ = nullptr;
    bool established_ = false;  // connected, and not closed by the program since
    bool sending_ = false;      // inside Send, whose result tells a failed write
    unsigned connection_ = 0;   // counts Close calls, to tell one connection from the next
};

}  // namespace platform
