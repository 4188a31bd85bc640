// SPDX-FileCopyrightText: 2026 Brisvane developers
// SPDX-License-Identifier: MIT

#include "HttpSession.h"

#include "Accounts.h"
#include "Service.h"

#include <QRandomGenerator>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>

namespace localservice {

namespace {

// A request head far beyond any real one means the client is broken.
constexpr qsizetype kMaxHead = 64 * 1024;

// A login Authorization value must start with exactly this prefix. ParseLoginAuthorization reads
// only what follows it.
const QByteArray kLoginPrefix =
    "Passport1.4 OrgVerb=GET,OrgURL=http%3A%2F%2Fmessenger%2Emsn%2Ecom,sign-in=";

// This header goes with every 401, so a refused login carries an authenticate header rather than a
// bare status.
const QByteArray kFailedHeader =
    "WWW-Authenticate: Passport1.4 da-status=failed,srealm=Passport.NET,ts=-3,prompt,"
    "cburl=http://www.passport.com/images/logo.gif,cbtxt=.NET%20Messenger%20Service";

// This supplies the status line's reason phrase. Any status not listed gets "Error".
QByteArray Reason(int status)
{
    switch (status) {
    case 200: return "OK";
    case 302: return "Found";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    default: return "Error";
    }
}

// Only upper-case hex counts here, so "%2f" is refused where "%2F" passes. The login parser relies
// on this strictness.
int UpperHex(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Ticket halves in the style of the real ones: letters, digits, '!', '*', ending "$$".
QByteArray TicketPart(int length)
{
    // sizeof kChars - 1 leaves out the terminating NUL, so each of the 64 listed characters is
    // drawn with equal chance.
    static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789!*";
    QByteArray part(length, 'x');
    for (char& c : part)
        c = kChars[QRandomGenerator::global()->bounded(int(sizeof kChars - 1))];
    // Because "$$" is appended, a part is length + 2 bytes long: TicketPart(86) gives 88.
    return part + "$$";
}

// Header values lose only the spaces and tabs around them, so any other byte
// (a control byte in a challenge, say) reaches the comparison as sent.
QByteArray TrimSpaces(const QByteArray& value)
{
    qsizetype begin = 0;
    qsizetype end = value.size();
    // Only space and tab are trimmed, at both ends. A value that is all blanks becomes empty.
    while (begin < end && (value[begin] == ' ' || value[begin] == '\t'))
        ++begin;
    while (end > begin && (value[end - 1] == ' ' || value[end - 1] == '\t'))
        --end;
    return value.mid(begin, end - begin);
}

}  // namespace

bool DecodeEveryByteEscaped(const QByteArray& in, QByteArray* out)
{
    out->clear();
    // Every byte must be a three-byte %XX, so the length must be a multiple of three. "%41%4" (5
    // bytes) fails here before any indexing, and an empty input succeeds with an empty output.
    if (in.size() % 3 != 0)
        return false;
    for (qsizetype i = 0; i < in.size(); i += 3) {
        // i + 1 and i + 2 are in range because the size is a multiple of three, and nothing is
        // appended before all three bytes of a group check out.
        const int hi = UpperHex(in[i + 1]);
        const int lo = UpperHex(in[i + 2]);
        if (in[i] != '%' || hi < 0 || lo < 0)
            return false;
        out->append(char(hi * 16 + lo));
    }
    return true;
}

bool ParseLoginAuthorization(const QByteArray& value, Credentials* out, QString* why)
{
    if (!value.startsWith(kLoginPrefix)) {
        *why = QStringLiteral("does not start with \"%1\"").arg(QString::fromLatin1(kLoginPrefix));
        return false;
    }
    const QByteArray rest = value.mid(kLoginPrefix.size());
    // The sign-in value runs up to the first ",pwd=". Every byte of the address is escaped, so it
    // cannot hold a literal comma.
    const qsizetype pwdAt = rest.indexOf(",pwd=");
    if (pwdAt < 0) {
        *why = QStringLiteral("no ,pwd=");
        return false;
    }
    const QByteArray afterPwd = rest.mid(pwdAt + 5);
    // The password ends at the first comma; the challenge after it has commas of its own.
    const qsizetype comma = afterPwd.indexOf(',');
    if (comma < 0) {
        *why = QStringLiteral("no challenge after the password");
        return false;
    }
    // The address is decoded only once both delimiters are found. A later failure leaves the
    // address already filled in out.
    if (!DecodeEveryByteEscaped(rest.left(pwdAt), &out->address)) {
        *why = QStringLiteral("sign-in is not %XX for every byte with upper-case hex");
        return false;
    }
    if (!DecodeEveryByteEscaped(afterPwd.left(comma), &out->password)) {
        *why = QStringLiteral("pwd is not %XX for every byte with upper-case hex");
        return false;
    }
    // The challenge is kept as sent, commas included, for Login to compare with the ones issued.
    out->challenge = afterPwd.mid(comma + 1);
    if (out->challenge.isEmpty()) {
        *why = QStringLiteral("empty challenge");
        return false;
    }
    return true;
}

HttpSession::HttpSession(Service* service, QTcpSocket* socket, bool answer)
    : QObject(service), service_(service), socket_(socket), answer_(answer)
{
    // Reparenting makes the socket die with the session, and the session in turn is a child of the
    // service until deleteLater.
    socket_->setParent(this);
    socket_->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    // The recorder gets every byte read, whether or not a head ever completes. number_, passed by
    // address, is what Name() shows.
    recorder_ = service_->NewRecorder(QStringLiteral("https"), &number_);
    out_ = new Outbox(socket_, service_->Settings().split, this);
    connect(socket_, &QTcpSocket::readyRead, this, &HttpSession::OnReadyRead);
    connect(socket_, &QTcpSocket::disconnected, this, [this] {
        if (!headDone_ && !buffer_.isEmpty()) {
            // Keep the log's entries apart even when a head never ended.
            service_->LogHttpHead(buffer_ + "\r\n\r\n");
            Log(Name() + QStringLiteral(": closed in the middle of a request"));
        }
        // The session deletes itself on disconnect, whatever state its request was in.
        deleteLater();
    });
    if (!answer_)
        Log(Name() + QStringLiteral(": bytes that are not TLS on the TLS port; recorded, no answer"));
    // Bytes may already be waiting, for example the byte TlsServer peeked at, and readyRead would
    // not fire again for them.
    if (socket_->bytesAvailable() > 0)
        OnReadyRead();
}

QString HttpSession::Name() const
{
    return QStringLiteral("https-%1").arg(number_);
}

void HttpSession::OnReadyRead()
{
    const QByteArray data = socket_->readAll();
    // Recording comes before the headDone_ check, so bytes arriving after the head or after a
    // refusal are still recorded but never parsed.
    recorder_.Write(data);
    if (headDone_)
        return;
    buffer_.append(data);
    // A first byte of 0x16 is a TLS handshake record, which a plain socket cannot parse, so the
    // session closes without answering.
    if (answer_ && buffer_.startsWith('\x16') && !qobject_cast<QSslSocket*>(socket_)) {
        headDone_ = true;
        Log(Name() + QStringLiteral(": TLS handshake on the plain HTTP port; closing"));
        out_->Close();
        return;
    }
    // The head ends at the first blank line. Anything after it in the buffer goes on as rest and
    // is refused in HandleHead, since no body is expected.
    const qsizetype end = buffer_.indexOf("\r\n\r\n");
    if (end < 0) {
        // Without an end, the buffer grows until it passes kMaxHead. The session then answers 400
        // once, and headDone_ stops any further parsing.
        if (buffer_.size() > kMaxHead) {
            headDone_ = true;
            service_->LogHttpHead(buffer_ + "\r\n\r\n");
            Log(Name() + QStringLiteral(": request head too long"));
            Respond(400, {});
        }
        return;
    }
    headDone_ = true;
    const QByteArray head = buffer_.left(end + 4);
    service_->LogHttpHead(head);
    // A session made with answer false, for non-TLS bytes on the TLS port, logs the head and
    // closes without a response.
    if (!answer_) {
        out_->Close();
        return;
    }
    HandleHead(head, buffer_.mid(end + 4));
}

void HttpSession::HandleHead(const QByteArray& head, const QByteArray& rest)
{
    auto bad = [&](const QString& why) {
        Log(Name() + QStringLiteral(": 400: ") + why);
        Respond(400, {});
    };
    // chopped(4) removes the final CR LF CR LF, so the last line has no CR left. That is why only
    // the earlier lines must end in CR.
    const QList<QByteArray> lines = head.chopped(4).split('\n');
    QList<QByteArray> clean;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QByteArray text = lines[i];
        // Split on LF, so every line but the last must still end with its CR.
        if (i + 1 < lines.size()) {
            if (!text.endsWith('\r'))
                return bad(QStringLiteral("line ends with LF alone"));
            text.chop(1);
        }
        if (text.contains('\r'))
            return bad(QStringLiteral("stray CR"));
        clean.append(text);
    }
    // clean always has at least one element, because split returns one piece even for empty text.
    // An empty request line then fails the three-part check.
    const QList<QByteArray> request = clean.first().split(' ');
    if (request.size() != 3 || request[1].isEmpty())
        return bad(QStringLiteral("request line is not METHOD TARGET VERSION"));
    const QByteArray& method = request[0];
    const QByteArray& target = request[1];
    const QByteArray& version = request[2];
    if (version != "HTTP/1.1" && version != "HTTP/1.0")
        return bad(QStringLiteral("unknown HTTP version"));

