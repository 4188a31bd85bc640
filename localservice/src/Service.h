// SPDX-FileCopyrightText: 2026 Brisvane developers
// SPDX-License-Identifier: MIT

// The three listening servers and what they share: accounts, the login
// challenges the notification server handed out and the tickets issued.
#pragma once

#include "Accounts.h"
#include "Options.h"
#include "Wire.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>

class QTcpServer;
class QFile;

namespace localservice {

class LineSession;

void Log(const QString& text);

class Service : public QObject {
    Q_OBJECT
public:
    Service(Options options, AccountBook* accounts, QObject* parent = nullptr);
    ~Service() override;

    // Listens on all three ports; false with a message when one fails.
    bool Start(QString* error);

    const Options& Settings() const { return options_; }
    AccountBook& Accounts() { return *accounts_; }
    quint16 DispatchPort() const;
    quint16 NsPort() const;
    quint16 HttpsPort() const;

    // The parameter texts of the "USR TWN S" lines the login server accepts
    // for an address: the last one sent, or both of a --twn-twice pair.
    QHash<QByteArray, QList<QByteArray>> loginChallenges;  // lower-case address -> texts
    // The tickets the notification server accepts for an address: the last one
    // issued, or with --twn-twice every one issued since the last USR TWN I.
    QHash<QByteArray, QList<QByteArray>> tickets;  // lower-case address -> tickets

    // A login request for this address reached the login server: sessions
    // waiting to send their second challenge (--twn-twice at-login) send it.
    void LoginRequested(const QByteArray& address);

    // A recorder for the next connection of a server: "<prefix>-<n>.bin".
    Recorder NewRecorder(const QString& prefix, int* number);
    // Appends a request head to https.log.
    void LogHttpHead(const QByteArray& head);
    // Appends "<connection> <event> <text>" and LF to rem.log.
    void LogRem(const QString& connection, const char* event, const QByteArray& text);

    // One line of the control channel (standard input), without its line end:
    // "close" closes every open dispatch and notification connection, "silent"
    // makes them all silent. Logs one line either way.
    void Command(const QByteArray& line);

private:
    void AcceptDispatch();
    void AcceptNs();
    void AcceptHttps();

    Options options_;
    AccountBook* accounts_;
    QTcpServer* dispatch_ = nullptr;
    QTcpServer* ns_ = nullptr;
    QTcpServer* https_ = nullptr;
    QHash<QString, int> counters_;
    QList<QPointer<LineSession>> lines_;  // dispatch and notification connections
    std::unique_ptr<QFile> httpLog_;
    std::unique_ptr<QFile> remLog_;
};

}  // namespace localservice
