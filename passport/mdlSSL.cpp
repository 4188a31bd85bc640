// SPDX-FileCopyrightText: 2026 Brisvane developers
// SPDX-License-Identifier: MIT

#include "passport/mdlSSL.h"

#include "passport/URLEncode.h"
#include "session/Endings.h"
#include "session/Wire.h"
#include "session/mdlProtocol.h"

#include <utility>

namespace {

constexpr char kCrLf[] = "\r\n";

bool StartsWithHttps(const QByteArray& address)
{
    return address.left(8).toLower() == "https://";
}

mdlSSL::Result Failed() { return {{}, endings::PassportFailed()}; }

}  // namespace

mdlSSL::mdlSSL(platform::HttpClient& http, mdlProtocol& protocol, std::function<void(const QString&)> status,
               QString nexusHost, int timeLimitMs)
    : http_(http), protocol_(protocol), status_(std::move(status)), nexusHost_(std::move(nexusHost)),
      timeLimitMs_(timeLimitMs)
{
}

void mdlSSL::AnswerChallengeLine(const QByteArray& challenge, const QString& email, const QString& password)
{
    // A second challenge while the first is being answered would send the
    // password again and build the first request from the second's state.
    if (fetching_ || protocol_.Ending())
        return;
    fetching_ = true;
    status_(QStringLiteral("SSL Authentication Started"));
    // The server waits for our ticket meanwhile: its silence is not counted.
    protocol_.HoldSilenceWatch(true);
    const Result result = GetPassportTicket(challenge, email, password);
    protocol_.HoldSilenceWatch(false);
    fetching_ = false;
    if (result.failure) {
        protocol_.EndSession(*result.failure);
        return;
    }
    if (result.ticket.isEmpty() || !protocol_.SendCommand("USR", "TWN S " + result.ticket))
        return;
    status_(QStringLiteral("Sending Password..."));
}

QByteArray mdlSSL::AuthorizationValue(const QByteArray& challenge, const QString& email,
                                      const QString& password)
{
    return QByteArray("Passport1.4 OrgVerb=GET,OrgURL=") + kSiteAddress + ",sign-in=" +
           URLEncode(email.toUtf8()) + ",pwd=" + URLEncode(password.toUtf8()) + ',' + challenge;
}

mdlSSL::Result mdlSSL::GetPassportTicket(const QByteArray& challenge, const QString& email,
                                         const QString& password)
{
    // Text from the servers goes into headers, URLs and a command line: a
    // control byte in it could end any of them early and smuggle in more.
    if (HasControlByte(challenge))
        return Failed();
    const QByteArray authorization = AuthorizationValue(challenge, email, password);
    const QDeadlineTimer deadline(timeLimitMs_);
    http_.Reset();

    Result result;
    const QByteArray nexus = "https://" + nexusHost_.toUtf8() + "/rdr/pprdr.asp";
    const std::optional<QByteArray> nexusHeaders = HttpRequest("GET", nexus, {}, {}, deadline, &result);
    if (!nexusHeaders)
        return result;
    const QByteArray login = LoginUrl(*nexusHeaders);
    if (HasControlByte(login))
        return Failed();

    std::optional<QByteArray> headers = HttpRequest("GET", login, "Authorization", authorization, deadline, &result);
    if (!headers)
        return result;
    QByteArray status = Status(*headers);
    if (status == "redir") {
        const QByteArray location = GetBetween(*headers, "Location: ", kCrLf, 0);
        // The password goes with the redirected request: never in the clear.
        if (!StartsWithHttps(location) || HasControlByte(location))
            return Failed();
        headers = HttpRequest("GET", location, "Authorization", authorization, deadline, &result);
        if (!headers)
            return result;
        status = Status(*headers);
    }
    const QByteArray ticket = status == "success" ? GetBetween(*headers, "from-PP='", "'", 0) : QByteArray();
    // A ticket that spans a header line or holds a control byte would go out
    // as more than one command line.
    if (ticket.isEmpty() || HasControlByte(ticket))
        return Failed();
    return {ticket, std::nullopt};
}

std::optional<QByteArray> mdlSSL::HttpRequest(const QByteArray& method, const QByteArray& url,
                                              const QByteArray& headerName, const QByteArray& headerValue,
                                              const QDeadlineTimer& deadline, Result* result)
{
    http_.Open(method, url);
    if (protocol_.Ending())
        return std::nullopt;
    if (!headerName.isEmpty() && !headerValue.isEmpty())
        http_.SetHeader(headerName, headerValue);
    const qint64 left = deadline.remainingTime();
    QString error;
    const bool answered = left > 0 && http_.Send(int(left), &error);
    if (protocol_.Ending())
        return std::nullopt;
    if (!answered) {
        if (left <= 0 || deadline.hasExpired())
            error = QStringLiteral("It did not answer within %1 seconds.").arg((timeLimitMs_ + 999) / 1000);
        result->failure = endings::PassportUnreachable(error);
        return std::nullopt;
    }
    return http_.ResponseHeaders();
}

QByteArray mdlSSL::GetBetween(const QByteArray& source, const QByteArray& startMarker,
                              const QByteArray& endMarker, int32_t maxLength)
{
    const QByteArray lower = source.toLower();
    qsizetype begin = 0;
    if (!startMarker.isEmpty()) {
        const qsizetype at = lower.indexOf(startMarker.toLower());
        if (at < 0)
            return {};
        begin = at + startMarker.size();
    }
    QByteArray value;
    if (endMarker.isEmpty()) {
        value = source.mid(begin);
    } else {
        const qsizetype end = lower.indexOf(endMarker.toLower(), begin);
        if (end <= begin)
            return {};
        value = source.mid(begin, end - begin);
    }
    if (maxLength > 0 && !value.isEmpty())
        value.truncate(maxLength);
    return value;
}

QByteArray mdlSSL::LoginUrl(const QByteArray& nexusHeaders)
{
    // The value runs to the next comma or, in the short form that names a
    // full address, to the end of its header line.
    QByteArray value = GetBetween(nexusHeaders, "DALogin=", {}, 0);
    const qsizetype lineEnd = value.indexOf(kCrLf);
    if (lineEnd >= 0)
        value.truncate(lineEnd);
    const qsizetype comma = value.indexOf(',');
    if (comma >= 0)
        value.truncate(comma);
    if (StartsWithHttps(value))
        return value;
    return "https://" + value;
}

QByteArray mdlSSL::Status(const QByteArray& headers)
{
    QByteArray status = GetBetween(headers, "da-status=", kCrLf, 0);
    const qsizetype comma = status.indexOf(',');
    if (comma >= 0)
        status.truncate(comma);
    return status;
}
