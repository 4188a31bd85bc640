// SPDX-FileCopyrightText: 2026 Brisvane developers
// SPDX-License-Identifier: MIT

// Answers the notification server's Passport challenge with a Passport 1.4
// ticket, fetched over HTTPS in two or three requests. A fetch is a wait for
// the Passport servers: each answer, arriving from the event loop, moves it
// on, and the last one sends the ticket or ends the session.
#pragma once

#include "platform/CallGuard.h"
#include "platform/Platform.h"
#include "session/SilenceWatch.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class mdlProtocol;

class mdlSSL {
public:
    // The messaging site inside the Authorization value, already escaped.
    static constexpr char kSiteAddress[] = "http%3A%2F%2Fmessenger%2Emsn%2Ecom";

    // The ticket, or why there is none: the message that ends the session.
    struct Result {
        QByteArray ticket;
        std::optional<platform::Message> failure;
    };

    // nexusHost: host, optionally ":port". The whole fetch, all its requests
    // together, may take a wait of serverWaitSeconds.
    mdlSSL(platform::HttpClient& http, mdlProtocol& protocol, std::function<void(const QString&)> status,
           QString nexusHost, int serverWaitSeconds);
    // A request still in the air is abandoned.
    ~mdlSSL();
    mdlSSL(const mdlSSL&) = delete;
    mdlSSL& operator=(const mdlSSL&) = delete;

    // Log In: the credentials the challenge will be answered with. The
    // password is kept only until the ticket request has been built.
    void SetCredentials(const QString& email, const QString& password);
    // The session is ending: every copy of the password this module holds is
    // overwritten and dropped.
    void Forget();

    // The server's "USR <id> TWN S <challenge>" line: starts fetching the
    // ticket; the ticket goes back to the server once the last answer is in.
    // A challenge that arrives while a fetch is under way is ignored; one
    // after the password has been dropped ends the session: one fetch a
    // session. Nothing is sent once the session is ending, and an
    // answer that comes after that is dropped.
    void AnswerChallengeLine(const QByteArray& challenge);
    // Whether the password, or a request that carries it, is still held.
    bool HoldsPassword() const { return !password_.isEmpty(); }
    bool HoldsSecrets() const { return HoldsPassword() || (fetch_ && !fetch_->authorization.isEmpty()); }
    // Whether a fetch is under way: the server waits for our ticket meanwhile.
    bool Fetching() const { return fetch_ != nullptr; }
    // One tick of the application's clock: a fetch that has taken a whole
    // wait is over.
    void Tick();

    // The text between two markers, found without regard to letter case and
    // cut from the source in its own case; empty when a marker is missing or
    // the end marker follows the start marker directly. maxLength > 0 cuts
    // the result to that many characters: kept because it is part of this
    // general text procedure's contract, though the ticket fetch passes 0.
    static QByteArray GetBetween(const QByteArray& source, const QByteArray& startMarker,
                                 const QByteArray& endMarker, int32_t maxLength);

    static QByteArray AuthorizationValue(const QByteArray& challenge, const QString& email,
                                         const QString& password);
    // The login server's address from the nexus answer, ready to request.
    static QByteArray LoginUrl(const QByteArray& nexusHeaders);
    // The status of a login answer: the da-status value up to its first comma.
    static QByteArray Status(const QByteArray& headers);

private:
    // The request whose answer the fetch waits for.
    enum class Stage { Nexus, Login, Redirect };
    struct Fetch {
        Stage stage = Stage::Nexus;
        Deadline deadline;          // for the whole fetch
        QByteArray authorization;   // the credentials, escaped, and the challenge
        CallGuard posted;           // the fetch's deferred requests go with it
    };

    // Opens the stage's request. It goes out from the event loop, after what
    // is pending there: a line handled meanwhile may end the session.
    void Request(Stage stage, const QByteArray& url);
    // The deferred half of Request: the header, then the request goes out.
    void SendRequest();
    // The request's outcome moves the fetch on.
    void OnAnswer(bool ok, const QString& error);
    // The fetch is over: the client's connections and buffers go with it.
    // The ticket goes to the server, and is overwritten once its line has
    // gone, or the failure ends the session; neither when the session ended
    // during the fetch.
    void Finish(Result result);
    platform::Message TimeUp() const;

    platform::HttpClient& http_;
    mdlProtocol& protocol_;
    std::function<void(const QString&)> status_;
    QString nexusHost_;
    int serverWaitSeconds_;
    QString email_;
    QString password_;
    // The fetch under way, if any.
    std::unique_ptr<Fetch> fetch_;
};
