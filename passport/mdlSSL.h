// SPDX-FileCopyrightText: 2026 Brisvane developers
// SPDX-License-Identifier: MIT

// Answers the notification server's Passport challenge with a Passport 1.4
// ticket, fetched over HTTPS in two or three requests. A fetch is a wait for
// the Passport servers: each answer, arriving from the event loop, moves it
// on, and the last one sends the ticket or ends the session.
#pragma once

#include "platform/Platform.h"

#include <QByteArray>
#include <QDeadlineTimer>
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

    // nexusHost: host, optionally ":port". timeLimitMs bounds the whole fetch,
    // all its requests together.
    mdlSSL(platform::HttpClient& http, mdlProtocol& protocol, std::function<void(const QString&)> status,
           QString nexusHost, int timeLimitMs);

    // The server's "USR <id> TWN S <challenge>" line: starts fetching the
    // ticket with these credentials; the ticket goes back to the server once
    // the last answer is in. A challenge that arrives while a fetch is under
    // way is ignored: one fetch at a time. Nothing is sent once the session
    // is ending, and an answer that comes after that is dropped.
    void AnswerChallengeLine(const QByteArray& challenge, const QString& email, const QString& password);
    // Whether a fetch is under way: the server waits for our ticket meanwhile.
    bool Fetching() const { return fetch_ != nullptr; }

    // The text between two markers, found without regard to letter case and
    // cut from the source in its own case; empty when a marker is missing or
    // the end marker follows the start marker directly. maxLength > 0 cuts
    // the result to that many characters.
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
        QDeadlineTimer deadline;    // for the whole fetch
        QByteArray authorization;   // the credentials, escaped, and the challenge
    };

    // Opens the stage's request. It goes out from the event loop, after what
    // is pending there: a line handled meanwhile may end the session.
    void Request(Stage stage, const QByteArray& url);
    // The deferred half of Request: the header, then the request goes out.
    void SendRequest(const std::shared_ptr<Fetch>& fetch);
    // The request's outcome moves the fetch on.
    void OnAnswer(const std::shared_ptr<Fetch>& fetch, bool ok, const QString& error);
    // The fetch is over: the ticket goes to the server, or the failure ends
    // the session; neither when the session ended during the fetch.
    void Finish(const Result& result);
    platform::Message TimeUp() const;

    platform::HttpClient& http_;
    mdlProtocol& protocol_;
    std::function<void(const QString&)> status_;
    QString nexusHost_;
    int timeLimitMs_;
    // The fetch under way, if any. Deferred calls and answers hold it weakly:
    // one that belongs to a fetch that is over, or to a module that is gone,
    // finds it expired.
    std::shared_ptr<Fetch> fetch_;
};
