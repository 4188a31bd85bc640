// SPDX-FileCopyrightText: 2026 Brisvane developers
// SPDX-License-Identifier: MIT

#include "passport/mdlSSL.h"

#include "passport/URLEncode.h"
#include "platform/Secret.h"
#include "session/Endings.h"
#include "session/Wire.h"
#include "session/mdlProtocol.h"

#include <utility>

namespace {

bool StartsWithHttps(const QByteArray& address)
{
    return address.left(8).toLower() == "https://";
}

mdlSSL::Result Failed() { return {{}, endings::PassportFailed()}; }

using platform::Wipe;

}  // namespace

mdlSSL::mdlSSL(platform::HttpClient& http, mdlProtocol& protocol, std::function<void(const QString&)> status,
               QString nexusHost, int serverWaitSeconds)
    : http_(http), protocol_(protocol), status_(std::move(status)), nexusHost_(std::move(nexusHost)),
      serverWaitSeconds_(serverWaitSeconds)
{
}

mdlSSL::~mdlSSL()
{
    Forget();
    // Its answer would come to a module that is gone.
    if (fetch_)
        http_.Reset();
}

void mdlSSL::SetCredentials(const QString& email, const QString& password)
{
    Forget();
    email_ = email;
    // A copy of its own, so that overwriting it reaches no one else's text.
    password_ = QString(password.constData(), password.size());
}

void mdlSSL::Forget()
{
    Wipe(password_);
    if (fetch_)
        Wipe(fetch_->authorization);
}

void mdlSSL::AnswerChallengeLine(const QByteArray& challenge)
{
    // A second challenge while the first is being answered would send the
    // password again and mix the two fetches' requests.
    if (fetch_ || protocol_.Ending())
        return;
    // Once the request is built the password is gone: a server that asks
    // again is told nothing, and the session ends saying why rather than
    // waiting for a silence that would blame the server.
    if (password_.isEmpty()) {
        protocol_.EndSession(endings::PassportAskedAgain());
        return;
    }
    status_(QStringLiteral("SSL Authentication Started"));
    // The server waits for our ticket meanwhile: its silence is not counted.
    protocol_.HoldSilenceWatch(true);
    // Text from the servers goes into headers, URLs and a command line: a
    // control byte in it could end any of them early and smuggle in more.
    if (HasControlByte(challenge)) {
        Finish(Failed());
        return;
    }
    fetch_ = std::make_unique<Fetch>();
    fetch_->deadline.Start();
    fetch_->authorization = AuthorizationValue(challenge, email_, password_);
    // The request is built: the password is not needed any more.
    Wipe(password_);
    http_.Reset();
    Request(Stage::Nexus, "https://" + nexusHost_.toUtf8() + "/rdr/pprdr.asp");
}

QByteArray mdlSSL::AuthorizationValue(const QByteArray& challenge, const QString& email,
                                      const QString& password)
{
    QByteArray plain = password.toUtf8();
    QByteArray escaped = URLEncode(plain);
    Wipe(plain);
    static constexpr char kOrg[] = "Passport1.4 OrgVerb=GET,OrgURL=";
    static constexpr char kSignIn[] = ",sign-in=";
    static constexpr char kPwd[] = ",pwd=";
    const QByteArray signIn = URLEncode(email.toUtf8());
    // One buffer of the exact size, filled in place: a value that grew would
    // leave its shorter copies behind in the memory it gave back.
    QByteArray value;
    value.reserve(qsizetype(sizeof kOrg - 1 + sizeof kSiteAddress - 1 + sizeof kSignIn - 1) + signIn.size() +
                  qsizetype(sizeof kPwd - 1) + escaped.size() + 1 + challenge.size());
    value.append(kOrg).append(kSiteAddress).append(kSignIn).append(signIn).append(kPwd).append(escaped);
    value.append(',').append(challenge);
    Wipe(escaped);
    return value;
}

void mdlSSL::Request(Stage stage, const QByteArray& url)
{
    fetch_->stage = stage;
    http_.Open("GET", url);
    fetch_->posted.Post([this] { SendRequest(); });
}

