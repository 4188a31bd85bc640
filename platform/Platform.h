// SPDX-FileCopyrightText: 2026 Brisvane developers
// SPDX-License-Identifier: MIT

// The seams between the program and the outside world. Everything outside
// platform/ reaches the network, the settings, the process and the message
// boxes through these small interfaces, so a test can put a fake in place of
// any of them.
#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

namespace platform {

// Receives the events of a Socket, one at a time, on the UI thread.
class SocketEvents {
public:
    virtual ~SocketEvents() = default;
    virtual void Sock_Connect() = 0;
    // What arrived, all of it: the bytes travel with the event.
    virtual void Sock_DataArrival(const QByteArray& data) = 0;
    virtual void Sock_Error(int number, const QString& description) = 0;
    // The peer closed or reset an established connection. A close the program
    // asks for itself raises nothing.
    virtual void Sock_Closed() = 0;
};

// A TCP client socket. Connect returns at once; the outcome arrives as
// Sock_Connect or Sock_Error. A connection lost afterwards raises Sock_Closed,
// once the bytes that came before the loss have been handed on.
class Socket {
public:
    virtual ~Socket() = default;
    virtual void SetEvents(SocketEvents* events) = 0;
    virtual void Close() = 0;
    virtual void Connect(const QString& host, const QString& port) = 0;
    virtual bool IsConnected() const = 0;
    // False when the connection did not take all of the bytes: the write
    // failed or took less, and the connection is unusable. That is told by
    // the result alone, never by an event from inside Send; the caller closes.
    virtual bool Send(const QByteArray& bytes) = 0;
    // Before the process ends: hands everything still queued for the peer to
    // the system, waiting at most waitMs, then closes in order, reading and
    // dropping what is still arriving so that the close does not reset the
    // bytes the peer has not read yet. Raises no event.
    virtual void CloseAfterSending(int waitMs) = 0;
};

// One HTTPS request object at a time: Reset makes a fresh one with redirect
// following switched off. Send starts the request and returns at once; done
// runs later, on the calling thread from its event loop, never inside Send:
// ok when the response came, otherwise error says why in the client's words,
// as when none came within timeoutMs. Reset, a new Send and the client's
// destruction abandon a request still in the air: its done never runs. URLs
// and header values travel as bytes, exactly as given.
class HttpClient {
public:
    using Done = std::function<void(bool ok, const QString& error)>;

    virtual ~HttpClient() = default;
    virtual void Reset() = 0;
    virtual void Open(const QByteArray& method, const QByteArray& url) = 0;
    virtual void SetHeader(const QByteArray& name, const QByteArray& value) = 0;
    virtual void Send(int timeoutMs, std::function<void(bool ok, const QString& error)> done) = 0;
    // Every header line of the response, each ended by CR LF: readable while
    // its done runs. The client keeps nothing of a request once its done has
    // returned, nor after Reset.
    virtual QByteArray ResponseHeaders() const = 0;
};

// The per-user settings store.
class SettingsStore {
public:
    virtual ~SettingsStore() = default;
    virtual QString Read(const QString& app, const QString& section, const QString& key,
                         const QString& fallback) = 0;
    // Written through at once: the process may end right after.
    virtual void Write(const QString& app, const QString& section, const QString& key,
                       const QString& value) = 0;
};

class ProcessControl {
public:
    virtual ~ProcessControl() = default;
    virtual QString ExecutableDir() const = 0;       // without a trailing separator, unless a root
    virtual QString ExecutableFileName() const = 0;  // file name only
    virtual bool FileExists(const QString& path) const = 0;
    virtual void StartDetached(const QString& path) = 0;
    // Ends the process at once. The real one never returns; a fake does, and the
    // caller then returns without doing anything more.
    virtual void EndNow() = 0;
};

// The program's names: its windows carry the full one; a message box given
// no title shows the short one, the application's title.
inline constexpr char kWindowCaption[] = "Kelmar's Brisvane";
inline constexpr char kAppTitle[] = "Brisvane";

enum class MsgIcon { None, Question, Information, Error };
enum class MsgButtons { Ok, YesNo };
enum class MsgAnswer { Ok, Yes, No };

struct Message {
    QString text;
    MsgIcon icon = MsgIcon::None;
    MsgButtons buttons = MsgButtons::Ok;
    QString title;  // empty: the application title, kAppTitle
};

// Modal message boxes.
class Ui {
public:
    virtual ~Ui() = default;
    virtual MsgAnswer MessageBox(const Message& message) = 0;
};

// Where the service lives and how long it may stay silent; fixed when the
// program is built.
struct Endpoints {
    QString dispatchHost;
    QString dispatchPort;
    QString nexusHost;  // host, optionally ":port"
    // How long the servers may stay silent while the program waits for them:
    // the sign-in, removals owed an answer, the whole Passport fetch.
    int serverWaitSeconds = 60;
};

struct Platform {
    Socket& sock;
    HttpClient& http;
    SettingsStore& settings;
    ProcessControl& process;
    Ui& ui;
    Endpoints endpoints;
};

}  // namespace platform
