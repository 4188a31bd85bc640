// SPDX-FileCopyrightText: 2026 Brisvane developers
// SPDX-License-Identifier: MIT

// The notification-server client's core: command framing with transaction
// ids, line framing of what arrives, the routing of every server line and the
// one ending state. It does no I/O of its own: received bytes are handed in,
// commands leave through the sink it is given, and what happened is reported
// through the events it is given.
#pragma once

#include "digest/mdlMD5.h"
#include "platform/Platform.h"
#include "session/LineFramer.h"
#include "session/Wire.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>

// Where commands go: the connection to the current server.
class CommandSink {
public:
    virtual ~CommandSink() = default;
    virtual bool Connected() const = 0;
    virtual void Send(const QByteArray& line) = 0;
    // Drops the connection at once; nothing more is read from it.
    virtual void Close() = 0;
};

// What the session reports. Every member may be left empty.
struct SessionEvents {
    // A progress text for the status line.
    std::function<void(const QString& text)> status;
    // Runs a call later, from the event loop, once the event being handled
    // is over; never at once.
    std::function<void(std::function<void()> call)> defer;
    // Hands control to the event loop once; lines may be handled inside.
    std::function<void()> yield;
    // Connect to this server: the dispatch server at Log In, then the
    // notification server named by a transfer. Any current connection goes first.
    std::function<void(const QString& host, const QString& port)> connect;
    // The notification server's Passport challenge (USR ... TWN S).
    std::function<void(const QByteArray& challenge)> passportChallenge;
    // The list download: the announcement (SYN), then one record per LST line.
    std::function<void(const Fields& fields)> listsAnnounced;
    std::function<void(const Fields& fields)> listRecord;
    // The server's CHG line.
    std::function<void()> presenceConfirmed;
    // A REM line (made) or a three-digit error (refused) naming this
    // transaction id; 540 and 911 end the session instead.
    std::function<void(int32_t trId, bool refused)> commandAnswered;
    // The session is over: show this, then start afresh. Reported once.
    std::function<void(const platform::Message& message)> ended;
};

class mdlProtocol {
public:
    // Ticks of the silence watch per wait: the session ends after a wait's
    // worth of ticks with no arrival, so never before the wait is up and at
    // most one tick after.
    static constexpr int kSilenceTicks = 16;

    struct Config {
        QString dispatchHost;
        QString dispatchPort;
        int serverWaitSeconds = 60;
    };

    mdlProtocol(CommandSink& sink, SessionEvents events, Config config);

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

    // Log In: keeps the address for the sign-in lines, starts the silence
    // watch and connects to the dispatch server.
    void LogIn(const QString& email);
    const QByteArray& Email() const { return email_; }

    // The connection's events.
    void OnConnect();
    void OnDataArrival(const QByteArray& data);
    void OnError(int number, const QString& description);
    void OnClosed();

    // The ending state. Once ending, arriving bytes are dropped and nothing is
    // sent. EndSession reports its message once; Stop ends without one (the
    // program is restarting or closing).
    bool Ending() const { return ending_; }
    void EndSession(const platform::Message& message);
    void Stop() { ending_ = true; }
    // Drops the connection and ends with the Connection Closed message.
    void ConnectionLost();
    // Runs call from the event loop once the current event is over; at
    // once when no event loop is wired (a bare session in a test).
    void Defer(std::function<void()> call);
    // Hands control to the event loop once. False when the session ended
    // meanwhile: the caller then stops at once.
    [[nodiscard]] bool Yield();

    // The watch for a silent server: from Log In until the presence change is
    // confirmed, and again while answers are owed. Every arrival starts the
    // wait again; while held (a Passport fetch is under way, the server waits
    // for us) silence is not counted.
    void StartSilenceWatch();
    void StopSilenceWatch() { watching_ = false; }
    bool WatchingSilence() const { return watching_; }
    void HoldSilenceWatch(bool held);
    void Heard() { heard_ = true; }
    // Called kSilenceTicks times a wait by the owner's timer.
    void SilenceTick();
    int SilenceTickMs() const;

    const LineFramer& Framer() const { return framer_; }

private:
    void Report(const std::function<void(const Fields&)>& event, const QByteArray& line);
    void Status(const QString& text);
    void HandOnLines();
    void OnTransfer(const Fields& fields);
    void OnUserAccepted();
    void OnAnswer(const QByteArray& line, bool refused);

    CommandSink& sink_;
    SessionEvents events_;
    Config config_;
    mdlMD5 md5_;
    int32_t trId_ = 0;
    LineFramer framer_;
    QByteArray email_;
    bool ending_ = false;
    bool watching_ = false;
    bool held_ = false;
    bool heard_ = false;
    int quietTicks_ = 0;
};
