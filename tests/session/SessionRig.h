// SPDX-FileCopyrightText: 2026 Brisvane developers
// SPDX-License-Identifier: MIT

// The session core on its own: a sink that records what is sent and events
// that record what is reported. No window, no App; what the session defers
// runs when the rig gives the event loop its turn.
#pragma once

#include "fakes/Printing.h"
#include "platform/Platform.h"
#include "session/mdlProtocol.h"

#include <QAbstractEventDispatcher>
#include <QByteArray>
#include <QCoreApplication>
#include <QStringList>
#include <functional>
#include <memory>
#include <ostream>
#include <vector>


struct RecordingSink : CommandSink {
    bool Connected() const override { return connected; }
    bool Send(const QByteArray& line) override
    {
        if (writesFail) {
            ++failedWrites;
            return false;
        }
        sent.push_back(line);
        wire += line;
        return true;
    }
    void Close() override
    {
        ++closes;
        connected = false;
    }

    bool connected = true;
    bool writesFail = false;  // the connection takes no line, though it counts as connected
    int failedWrites = 0;
    int closes = 0;
    std::vector<QByteArray> sent;  // one entry per command
    QByteArray wire;               // everything sent, in order
};

struct SessionRig {
    explicit SessionRig(int serverWaitSeconds = 60)
    {
        SessionEvents events;
        events.status = [this](const QString& text) { statuses.append(text); };
        events.connect = [this](const QString& host, const QString& port) {
            sink.Close();
            connects.append(host + QLatin1Char(':') + port);
        };
        events.passportChallenge = [this](const QByteArray& challenge) { challenges.append(challenge); };
        events.listsAnnounced = [this](const Fields& f) { announced.append(f.size() > 3 ? f[3].toByteArray() : "?"); };
        events.listRecord = [this](const Fields& f) { records.append(f.size() > 1 ? f[1].toByteArray() : "?"); };
        events.presenceConfirmed = [this] { ++presenceReplies; };
        events.commandAnswered = [this](int32_t id, bool refused) { answers.append({id, refused}); };
        events.ended = [this](const platform::Message& message) { messages.push_back(message); };
        protocol = std::make_unique<mdlProtocol>(
            sink, std::move(events),
            mdlProtocol::Config{QStringLiteral("messenger.test"), QStringLiteral("1863"), serverWaitSeconds});
    }

    // As after Log In with this address and the connect.
    void LoggedIn(const QString& email = QStringLiteral("me@x.org"))
    {
        protocol->LogIn(email);
        sink.connected = true;
        sink.closes = 0;
        connects.clear();
    }
    // The bytes arrive; then the event loop runs what the session left for it.
    void Arrive(const QByteArray& bytes)
    {
        protocol->OnDataArrival(bytes);
        RunDeferred();
    }
    // The event loop runs what the session deferred, oldest first, and
    // what those calls defer in turn.
    void RunDeferred()
    {
        for (int i = 0; i < 1000 && QCoreApplication::eventDispatcher()->processEvents(QEventLoop::AllEvents); ++i) {
        }
    }
    // The messages reported once the event loop has had its turn.
    const std::vector<platform::Message>& Reported()
    {
        RunDeferred();
        return messages;
    }
    QString Status() const { return statuses.isEmpty() ? QString() : statuses.back(); }

    struct Answer {
        int32_t id;
        bool refused;
        bool operator==(const Answer&) const = default;
    };

    RecordingSink sink;
    std::unique_ptr<mdlProtocol> protocol;
    QStringList statuses, connects;
    QByteArrayList challenges, announced, records;
    QList<Answer> answers;
    std::vector<platform::Message> messages;
    int presenceReplies = 0;
};
