#include "passport/mdlSSL.h"

#include "passport/URLEncode.h"
#include "session/mdlProtocol.h"
#include "shell/App.h"
#include "shell/frmMain.h"
#include "shell/mdlProcess.h"

#include <QLineEdit>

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
    const frmMain& form = app_.Main();
    const QByteArray ticket = GetPassportTicket(challenge, form.txtEmail->text(), form.txtPassword->text());
    if (ticket.isEmpty())
        return;
    app_.Protocol().SendCommand("USR", "TWN S " + ticket);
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
    const QString authorization = QString::fromUtf8(AuthorizationValue(challenge, email, password));
    InitHttp();

    const QString nexus = QStringLiteral("https://") + app_.P().endpoints.nexusHost + QStringLiteral("/rdr/pprdr.asp");
    const std::optional<QByteArray> nexusHeaders = HttpRequest(QStringLiteral("GET"), nexus, {}, {});
    if (!nexusHeaders)
        return {};

    std::optional<QByteArray> headers = HttpRequest(QStringLiteral("GET"), LoginUrl(*nexusHeaders),
                                                    QStringLiteral("Authorization"), authorization);
    if (!headers)
        return {};
    QByteArray status = Status(*headers);
    if (status == "redir") {
        const QByteArray location = GetBetween(*headers, "Location: ", kCrLf, 0);
        // The password goes with the redirected request: never in the clear.
        if (!StartsWithHttps(location)) {
            Failed();
            return {};
        }
        headers = HttpRequest(QStringLiteral("GET"), QString::fromUtf8(location),
                              QStringLiteral("Authorization"), authorization);
        if (!headers)
            return {};
        status = Status(*headers);
    }
    if (status != "success") {
        Failed();
        return {};
    }
    return GetBetween(*headers, "from-PP='", "'", 0);
}

void mdlSSL::InitHttp() { app_.P().http.Reset(); }

std::optional<QByteArray> mdlSSL::HttpRequest(const QString& method, const QString& url,
                                              const QString& headerName, const QString& headerValue)
{
    platform::HttpClient& http = app_.P().http;
    http.Open(method, url);
    app_.Yield();
    // A line handled during the yield may have ended the session.
    if (app_.Process().Ended())
        return std::nullopt;
    if (!headerName.isEmpty() && !headerValue.isEmpty())
        http.SetHeader(headerName, headerValue);
    QString error;
    if (!http.Send(&error)) {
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

QString mdlSSL::LoginUrl(const QByteArray& nexusHeaders)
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
        return QString::fromUtf8(value);
    return QStringLiteral("https://") + QString::fromUtf8(value);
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
    app_.MessageBox(QStringLiteral("There was a problem signing you in. The server returned an \"Authentication failed\" error code.\r\n"
                                   "Perhaps you entered the wrong password for that account, or the .Net service is under maintenance."),
                    MsgIcon::Information, MsgButtons::Ok, QStringLiteral("Authentication failed"));
    app_.Process().RestartApp();
}

void mdlSSL::Unreachable(const QString& reason)
{
    if (app_.Process().Ended())
        return;
    app_.MessageBox(QStringLiteral("The Passport sign-in service could not be reached.\r\n") + reason,
                    MsgIcon::Error, MsgButtons::Ok, QStringLiteral("Passport Unreachable"));
    app_.Process().RestartApp();
}