void mdlSSL::SendRequest()
{
    if (protocol_.Ending()) {
        Finish({});
        return;
    }
    // The nexus learns nothing; the login server and its redirect learn who signs in.
    if (fetch_->stage != Stage::Nexus)
        http_.SetHeader("Authorization", fetch_->authorization);
    // The fetch's own watch ends it; the client's limit is only a backstop
    // beyond that, for a client whose answer never comes.
    const int backstopMs = (SilenceWatch::kTicksPerWait + 2) * SilenceWatch::TickMs(serverWaitSeconds_);
    http_.Send(backstopMs, [this](bool ok, const QString& error) {
        if (fetch_)
            OnAnswer(ok, error);
    });
}

void mdlSSL::Tick()
{
    if (!fetch_ || !fetch_->deadline.Tick())
        return;
    // The request in the air is given up on: its answer never comes.
    http_.Reset();
    Finish({{}, TimeUp()});
}

void mdlSSL::OnAnswer(bool ok, const QString& error)
{
    // The session ended while the request was out: the answer is dropped.
    if (protocol_.Ending()) {
        Finish({});
        return;
    }
    if (!ok) {
        Finish({{}, endings::PassportUnreachable(error)});
        return;
    }
    const QByteArray headers = http_.ResponseHeaders();
    QByteArray status;
    switch (fetch_->stage) {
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
    Result result;
    if (status == "success")
        result.ticket = GetBetween(headers, "from-PP='", "'", 0);
    // A ticket that spans a header line or holds a control byte would go out
    // as more than one command line.
    if (result.ticket.isEmpty() || HasControlByte(result.ticket))
        result = Failed();
    Finish(std::move(result));
}

void mdlSSL::Finish(Result result)
{
    if (fetch_)
        Wipe(fetch_->authorization);
    fetch_.reset();
    // The client's connections and buffers held the Authorization value and
    // the answer with the ticket: they go with the fetch.
    http_.Reset();
    protocol_.HoldSilenceWatch(false);
    if (result.failure) {
        Wipe(result.ticket);
        protocol_.EndSession(*result.failure);
        return;
    }
    if (result.ticket.isEmpty())
        return;
    QByteArray parameters;
    parameters.reserve(6 + result.ticket.size());
    parameters.append("TWN S ").append(result.ticket);
    Wipe(result.ticket);
    // The line has gone out, or never will: the ticket is of no more use.
    const bool sent = bool(protocol_.SendCommand("USR", parameters));
    Wipe(parameters);
    if (sent)
        status_(QStringLiteral("Sending Password..."));
}

platform::Message mdlSSL::TimeUp() const
{
    return endings::PassportUnreachable(QStringLiteral("It did not answer within %1 seconds.").arg(serverWaitSeconds_));
}

QByteArray mdlSSL::GetBetween(const QByteArray& source, const QByteArray& startMarker,
                              const QByteArray& endMarker, int32_t maxLength)
{
    // The source may hold the ticket: its folded copy is overwritten too.
    QByteArray lower = source.toLower();
    const auto between = [&]() -> QByteArray {
        qsizetype begin = 0;
        if (!startMarker.isEmpty()) {
            const qsizetype at = lower.indexOf(startMarker.toLower());
            if (at < 0)
                return {};
            begin = at + startMarker.size();
        }
        if (endMarker.isEmpty())
            return source.mid(begin);
        const qsizetype end = lower.indexOf(endMarker.toLower(), begin);
        if (end <= begin)
            return {};
        return source.mid(begin, end - begin);
    };
    QByteArray value = between();
    Wipe(lower);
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
    // The rest of the value is the ticket: the status is copied out of it.
    QByteArray value = GetBetween(headers, "da-status=", kCrLf, 0);
    const qsizetype comma = value.indexOf(',');
    QByteArray status = comma >= 0 ? value.left(comma) : value;
    Wipe(value);
    return status;
}