    QByteArray host;
    QByteArray authorization;
    int authorizations = 0;
    int hosts = 0;
    for (qsizetype i = 1; i < clean.size(); ++i) {
        const QByteArray& h = clean[i];
        const qsizetype colon = h.indexOf(':');
        // colon <= 0 rejects a header with no name. A leading space or tab, which would be a
        // folded continuation line, is refused, as is a space before the colon.
        if (colon <= 0 || h.startsWith(' ') || h.startsWith('\t') || h.left(colon).contains(' '))
            return bad(QStringLiteral("malformed header line"));
        // Header names are matched without regard to case, and values keep their case.
        const QByteArray name = h.left(colon).toLower();
        const QByteArray value = TrimSpaces(h.mid(colon + 1));
        if (name == "authorization") {
            authorization = value;
            ++authorizations;
        } else if (name == "host") {
            host = value;
            ++hosts;
        } else if (name == "content-length") {
            // Only an explicit zero length is allowed, because the session never reads a body. Any
            // Transfer-Encoding is refused outright.
            if (value != "0")
                return bad(QStringLiteral("a body is not expected"));
        } else if (name == "transfer-encoding") {
            return bad(QStringLiteral("a body is not expected"));
        }
    }
    // Duplicates are counted rather than silently overwritten, so two Host or two Authorization
    // headers fail even when they are identical.
    if (hosts > 1 || authorizations > 1)
        return bad(QStringLiteral("header given twice"));
    if (version == "HTTP/1.1" && hosts == 0)
        return bad(QStringLiteral("HTTP/1.1 without Host"));
    // rest holds only the bytes that came in the same read as the head. Later bytes are never
    // checked, since headDone_ stops the parsing.
    if (!rest.isEmpty())
        return bad(QStringLiteral("bytes after the request head"));

