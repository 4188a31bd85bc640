// SPDX-FileCopyrightText: 2026 Brisvane developers
// SPDX-License-Identifier: MIT

// Answers the notification server's Passport challenge with a Passport 1.4
// ticket, fetched over HTTPS in two or three requests.
#pragma once

#include "platform/Platform.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QString>
#include <cstdint>
#include <functional>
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

    // The server's "USR <id> TWN S <challenge>" line: fetch the ticket with
    // these credentials and send it back. A challenge that arrives while a
    // fetch is under way is ignored: one fetch at a time.
    void AnswerChallengeLine(const QByteArray& challenge, const QString& email, const QString& password);

    // The ticket, or the failure. Nothing is fetched once the session is
    // ending (a line handled during a request may end it): the result is then
    // empty, with no failure.
    Result GetPassportTicket(const QByteArray& challenge, const QString& email, const QString& password);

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
    // The response's header block; nothing when the request failed (*result
    // then holds why, unless the session ended during the request).
    std::optional<QByteArray> HttpRequest(const QByteArray& method, const QByteArray& url,
                                          const QByteArray& headerName, const QByteArray& headerValue,
                                          const QDeadlineTimer& deadline, Result* result);

    platform::HttpClient& http_;
    mdlProtocol& protocol_;
    std::function<void(const QString&)> status_;
    QString nexusHost_;
    int timeLimitMs_;
    bool fetching_ = false;
};
