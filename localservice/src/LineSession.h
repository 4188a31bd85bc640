// SPDX-FileCopyrightText: 2026 Brisvane developers
// SPDX-License-Identifier: MIT

// One connection to the dispatch server or to the notification server.
#pragma once

#include "Options.h"
#include "Wire.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <deque>
#include <optional>

class QTcpSocket;

namespace localservice {

class Service;
struct Account;

class LineSession : public QObject {
    Q_OBJECT
public:
    enum class Role { Dispatch, Notification };

    LineSession(Service* service, Role role, QTcpSocket* socket);

    // The control channel's commands. False when there was nothing to do:
    // already closing, or (GoSilent) already silent.
    bool CloseNow();
    bool GoSilent();
    // --twn-twice at-login: a login request for `address` arrived; a session
    // that sent that address its first challenge and nothing since sends the
    // second now.
    void SecondChallenge(const QByteArray& address);

private:
    enum class Stage { Fresh, Versioned, Challenged, SignedIn };

    void OnReadyRead();
    void HandleLine(const QByteArray& line);
    void HandleQryPayload(const QByteArray& payload);

    void OnVer(const QList<QByteArray>& f);
    void OnCvr(const QList<QByteArray>& f);
    void OnUsr(const QList<QByteArray>& f, bool trailingSpace);
    void OnSyn(const QList<QByteArray>& f);
    void OnChg(const QList<QByteArray>& f);
    void OnRem(const QList<QByteArray>& f);
    void OnQry(const QList<QByteArray>& f);
    // A new "USR <id> TWN S <challenge>" line; the login server will accept the challenge.
    QByteArray ChallengeLine(bool second);
    // Sends the answer to a REM (one line, then `extra`), now, later or never
    // as the --rem-* switches say, and notes it in rem.log.
    void AnswerRem(const QByteArray& answer, const QByteArray& extra);

    // The failure planned for a moment, once per connection.
    std::optional<FailReply> PlannedFailure(Moment at, int k);
    // Sends `before` and the failure reply, closing unless it is a 911.
    void SendFailure(FailReply reply, const QByteArray& id, QByteArray before);
    // Sends the reply planned for a moment instead of the normal one, if any.
    bool FailAt(Moment at, const QByteArray& id);
    int ChallengesAt(Moment at, int k = 0) const;
    // The bytes of every --inject for a moment not yet used on this connection.
    QByteArray Injected(Moment at, int k = 0);
    // What is planned for `ms` milliseconds after a CHG reply.
    void AfterChg(int ms, const QByteArray& id);
    // `count` CHL lines; their digits join the outstanding challenges.
    QByteArray NewChallengeLines(int count);
    void Reject(const QByteArray& code, const QByteArray& id, const QByteArray& line, const char* why);
    // Logs the mistake and returns the error line, for replies with more after it.
    QByteArray RejectText(const QByteArray& code, const QByteArray& id, const QByteArray& line, const char* why);
    void Send(const QByteArray& bytes);
    void Close();
    QString Name() const;

    Service* service_;
    Role role_;
    QTcpSocket* socket_;
    Recorder recorder_;
    int number_ = 0;
    Outbox* out_;

    QByteArray buffer_;
    qsizetype consumed_ = 0;      // bytes of buffer_ already handled
    qint64 payloadWanted_ = -1;   // >= 0: a QRY payload of that length comes next
    QList<QByteArray> pendingQry_;

    Stage stage_ = Stage::Fresh;
    bool cvrSeen_ = false;
    bool mute_ = false;            // silent or after --long-line: record, never send
    QByteArray address_;           // from USR TWN I
    QByteArray usrId_;             // its transaction id
    bool secondDue_ = false;       // --twn-twice at-login: the second challenge is still to come
    Account* account_ = nullptr;   // once signed in
    std::deque<QByteArray> challenges_;  // sent, not yet answered
    QList<int> fired_;             // planned failures already used on this connection
    QList<int> injected_;          // injections already used on this connection
};

}  // namespace localservice
