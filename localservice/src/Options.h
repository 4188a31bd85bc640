// SPDX-FileCopyrightText: 2026 Brisvane developers
// SPDX-License-Identifier: MIT

// The command line of the local service.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>

namespace localservice {

// Moments in a session at which a challenge or a failure can be injected.
enum class Moment {
    DsVer, DsCvr, DsUsr,             // dispatch server, instead of the reply
    NsVer, NsCvr, NsUsrI, NsUsrS,    // notification server, instead of the reply
    UsrOk,                           // right after USR OK (challenges and injections only)
    Syn,                             // the SYN reply
    Lst,                             // after the k-th LST line
    Chg,                             // the CHG reply
    ChgDelay,                        // k milliseconds after the CHG reply
    Rem,                             // the first REM of a connection (failures only)
};

struct Trigger {
    Moment at = Moment::Syn;
    int k = 0;
};

// Silent: nothing more is ever sent; the connection stays open and recorded.
enum class FailReply { Error911, Error540, OutOth, OutSsd, Close, Silent };

struct FailPlan {
    Trigger when;
    FailReply reply = FailReply::Close;
};

// Bytes sent right after the normal reply of a moment.
struct Injection {
    Trigger when;
    QByteArray bytes;
};

enum class PassportMode { Ok, Redirect, Redirect2, RedirectHttp, Fail, Hang, EmptyTicket, NoTicket };
enum class NexusForm { Classic, Revival };
// When the notification server sends its second USR TWN S challenge, if at all.
enum class TwnTwice { No, AtOnce, AtLogin };

struct Options {
    QStringList accountFiles;
    QStringList synthetic;
    quint16 dispatchPort = 0;
    quint16 nsPort = 0;
    quint16 httpsPort = 0;
    QString certDir;
    QString certName = QStringLiteral("good");
    bool httpsPlain = false;
    QString recordDir;
    int split = 0;  // 0: whole writes
    QList<Trigger> challenges;
    QByteArray challengeText;  // empty: 20 random digits per challenge
    QList<FailPlan> fails;
    PassportMode passport = PassportMode::Ok;
    NexusForm nexusForm = NexusForm::Classic;
    qint64 longLine = -1;  // < 0: none
    QList<Injection> injections;
    QMap<int, QByteArray> lstRaw;     // 1-based LST line -> its replacement, without CR LF
    QStringList extraContacts;        // "account:bits:address", applied once accounts are loaded
    // Raw replacements; unset: the normal text.
    std::optional<QByteArray> ticket;
    std::optional<QByteArray> daLogin;
    std::optional<QByteArray> location;
    std::optional<QByteArray> twnChallenge;

    // REM: addresses answered with an error code (lower-case address -> code).
    QHash<QByteArray, QByteArray> remRefuse;
    int remDelay = 0;         // ms between a REM and its answer
    bool remSilent = false;   // REMs are never answered
    int passportHold = 0;     // ms the login server holds each answer
    TwnTwice twnTwice = TwnTwice::No;
    std::optional<QByteArray> synCount;  // replaces the LST count of a full SYN reply
};

// Parses arguments (without the program name). False with a message on error;
// `helpText` is set and true returned when --help was asked.
bool ParseOptions(const QStringList& arguments, Options* out, QString* error, QString* helpText);

// "usr-ok", "syn", "lst:K", "chg", "chg+MS" for challenges.
bool ParseChallengeMoment(const QString& text, Trigger* out);
// "ds-ver" ... "rem", "lst:K", "chg+MS" for failures.
bool ParseFailMoment(const QString& text, Trigger* out);
// The failure moments and "usr-ok", for injections.
bool ParseInjectMoment(const QString& text, Trigger* out);

}  // namespace localservice
