// SPDX-FileCopyrightText: 2026 Brisvane developers
// SPDX-License-Identifier: MIT

// The notification-server client's core: command framing with transaction
// ids, line framing of what arrives, the routing of every server line and the
// one ending state. It does no I/O of its own: received bytes are handed in,
// commands leave through the sink it is given, and what happened is reported
// through the events it is given.
#pragma once

#include "digest/mdlMD5.h"
#include "platform/CallGuard.h"
#include "platform/Platform.h"
#include "session/LineFramer.h"
#include "session/SilenceWatch.h"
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
    // False when the connection did not take the whole line: it is unusable
    // then, and the line counts as never sent.
    virtual bool Send(const QByteArray& line) = 0;
    // Drops the connection at once; nothing more is read from it.
    virtual void Close() = 0;
};

// What the session reports. Every member may be left empty.
struct SessionEvents {
    // A progress text for the status line.
    std::function<void(const QString& text)> status;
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
    // The session begins to end, with or without a message: reported at
    // once, so that secrets can be dropped before anything else happens.
    std::function<void()> ending;
    // The session is over: show this, then start afresh. Reported once,
    // after the event that ended it has been handled.
    std::function<void(const platform::Message& message)> ended;
};

// What a send did: whether the line went out and, when it carries one, its
// transaction id.
struct Sent {
    bool sent = false;
    int32_t trId = -1;  // -1: the line carries no id of its own
    explicit operator bool() const { return sent; }
};

class mdlProtocol {
public:
    struct Config {
        QString dispatchHost;
        QString dispatchPort;
        int serverWaitSeconds = 60;
    };

    mdlProtocol(CommandSink& sink, SessionEvents events, Config config);
    // For an owner that makes the handlers of its events after the session.
    void SetEvents(SessionEvents events) { events_ = std::move(events); }

    // The counter's current value; the counter then moves on, from
    // 2147483647 back to 0.
    int32_t NextTrID();
    int32_t TrID() const { return trId_; }
    // Where the counter goes on from; a fresh process starts at 0.
    void SetNextTrID(int32_t id) { trId_ = id; }

    // Sends one command line. With parameters: "<command> <id> <parameters>";
    // without: "<command> " and no id. CR LF follows unless noLineEnd.
    // Nothing is sent once the session is ending; a connection that is down,
    // or does not take the line, ends the session with the Connection Closed
    // message.
    Sent SendCommand(const QByteArray& command, const QByteArray& parameters, bool noLineEnd = false);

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
    void Stop() { BeginEnding(); }
    // Drops the connection and ends with the Connection Closed message.
    void ConnectionLost();
    // Drops the connection and ends with the Timed Out message: the server
    // has been silent for a whole wait.
    void TimedOut();
    // Runs call from the event loop once the current event is over, unless
    // the session is gone by then.
    template <typename Call>
    void Defer(Call&& call)
    {
        deferred_.Post(std::forward<Call>(call));
    }

    // The watch for a silent server: from Log In until the presence change is
    // confirmed. Every arrival that ends a line starts the wait again; while
    // held (a Passport fetch is under way, the server waits for us) silence
    // is not counted.
    void StartSilenceWatch();
    void StopSilenceWatch() { silence_.Stop(); }
    bool WatchingSilence() const { return silence_.Watching(); }
    void HoldSilenceWatch(bool held) { silence_.Hold(held); }
    // One tick of the application's clock.
    void SilenceTick();

    const LineFramer& Framer() const { return framer_; }

private:
    void BeginEnding();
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
    SilenceWatch silence_;
    // Last: the calls posted for this session go before anything they use.
    CallGuard deferred_;
};
