// SPDX-FileCopyrightText: 2026 Brisvane developers
// SPDX-License-Identifier: MIT

#include "platform/QtSocket.h"

#include <QDeadlineTimer>
#include <QMetaObject>
#include <QNetworkProxy>
#include <QSignalBlocker>

#include <sys/socket.h>

namespace platform {

namespace {

// Qt stops reading from the system while this much waits unread, so a server
// that sends faster than the program reads is held back by TCP itself.
constexpr qint64 kReadBufferBytes = 256 * 1024;

}  // namespace

QtSocket::QtSocket()
{
    socket_.setReadBufferSize(kReadBufferBytes);
    // The program reads no environment and no system settings: the
    // notification server is always reached directly.
    socket_.setProxy(QNetworkProxy::NoProxy);
    connect(&socket_, &QTcpSocket::connected, this, [this] {
        established_ = true;
        if (events_)
            events_->Sock_Connect();
    });
    connect(&socket_, &QTcpSocket::readyRead, this, &QtSocket::Deliver);
    connect(&socket_, &QTcpSocket::errorOccurred, this, &QtSocket::OnError);
}

void QtSocket::SetEvents(SocketEvents* events) { events_ = events; }

void QtSocket::Close()
{
    established_ = false;
    ++connection_;
    socket_.abort();
}

void QtSocket::Connect(const QString& host, const QString& port)
{
    bool ok = false;
    const uint number = port.toUInt(&ok);
    // A port that is no port cannot be reached; let the socket say so.
    socket_.connectToHost(host, ok && number <= 65535 ? quint16(number) : quint16(0));
}

bool QtSocket::IsConnected() const { return socket_.state() == QAbstractSocket::ConnectedState; }

bool QtSocket::Send(const QByteArray& bytes)
{
    qsizetype handed = 0;
    // Straight to the system while Qt holds nothing queued: Qt's write
    // buffer keeps its last block for reuse, and with it the last line sent,
    // which may be the one with the Passport ticket.
    if (socket_.bytesToWrite() == 0 && socket_.state() == QAbstractSocket::ConnectedState) {
        const ssize_t sent = ::send(int(socket_.socketDescriptor()), bytes.constData(), size_t(bytes.size()),
                                    MSG_NOSIGNAL | MSG_DONTWAIT);
        handed = sent > 0 ? qsizetype(sent) : 0;
    }
    if (handed == bytes.size())
        return true;
    // What the system does not take now is Qt's to queue, and a failure
    // Qt's to find. A write the system refuses makes Qt raise the socket's
    // error at once, which would hand on what arrived before from inside the
    // handler that is sending. While sending, the result tells it instead.
    const qsizetype rest = bytes.size() - handed;
    sending_ = true;
    const bool taken = socket_.write(bytes.constData() + handed, rest) == rest;
    // Hand the bytes to the system now: the process may end right after.
    socket_.flush();
    sending_ = false;
    return taken && socket_.state() == QAbstractSocket::ConnectedState;
}

void QtSocket::CloseAfterSending(int waitMs)
{
    established_ = false;
    ++connection_;
    // The peer's close or reset during the wait is expected: no event.
    const QSignalBlocker quiet(&socket_);
    const QDeadlineTimer deadline(waitMs);
    if (socket_.state() == QAbstractSocket::ConnectedState) {
        // Everything still in Qt's buffer goes to the system first. What
        // arrives meanwhile is dropped, so that Qt keeps reading.
        while (socket_.bytesToWrite() > 0 && !deadline.hasExpired()) {
            socket_.readAll();
            const bool wrote = socket_.waitForBytesWritten(int(deadline.remainingTime()));
            if (!wrote && socket_.state() != QAbstractSocket::ConnectedState)
                break;
        }
        // Then only the sending half closes: the system delivers what it
        // holds and ends it with a FIN. The socket keeps reading until the
        // peer closes too, since closing with unread bytes would answer with
        // a reset, and a reset can destroy what the peer has not yet read.
        if (socket_.bytesToWrite() == 0 && socket_.state() == QAbstractSocket::ConnectedState &&
            ::shutdown(int(socket_.socketDescriptor()), SHUT_WR) == 0) {
            while (socket_.state() == QAbstractSocket::ConnectedState && !deadline.hasExpired()) {
                socket_.readAll();
                socket_.waitForReadyRead(int(deadline.remainingTime()));
            }
        }
    }
    socket_.abort();
}

void QtSocket::Deliver()
{
    if (!events_ || socket_.bytesAvailable() == 0)
        return;
    events_->Sock_DataArrival(socket_.readAll());
}

void QtSocket::OnError(QAbstractSocket::SocketError error)
{
    if (!events_ || sending_)
        return;
    if (!established_) {
        events_->Sock_Error(ErrorNumber(error), socket_.errorString());
        return;
    }
    // An established connection was closed or reset by the peer. What it sent
    // before that is handed on first: a sign-out notice right before the close
    // must be read as such.
    established_ = false;
    const unsigned connection = connection_;
    Deliver();
    // A line handled just now may have moved the program to another server.
    if (connection == connection_ && events_)
        events_->Sock_Closed();
}

int QtSocket::ErrorNumber(QAbstractSocket::SocketError error)
{
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError: return 10061;
    case QAbstractSocket::HostNotFoundError: return 11001;
    case QAbstractSocket::SocketAccessError: return 10013;
    case QAbstractSocket::SocketResourceError: return 10055;
    case QAbstractSocket::SocketTimeoutError: return 10060;
    case QAbstractSocket::NetworkError: return 10050;
    case QAbstractSocket::UnsupportedSocketOperationError: return 10045;
    case QAbstractSocket::AddressInUseError: return 10048;
    case QAbstractSocket::SocketAddressNotAvailableError: return 10049;
    default: return 10000 + int(error);
    }
}

}  // namespace platform
