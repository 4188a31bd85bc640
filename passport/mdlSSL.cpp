#include "passport/mdlSSL.h"

#include "passport/URLEncode.h"
#include "session/mdlProtocol.h"
#include "shell/App.h"
#include "shell/frmMain.h"
#include "shell/mdlProcess.h"


using platform::MsgButtons;
using platform::MsgIcon;

namespace {

constexpr char kCrLf[] = "\r\n";

bool StartsWithHttps(const QByteArray& address)
{
    return address.left(8).toLower() == "https://";
}

}  // namespace

mdlSSL::mdlSSL(App& app) : app_(app) {}

void mdlSSL::AnswerChallengeLine(const QByteArray& challenge)
{
    app_.Process().SetStatus(QStringLiteral("SSL Authentication Started"));
    const Credentials& user = app_.Protocol().User();
    const QByteArray ticket = GetPassportTicket(challenge, user.email, user.password);
    if (ticket.isEmpty())
        return;
    if (!app_.Protocol().SendCommand("USR", "TWN S " + ticket))
        return;
    app_.Process().SetStatus(QStringLiteral("Sending Password..."));
}

QByteArray mdlSSL::AuthorizationValue(const QByteArray& challenge, const QString& email,
                                      const QString& password)
{
    return QByteArray("Passport1.4 OrgVerb=GET,OrgURL=") + kSiteAddress + ",sign-in=" +
           URLEncode(email.toUtf8()) + ",pwd=" + URLEncode(password.toUtf8()) + ',' + challenge;
}

QByteArray mdlSSL::GetPassportTicket(const QByteArray& challenge, const QString& email,
                                     const QString& password)
{
    // Text from the servers goes into headers, URLs and a command line: a
    // control byte in it could end any of them early and smuggle in more.
    if (HasControlByte(challenge)) {
        Failed();
        return {};
    }
    const QByteArray authorization = AuthorizationValue(challenge, email, password);
    InitHttp();

    const QByteArray nexus = "https://" + app_.P().endpoints.nexusHost.toUtf8() + "/rdr/pprdr.asp";
    const std::optional<QByteArray> nexusHeaders = HttpRequest("GET", nexus, {}, {});
    if (!nexusHeaders)
        return {};
    const QByteArray login = LoginUrl(*nexusHeaders);
    if (HasControlByte(login)) {
        Failed();
        return {};
    }

    std::optional<QByteArray> headers = HttpRequest("GET", login, "Authorization", authorization);
    if (!headers)
        return {};
    QByteArray status = Status(*headers);
    if (status == "redir") {
        const QByteArray location = GetBetween(*headers, "Location: ", kCrLf, 0);
        // The password goes with the redirected request: never in the clear.
        if (!StartsWithHttps(location) || HasControlByte(location)) {
            Failed();
            return {};
        }
        headers = HttpRequest("GET", location, "Authorization", authorization);
        if (!headers)
            return {};
        status = Status(*headers);
    }
    const QByteArray ticket = status == "success" ? GetBetween(*headers, "from-PP='", "'", 0) : QByteArray();
    // A ticket that spans a header line or holds a control byte would go out
    // as more than one command line.
    if (ticket.isEmpty() || HasControlByte(ticket)) {
        Failed();
        return {};
    }
    return ticket;
}

void mdlSSL::InitHttp() { app_.P().http.Reset(); }

std::optional<QByteArray> mdlSSL::HttpRequest(const QByteArray& method, const QByteArray& url,
                                              const QByteArray& headerName, const QByteArray& headerValue)
{
    platform::HttpClient& http = app_.P().http;
    http.Open(method, url);
    // A line handled during the yield may have ended the session.
    if (!app_.Yield())
        return std::nullopt;
    if (!headerName.isEmpty() && !headerValue.isEmpty())
        http.SetHeader(headerName, headerValue);
    QString error;
    const bool answered = http.Send(app_.P().endpoints.serverWaitSeconds * 1000, &error);
    // The wait for the notification server starts again after the blocking request.
    app_.Protocol().Heard();
    if (!answered) {
        Unreachable(error);
        return std::nullopt;
    }
    return http.ResponseHeaders();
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

void mdlSSL::Failed()
{
    app_.Process().EndSession({QStringLiteral("There was a problem signing you in. The server returned an \"Authentication failed\" error code.\r\n"
                                              "Perhaps you entered the wrong password for that account, or the .Net service is under maintenance."),
                               MsgIcon::Information, MsgButtons::Ok, QStringLiteral("Authentication failed")});
}

void mdlSSL::Unreachable(const QString& reason)
{
    app_.Process().EndSession({QStringLiteral("The Passport sign-in service could not be reached.\r\n") + reason,
                               MsgIcon::Error, MsgButtons::Ok, QStringLiteral("Passport Unreachable")});
}