    Log(QStringLiteral("%1: %2 %3").arg(Name(), QString::fromLatin1(method), QString::fromLatin1(target)));
    // The request is logged first, so a hang still shows in the log.
    if (service_->Settings().passport == PassportMode::Hang)
        return;  // the connection stays open, unanswered
    // Only GET is served. Any other method gets 405 with an Allow header.
    if (method != "GET") {
        Log(Name() + QStringLiteral(": 405"));
        return Respond(405, {"Allow: GET"});
    }
    // The query is split off at the first '?', and it matters only on the login path.
    const qsizetype question = target.indexOf('?');
    const QByteArray path = question < 0 ? target : target.left(question);
    const QByteArray query = question < 0 ? QByteArray() : target.mid(question + 1);
    const QByteArray port = QByteArray::number(service_->HttpsPort());

    if (path == "/rdr/pprdr.asp") {
        const std::optional<QByteArray>& daLogin = service_->Settings().daLogin;
        // The Revival form sends only DALogin, with a scheme. The other form sends the full list,
        // with DALogin given without a scheme. A configured daLogin replaces the default in both
        // forms.
        if (service_->Settings().nexusForm == NexusForm::Revival)
            return Respond(200, {"PassportURLs: DALogin="
                                 + daLogin.value_or("https://127.0.0.1:" + port + "/login2.srf")});
        return Respond(200, {"PassportURLs: DARealm=Passport.Net,DALogin="
                             + daLogin.value_or("127.0.0.1:" + port + "/login2.srf")
                             + ",DAReg=https://register.passport.net/uixpwiz.srf,"
                               "Properties=https://register.passport.net/editprof.srf,"
                               "Privacy=http://www.passport.com/consumer/privacypolicy.asp,"
                               "GeneralRedir=http://nexusrdr.passport.com/redir.asp,"
                               "Help=https://memberservices.passport.net/memberservice.srf,ConfigVersion=11"});
    }
    if (path == "/login2.srf") {
        // holding_ is set before any answer on this path, so even the 400 for a missing
        // Authorization is held.
        holding_ = service_->Settings().passportHold > 0;
        if (authorizations == 0)
            return bad(QStringLiteral("login without Authorization"));
        return Login(query, authorization);
    }
    Log(Name() + QStringLiteral(": 404"));
    Respond(404, {});
}

void HttpSession::Login(const QByteArray& query, const QByteArray& authorization)
{
    Credentials c;
    QString why;
    if (!ParseLoginAuthorization(authorization, &c, &why)) {
        Log(Name() + QStringLiteral(": 400: Authorization ") + why);
        return Respond(400, {});
    }
    // The service hears of every login that parses, before the mode, the password or the challenge
    // decides the answer.
    service_->LoginRequested(c.address);
    const QByteArray base = "https://127.0.0.1:" + QByteArray::number(service_->HttpsPort()) + "/login2.srf";
    const QByteArray redirected = "Authentication-Info: Passport1.4 da-status=redir";
    const std::optional<QByteArray>& location = service_->Settings().location;
    // A configured location overrides the computed target of every redirect.
    auto redirect = [&](const QByteArray& to) {
        Log(Name() + QStringLiteral(": 302"));
        Respond(302, {redirected, "Location: " + location.value_or(to)});
    };
    switch (service_->Settings().passport) {
    case PassportMode::Redirect:
        // Only the first request, which has no query, is redirected. The request coming back with
        // "?redirected" goes on to the password check.
        if (query.isEmpty())
            return redirect(base + "?redirected");
        break;
    case PassportMode::Redirect2: {
        // Every answer is a redirect, each to a new address, so a client that
        // keeps following shows up as a growing series in the log.
        QByteArray next = "redirected";
        // Trace: an empty or other query gives "redirected", "redirected" gives "redirected2", and
        // "redirected2" gives "redirected3". mid(10) skips the ten letters, and a non-numeric tail
        // counts as 0, giving "redirected1".
        if (query == "redirected")
            next = "redirected2";
        else if (query.startsWith("redirected"))
            next = "redirected" + QByteArray::number(query.mid(10).toInt() + 1);
        return redirect(base + '?' + next);
    }
    case PassportMode::RedirectHttp:
        if (query.isEmpty())
            return redirect("http://127.0.0.1:" + QByteArray::number(service_->HttpsPort()) + "/login2.srf");
        break;
    case PassportMode::Fail:
        Log(Name() + QStringLiteral(": 401 (every login fails)"));
        return Respond(401, {kFailedHeader});
    case PassportMode::Ok:
    case PassportMode::Hang:
    case PassportMode::EmptyTicket:
    case PassportMode::NoTicket:
        break;
    }

    Account* account = service_->Accounts().Find(c.address);
    // The address is looked up without regard to case, but the password must match byte for byte.
    if (!account || account->password != c.password) {
        Log(Name() + QStringLiteral(": 401 for %1: wrong address or password").arg(QString::fromUtf8(c.address)));
        return Respond(401, {kFailedHeader});
    }
    const QByteArray key = account->address.toLower();
    // Issued challenges are keyed by the lower-case address, the same key the ticket list uses.
    const QList<QByteArray> issued = service_->loginChallenges.value(key);
    // None issued yet, or an empty one (--twn-challenge ""): any challenge will do.
    if (!issued.isEmpty() && !issued.contains(QByteArray()) && !issued.contains(c.challenge)) {
        Log(Name() + QStringLiteral(": 401: the challenge is not the last one the notification server gave"));
        return Respond(401, {kFailedHeader});
    }
    const PassportMode mode = service_->Settings().passport;
    const bool noTicket = mode == PassportMode::EmptyTicket || mode == PassportMode::NoTicket;
    // A configured ticket is used as it is. Otherwise one is made as "t=" plus 88 characters and
    // "&p=" plus 56, both drawn by TicketPart.
    const QByteArray ticket = noTicket ? QByteArray()
        : service_->Settings().ticket.value_or("t=" + TicketPart(86) + "&p=" + TicketPart(54));
    // Also without a ticket: an older one for the address must not stay valid.
    // With two challenges out, a ticket for either one is good.
    QList<QByteArray>& valid = service_->tickets[key];
    // With TwnTwice::No only the newest ticket stays valid. Otherwise each success adds one to the
    // address's list.
    if (noTicket || service_->Settings().twnTwice == TwnTwice::No)
        valid.clear();
    if (!noTicket)
        valid.append(ticket);
    Log(Name() + QStringLiteral(": 200, %1 for %2")
                     .arg(mode == PassportMode::NoTicket      ? QStringLiteral("no from-PP")
                          : mode == PassportMode::EmptyTicket ? QStringLiteral("empty ticket")
                                                              : QStringLiteral("ticket"),
                          QString::fromUtf8(account->address)));
    // NoTicket leaves out from-PP entirely, while EmptyTicket sends it with nothing between the
    // quotes.
    const QByteArray fromPp = mode == PassportMode::NoTicket ? QByteArray() : ",from-PP='" + ticket + "'";
    if (service_->Settings().nexusForm == NexusForm::Revival)
        return Respond(200, {"Authentication-Info: Passport1.4 da-status=success" + fromPp});
    Respond(200, {"Authentication-Info: Passport1.4 da-status=success,tname=MSPAuth,tname=MSPProf,tname=MSPSec"
                  + fromPp + ",ru=http://messenger.msn.com"});
}

void HttpSession::Respond(int status, const QList<QByteArray>& headers)
{
    if (holding_) {
        // --passport-hold: the answer is decided now and sent later, so the
        // client's fetch stays outstanding that long.
        holding_ = false;
        // holding_ is cleared first, so the delayed call sends its answer at once instead of
        // holding again.
        const int ms = service_->Settings().passportHold;
        Log(Name() + QStringLiteral(": holding the answer %1 ms").arg(ms));
        // The session is the timer's context, so if the session is deleted first the delayed
        // answer is dropped.
        QTimer::singleShot(ms, Qt::PreciseTimer, this, [this, status, headers] { Respond(status, headers); });
        return;
    }
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' ' + Reason(status) + "\r\n";
    for (const QByteArray& h : headers)
        out += h + "\r\n";
    // No answer has a body, and each closes the connection, so one session serves exactly one
    // request.
    out += "Content-Length: 0\r\nConnection: close\r\n\r\n";
    out_->Send(out);
    out_->Close();
}

TlsServer::TlsServer(Service* service, const QSslConfiguration& tls)
    : QTcpServer(service), service_(service), tls_(tls)
{
}

void TlsServer::incomingConnection(qintptr descriptor)
{
    // Each accepted descriptor is wrapped in a QSslSocket here, so the choice between TLS and
    // plain bytes can be made per connection.
    auto* socket = new QSslSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    socket->setSslConfiguration(tls_);
    // decide runs on each readyRead until one byte can be peeked. peek leaves that byte in the
    // buffer for whichever session reads next.
    auto decide = [this, socket] {
        char first = 0;
        if (socket->peek(&first, 1) != 1)
            return;
        // This drops decide and the disconnected handler, both connected with this as context, so
        // the socket's lifetime passes to the session made next.
        socket->disconnect(this);
        if (first != '\x16') {
            // Non-TLS bytes get a session with answer false, which records and logs them but never
            // replies.
            new HttpSession(service_, socket, false);
            return;
        }
        connect(socket, &QSslSocket::encrypted, this, [this, socket] {
            socket->disconnect(this);
            // The session is made only after the handshake completes, and the first disconnect
            // above keeps this from firing twice.
            new HttpSession(service_, socket);
        });
        connect(socket, &QAbstractSocket::errorOccurred, this, [socket](QAbstractSocket::SocketError) {
            Log(QStringLiteral("https: TLS handshake failed: %1").arg(socket->errorString()));
            // No session owns the socket yet, so a failed handshake tears it down here.
            socket->disconnect();
            socket->abort();
            socket->deleteLater();
        });
        socket->startServerEncryption();
    };
    connect(socket, &QSslSocket::readyRead, this, decide);
    // A client that leaves before sending a byte is cleaned up here.
    connect(socket, &QAbstractSocket::disconnected, this, [socket] { socket->deleteLater(); });
}

}  // namespace localservice
