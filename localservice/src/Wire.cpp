// SPDX-FileCopyrightText: 2026 Brisvane developers
// SPDX-License-Identifier: MIT

#include "Wire.h"

#include <QAbstractSocket>
#include <QSslSocket>

namespace localservice {

Recorder::Recorder(const QString& path) : file_(std::make_unique<QFile>(path))
{
    // When the file cannot be opened, file_ is reset and Write does nothing for this recorder.
    if (!file_->open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        file_.reset();
}

void Recorder::Write(const QByteArray& bytes)
{
    if (file_ && !bytes.isEmpty()) {
        file_->write(bytes);
        file_->flush();
    }
}

// The timer is single-shot: Pump schedules the next piece only while bytes remain.
Outbox::Outbox(QAbstractSocket* socket, int chunk, QObject* parent)
    : QObject(parent), socket_(socket), chunk_(chunk)
{
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &Outbox::Pump);
}

void Outbox::Send(const QByteArray& bytes)
{
    if (closing_ || bytes.isEmpty())
        return;
    // A chunk of 0 or less means whole writes, with no queue and no timer.
    if (chunk_ <= 0) {
        socket_->write(bytes);
        Flush();
        return;
    }
    // While a pump is already scheduled, the new bytes wait behind the queued ones, so the order
    // is kept.
    pending_.append(bytes);
    if (!timer_.isActive())
        Pump();
}

void Outbox::Close()
{
    if (closing_)
        return;
    closing_ = true;
    // When bytes are still queued, Pump disconnects after the last piece instead.
    if (sent_ >= pending_.size())
        socket_->disconnectFromHost();
}

// With chunk 4 and 10 bytes queued, pieces of 4, 4 and 2 bytes go out about 2 ms apart. Then the
// buffer is cleared and sent_ reset.
void Outbox::Pump()
{
    if (sent_ < pending_.size()) {
        const qsizetype n = std::min<qsizetype>(chunk_, pending_.size() - sent_);
        socket_->write(pending_.constData() + sent_, n);
        sent_ += n;
        Flush();
    }
    if (sent_ < pending_.size()) {
        timer_.start(2);
        return;
    }
    pending_.clear();
    sent_ = 0;
    if (closing_)
        socket_->disconnectFromHost();
}

void Outbox::Flush()
{
    // QSslSocket hides flush(): the base one would skip the encryption step.
    if (auto* tls = qobject_cast<QSslSocket*>(socket_))
        tls->flush();
    else
        socket_->flush();
}

}  // namespace localservice
