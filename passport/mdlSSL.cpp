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
    // password again and mix the two fetches' requests.
    if (fetch_ || protocol_.Ending())
        return;
    status_(QStringLiteral("SSL Authentication Started"));
    // The server waits for our ticket meanwhile: its silence is not counted.
    protocol_.HoldSilenceWatch(true);
    // Text from the servers goes into headers, URLs and a command line: a
    // control byte in it could end any of them early and smuggle in more.
    if (HasControlByte(challenge)) {
        Finish(Failed());
        return;
    }
    fetch_ = std::make_shared<Fetch>(
        Fetch{Stage::Nexus, QDeadlineTimer(timeLimitMs_), AuthorizationValue(challenge, email, password)});
    http_.Reset();
    Request(Stage::Nexus, "https://" + nexusHost_.toUtf8() + "/rdr/pprdr.asp");
}

QByteArray mdlSSL::AuthorizationValue(const QByteArray& challenge, const QString& email,
                                      const QString& password)
{
    return QByteArray("Passport1.4 OrgVerb=GET,OrgURL=") + kSiteAddress + ",sign-in=" +
           URLEncode(email.toUtf8()) + ",pwd=" + URLEncode(password.toUtf8()) + ',' + challenge;
}

void mdlSSL::Request(Stage stage, const QByteArray& url)
{
    fetch_->stage = stage;
    http_.Open("GET", url);
    protocol_.Defer([this, weak = std::weak_ptr<Fetch>(fetch_)] {
        if (const std::shared_ptr<Fetch> fetch = weak.lock())
            SendRequest(fetch);
    });
}

void mdlSSL::SendRequest(const std::shared_ptr<Fetch>& fetch)
{
    if (fetch != fetch_)
        return;
    if (protocol_.Ending()) {
        Finish({});
        return;
    }
    // The nexus learns nothing; the login server and its redirect learn who signs in.
    if (fetch->stage != Stage::Nexus)
        http_.SetHeader("Authorization", fetch->authorization);
    const qint64 left = fetch->deadline.remainingTime();
    if (left <= 0) {
        Finish({{}, TimeUp()});
        return;
    }
    http_.Send(int(left), [this, weak = std::weak_ptr<Fetch>(fetch)](bool ok, const QString& error) {
        if (const std::shared_ptr<Fetch> answered = weak.lock())
            OnAnswer(answered, ok, error);
    });
}

void mdlSSL::OnAnswer(const std::shared_ptr<Fetch>& fetch, bool ok, const QString& error)
{
    if (fetch != fetch_)
        return;
    // The session ended while the request was out: the answer is dropped.
    if (protocol_.Ending()) {
        Finish({});
        return;
    }
    if (!ok) {
        Finish({{}, fetch->deadline.hasExpired() ? TimeUp() : endings::PassportUnreachable(error)});
        return;
    }
    const QByteArray headers = http_.ResponseHeaders();
    QByteArray status;
    switch (fetch->stage) {
    case Stage::Nexus: {
        const QByteArray login = LoginUrl(headers);
        if (HasControlByte(login))
            Finish(Failed());
        else
            Request(Stage::Login, login);
        return;
    }
    case Stage::Login:
        status = Status(headers);
        if (status == "redir") {
            const QByteArray location = GetBetween(headers, "Location: ", kCrLf, 0);
            // The password goes with the redirected request: never in the clear.
            if (!StartsWithHttps(location) || HasControlByte(location))
                Finish(Failed());
            else
                Request(Stage::Redirect, location);
            return;
        }
        break;
    case Stage::Redirect:
        // One redirect only: a second one is no success.
        status = Status(headers);
        break;
    }
    const QByteArray ticket = status == "success" ? GetBetween(headers, "from-PP='", "'", 0) : QByteArray();
    // A ticket that spans a header line or holds a control byte would go out
    // as more than one command line.
    if (ticket.isEmpty() || HasControlByte(ticket))
        Finish(Failed());
    else
        Finish({ticket, std::nullopt});
}

void mdlSSL::Finish(const Result& result)
{
    fetch_.reset();
    protocol_.HoldSilenceWatch(false);
    if (result.failure) {
        protocol_.EndSession(*result.failure);
        return;
    }
    if (result.ticket.isEmpty() || !protocol_.SendCommand("USR", "TWN S " + result.ticket))
        return;
    status_(QStringLiteral("Sending Password..."));
}

platform::Message mdlSSL::TimeUp() const
{
    return endings::PassportUnreachable(
        QStringLiteral("It did not answer within %1 seconds.").arg((timeLimitMs_ + 999) / 1000));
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
