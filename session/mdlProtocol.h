// The notification-server client: command framing with transaction ids,
// line framing of what arrives, and the routing of every server line.
#pragma once

#include "platform/Platform.h"
#include "session/LineFramer.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QTimer>
#include <QVarLengthArray>
#include <cstdint>

class App;

// What the user typed at Log In; the sign-in reads these, never the fields.
struct Credentials {
    QString email;
    QString password;
};

// True when the text holds a byte below 0x20 or the byte 0x7F. Such text from
// the server must never reach the wire: it could end a line or a header early.
bool HasControlByte(QByteArrayView text);

// The fields of a server line: the pieces between single spaces, from 0.
// Every line the server sends has few; they are kept without an allocation.
using Fields = QVarLengthArray<QByteArrayView, 8>;
Fields SplitFields(QByteArrayView line);

class mdlProtocol {
public:
    explicit mdlProtocol(App& app);

    // The counter's current value; the counter then moves on, from
    // 2147483647 back to 0.
    int32_t NextTrID();
    int32_t TrID() const { return trId_; }
    // Where the counter goes on from; a fresh process starts at 0.
    void SetNextTrID(int32_t id) { trId_ = id; }

    // Sends one command line. With parameters: "<command> <id> <parameters>";
    // without: "<command> " and no id. CR LF follows unless noLineEnd.
    // Nothing is sent once the session is ending; a connection that is down
    // ends the session with the Connection Closed message. True when the line
    // went out.
    bool SendCommand(const QByteArray& command, const QByteArray& parameters, bool noLineEnd = false);

    // Routes one received line (without its CR LF) by its first three characters.
    void ProcessLine(const QByteArray& line);

    // Log In: keeps the credentials, starts the connection to the dispatch
    // server and the watch for a silent server.
    void LogIn(const Credentials& credentials);
    const Credentials& User() const { return user_; }

    // The socket's events, as the main window hands them on.
    void OnConnect();
    void OnDataArrival(const QByteArray& data);
    void OnError(int number, const QString& description);
    void OnClosed();

    // The server was heard from (or a Passport fetch returned): the wait for
    // it starts again.
    void Heard() { heard_ = true; }
    // The sign-in is through once the presence change is confirmed: from then
    // on the server may be quiet as long as it likes.
    void StopSilenceWatch() { silenceTimer_.stop(); }
    bool WatchingSilence() const { return silenceTimer_.isActive(); }

    const LineFramer& Framer() const { return framer_; }

private:
    QByteArray Email() const { return user_.email.toUtf8(); }
    void SilenceTimeout();
    void HandOnLines();
    void OnTransfer(const Fields& fields);
    void OnUserAccepted();
    void SignedOutOrFailed(const QString& text, platform::MsgIcon icon, const QString& title);

    App& app_;
    int32_t trId_ = 0;
    LineFramer framer_;
    Credentials user_;
    // The watch ticks kSilenceTicks times a wait. An arrival only raises a
    // flag, which costs nothing beside reading the clock at every one-byte
    // piece; the session ends after a wait's worth of ticks without one, so
    // never before the wait is up and at most one tick after.
    static constexpr int kSilenceTicks = 16;
    QTimer silenceTimer_;
    bool heard_ = false;
    int quietTicks_ = 0;
};
