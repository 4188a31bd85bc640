// SPDX-FileCopyrightText: 2026 Brisvane developers
// SPDX-License-Identifier: MIT

// Recording what arrives and sending, whole or in small timed pieces.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QObject>
#include <QTimer>
#include <memory>

class QAbstractSocket;

namespace localservice {

// Appends received bytes to a file and flushes at once, so a test reading the
// file sees everything that arrived so far. Without a file it does nothing.
class Recorder {
public:
    Recorder() = default;
    explicit Recorder(const QString& path);
    void Write(const QByteArray& bytes);

private:
    std::unique_ptr<QFile> file_;
};

// Sends bytes on a socket. With a chunk size, every piece is flushed alone and
// the next follows about 2 ms later, so the peer sees separate arrivals.
class Outbox : public QObject {
    Q_OBJECT
public:
    Outbox(QAbstractSocket* socket, int chunk, QObject* parent);

    void Send(const QByteArray& bytes);
    // Closes once everything queued has gone; later sends are dropped.
    void Close();
    bool Closing() const { return closing_; }

private:
    void Pump();
    void Flush();

    QAbstractSocket* socket_;
    int chunk_;
    QByteArray pending_;
    qsizetype sent_ = 0;
    bool closing_ = false;
    QTimer timer_;
};

}  // namespace localservice
