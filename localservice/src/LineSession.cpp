// SPDX-FileCopyrightText: 2026 Brisvane developers
// SPDX-License-Identifier: MIT

#include "LineSession.h"
#include "Text.h"

#include "Accounts.h"
#include "Challenge.h"
#include "Service.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QTimer>

#include <optional>

namespace localservice {

namespace {

// No command of this protocol comes near; more is a client that lost its framing.
constexpr qsizetype kMaxLine = 64 * 1024;
// Largest QRY payload framed; the real one is 32 bytes.
constexpr qint64 kMaxPayload = 4096;

// Control bytes made visible, for log lines.
QString Visible(const QByteArray& bytes)
{
    // Walks at most the first 200 bytes and shows CR and LF as \r and \n, and any other byte below
    // 0x20 or from 0x7f up as \x with two lower-case hex digits. A tab becomes "\x09" and byte
    // 0xff becomes "\xff", so a log line never carries raw control bytes.
    QString out;
    for (qsizetype i = 0; i < bytes.size() && i < 200; ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c == '\r')
            out += QStringLiteral("\\r");
        else if (c == '\n')
            out += QStringLiteral("\\n");
        else if (c < 0x20 || c >= 0x7f)
            out += QStringLiteral("\\x%1").arg(c, 2, 16, QLatin1Char('0'));
        else
            out += QLatin1Char(char(c));
    }
    // The "..." marks only that bytes past the first 200 were left out of the log; it says nothing
    // about how many.
    if (bytes.size() > 200)
        out += QStringLiteral("...");
    return out;
}

// Builds the text that ChallengeLine puts after "TWN S" when no fixed challenge is set. ct is the
// current time in whole seconds, so tpf, 32 random lower-case hex digits, is what keeps two rounds
// in the same second apart.
QByteArray LoginChallengeText()
{
    QByteArray tpf(32, '0');
    static const char kHex[] = "0123456789abcdef";
    for (char& c : tpf)
        c = kHex[QRandomGenerator::global()->bounded(16)];
    return "lc=1033,id=507,tw=40,fs=1,ru=http%3A%2F%2Fmessenger%2Emsn%2Ecom,ct="
           + QByteArray::number(QDateTime::currentSecsSinceEpoch())
           + ",kpp=1,kv=5,ver=2.1.0173.1,tpf=" + tpf;
}

}  // namespace

// The session is a child of the service and takes the socket as its own child, so deleting the
// session also deletes the socket, the outbox and any timers made with this as context.
LineSession::LineSession(Service* service, Role role, QTcpSocket* socket)
    : QObject(service), service_(service), role_(role), socket_(socket)
{
    socket_->setParent(this);
    // Small pieces must leave at once, not wait for Nagle.
    socket_->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    // Name() reads number_, which is handed to the recorder by address here, so the recorder is
    // made before the first log line.
    recorder_ = service_->NewRecorder(role_ == Role::Dispatch ? QStringLiteral("dispatch") : QStringLiteral("ns"),
                                      &number_);
    out_ = new Outbox(socket_, service_->Settings().split, this);
    connect(socket_, &QTcpSocket::readyRead, this, &LineSession::OnReadyRead);
    // deleteLater lets a handler that is running now finish before the session and everything it
    // owns go away.
    connect(socket_, &QTcpSocket::disconnected, this, [this] {
        Log(Name() + QStringLiteral(" closed"));
        deleteLater();
    });
    Log(Name() + QStringLiteral(" connected"));
    // Bytes that came in before readyRead was connected raise no new signal, so they are handled
    // at once.
    if (socket_->bytesAvailable() > 0)
        OnReadyRead();
}

QString LineSession::Name() const
{
    return (role_ == Role::Dispatch ? QStringLiteral("dispatch-") : QStringLiteral("ns-"))
           + QString::number(number_);
}

// Every reply goes through here, so once mute_ is set the session still records input but writes
// nothing.
void LineSession::Send(const QByteArray& bytes)
{
    if (!mute_)
        out_->Send(bytes);
}

void LineSession::Close()
{
    out_->Close();
}

// Returns false when a close is already under way or the peer is gone, so the control channel can
// tell whether it changed anything.
bool LineSession::CloseNow()
{
    if (out_->Closing() || socket_->state() != QAbstractSocket::ConnectedState)
        return false;
    Log(Name() + QStringLiteral(": closing (control channel)"));
    Close();
    return true;
}

// Like CloseNow, but also returns false when already silent, so a second request reports that
// nothing changed.
bool LineSession::GoSilent()
{
    if (mute_ || out_->Closing() || socket_->state() != QAbstractSocket::ConnectedState)
        return false;
    Log(Name() + QStringLiteral(": silent from now on (control channel)"));
    mute_ = true;
    return true;
}

// The id is echoed only when it passes IsDecimal; otherwise the reply carries 0, so "200 7"
// answers id 7 and "200 0" answers a line with no usable id.
QByteArray LineSession::RejectText(const QByteArray& code, const QByteArray& id, const QByteArray& line,
                                   const char* why)
{
    Log(QStringLiteral("%1: %2 for \"%3\": %4").arg(Name(), QString::fromLatin1(code), Visible(line),
                                                   QLatin1String(why)));
    return code + ' ' + (IsDecimal(id, 10) ? id : QByteArray("0")) + "\r\n";
}

void LineSession::Reject(const QByteArray& code, const QByteArray& id, const QByteArray& line, const char* why)
{
    Send(RejectText(code, id, line, why));
}

// consumed_ marks where unhandled bytes start in buffer_ during this read. payloadWanted_ of zero
// or more means a QRY header waits for exactly that many raw bytes; -1 means bytes are split into
// lines at LF.
void LineSession::OnReadyRead()
{
    const QByteArray data = socket_->readAll();
    // Everything is recorded, also what arrives after we decided to close.
    recorder_.Write(data);
    // After a close starts or silence begins, bytes are recorded but never buffered, so they are
    // never handled.
    if (out_->Closing() || mute_)
        return;
    buffer_.append(data);
    // Going silent stops the handling too: lines already here change nothing.
    while (!out_->Closing() && !mute_) {
        // A payload is counted in bytes and may hold an LF, so it is taken before any line search.
        if (payloadWanted_ >= 0) {
            // A partial payload stays in the buffer and payloadWanted_ is kept, so the next read
            // goes on waiting for the same count.
            if (buffer_.size() - consumed_ < payloadWanted_)
                break;
            const QByteArray payload = buffer_.mid(consumed_, payloadWanted_);
            consumed_ += payloadWanted_;
            // Reset before the handler runs, so framing is back in line mode whatever the handler
            // does.
            payloadWanted_ = -1;
            HandleQryPayload(payload);
            continue;
        }
        const qsizetype newline = buffer_.indexOf('\n', consumed_);
        if (newline < 0) {
            // With no LF yet, up to kMaxLine pending bytes are kept for the next read. Past that,
            // the first 64 are logged, "200 0" is sent and the connection closes.
            if (buffer_.size() - consumed_ > kMaxLine) {
                Reject("200", QByteArray(), buffer_.mid(consumed_, 64), "line too long");
                Close();
            }
            break;
        }
        // The line keeps its LF and any CR, because HandleLine rejects lines that do not end in CR
        // LF.
        const QByteArray line = buffer_.mid(consumed_, newline + 1 - consumed_);
        consumed_ = newline + 1;
        HandleLine(line);
    }
    // Dropping handled bytes once per read keeps many small lines linear.
    buffer_.remove(0, consumed_);
    // Reset because offsets are only meaningful until the handled bytes are removed.
    consumed_ = 0;
}

// Checks the line ending and control bytes first, then the commands without an id, then the id and
// field rules, and only then picks a handler by command and role. f[0] always exists, because
// split returns at least one element.
void LineSession::HandleLine(const QByteArray& line)
{
    // "CHG 3 NLN\r\n" gives the body "CHG 3 NLN"; a line ending in a bare LF loses only the LF.
    const bool crlf = line.endsWith("\r\n");
    const QByteArray body = line.chopped(crlf ? 2 : 1);
    const QList<QByteArray> f = body.split(' ');
    const QByteArray& command = f[0];
    const QByteArray id = f.size() > 1 ? f[1] : QByteArray();

    // A bad line is answered but the session stays open and the next line is still handled.
    if (!crlf)
        return Reject("200", id, line, "line ends with LF alone");
    // A CR inside the body, as in "A\rB\r\n", counts as a control byte here.
    for (char c : body)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            return Reject("200", id, line, "control byte in the line");

    // OUT and PNG carry no transaction id, so they are matched before the id check. At the
    // dispatch role PNG falls through and is rejected for having no id.
    if (body == "OUT") {
        Log(Name() + QStringLiteral(": OUT"));
        return Close();
    }
    if (body == "PNG" && role_ == Role::Notification)
        return Send("QNG 50\r\n");
    if (f.size() < 2 || !IsDecimal(id, 10))
        return Reject("200", id, line, "no decimal transaction id");
    // Only CVR and USR lines end with a space; no command has an empty field inside.
    for (qsizetype i = 0; i + 1 < f.size(); ++i)
        if (f[i].isEmpty())
            return Reject("200", id, line, "empty field");
    const bool trailingSpace = f.last().isEmpty();
    if (trailingSpace && command != "CVR" && command != "USR")
        return Reject("200", id, line, "space at the end");

    // VER, CVR and USR are served in both roles; the other commands only in the notification role,
    // so the dispatch role rejects them as unknown.
    if (command == "VER")
        return OnVer(f);
    if (command == "CVR")
        return OnCvr(f);
    if (command == "USR")
        return OnUsr(f, trailingSpace);
    if (role_ == Role::Notification) {
        if (command == "SYN")
            return OnSyn(f);
        if (command == "CHG")
            return OnChg(f);
        if (command == "REM")
            return OnRem(f);
        if (command == "QRY")
            return OnQry(f);
    }
    Reject("200", id, line, "unknown command");
}

// Returns the first plan for this moment and k that has not fired on this session. fired_ keeps
// plan indexes, so each plan fires at most once per session even when its moment comes again.
std::optional<FailReply> LineSession::PlannedFailure(Moment at, int k)
{
    const QList<FailPlan>& plans = service_->Settings().fails;
    for (int i = 0; i < plans.size(); ++i) {
        if (plans[i].when.at != at || plans[i].when.k != k || fired_.contains(i))
            continue;
        fired_.append(i);
        return plans[i].reply;
    }
    return std::nullopt;
}

// before holds replies already built, for example a partly built SYN list, so they leave in the
// same write just ahead of the failure line.
void LineSession::SendFailure(FailReply reply, const QByteArray& id, QByteArray before)
{
    Log(QStringLiteral("%1: planned failure").arg(Name()));
    switch (reply) {
    case FailReply::Error911:
        before += "911 " + id + "\r\n";
        break;
    case FailReply::Error540:
        before += "540 " + id + "\r\n";
        break;
    case FailReply::OutOth:
        before += "OUT OTH\r\n";
        break;
    case FailReply::OutSsd:
        before += "OUT SSD\r\n";
        break;
    case FailReply::Close:
    case FailReply::Silent:
        break;
    }
    Send(before);
    // Silent sends before and then only records. Error911 leaves the session open, so the client
    // may try again. All other replies close after the write.
    if (reply == FailReply::Silent) {
        mute_ = true;
        Log(Name() + QStringLiteral(": silent from now on"));
    } else if (reply != FailReply::Error911) {
        Close();
    }
}

// Always looks up k of 0. A true result means a reply was already sent and the caller must stop
// handling the line.
bool LineSession::FailAt(Moment at, const QByteArray& id)
{
    const std::optional<FailReply> reply = PlannedFailure(at, 0);
    if (!reply)
        return false;
    SendFailure(*reply, id, QByteArray());
    return true;
}

// Each matching trigger adds one CHL line, so two triggers for the same moment give two
// challenges.
int LineSession::ChallengesAt(Moment at, int k) const
{
    int count = 0;
    for (const Trigger& t : service_->Settings().challenges)
        if (t.at == at && t.k == k)
            ++count;
    return count;
}

// Joins, in the order they were configured, every injection for this moment and k that this
// session has not used yet; each is sent at most once per session.
QByteArray LineSession::Injected(Moment at, int k)
{
    QByteArray bytes;
    const QList<Injection>& all = service_->Settings().injections;
    for (int i = 0; i < all.size(); ++i) {
        if (all[i].when.at != at || all[i].when.k != k || injected_.contains(i))
            continue;
        injected_.append(i);
        bytes += all[i].bytes;
    }
    if (!bytes.isEmpty())
        Log(QStringLiteral("%1: %2 injected bytes").arg(Name()).arg(bytes.size()));
    return bytes;
}

// Each challenge is queued in challenges_ in sending order, and HandleQryPayload checks answers
// against the front, so QRY answers must come in the same order. All CHL lines use transaction id
// 0.
QByteArray LineSession::NewChallengeLines(int count)
{
    QByteArray lines;
    for (int i = 0; i < count; ++i) {
        const QByteArray& fixed = service_->Settings().challengeText;
        const QByteArray digits = fixed.isEmpty() ? RandomChallengeDigits() : fixed;
        challenges_.push_back(digits);
        lines += "CHL 0 " + digits + "\r\n";
    }
    return lines;
}

// VER is accepted only in the Fresh stage, and the offered versions are every field from the third
// on.
void LineSession::OnVer(const QList<QByteArray>& f)
{
    const QByteArray line = f.join(' ');
    if (stage_ != Stage::Fresh)
        return Reject("715", f[1], line, "VER again");
    if (f.size() < 3)
        return Reject("200", f[1], line, "VER without versions");
    // A planned failure takes effect before the version check; after a 911 the stage stays Fresh,
    // so VER may be sent again.
    if (FailAt(role_ == Role::Dispatch ? Moment::DsVer : Moment::NsVer, f[1]))
        return;
    if (!f.mid(2).contains("MSNP9")) {
        // What the real servers do for a client they cannot talk to.
        Log(Name() + QStringLiteral(": VER without MSNP9"));
        Send("VER " + f[1] + " 0\r\n");
        return Close();
    }
    // The stage advances only on success, and injected bytes for this moment follow the reply in
    // the same write.
    stage_ = Stage::Versioned;
    Send("VER " + f[1] + " MSNP9\r\n" + Injected(role_ == Role::Dispatch ? Moment::DsVer : Moment::NsVer));
}

// Allowed once, after VER. The eleven fields are the command, the id, seven fixed fields, the
// address and the empty field from the trailing space.
void LineSession::OnCvr(const QList<QByteArray>& f)
{
    const QByteArray line = f.join(' ');
    if (stage_ != Stage::Versioned || cvrSeen_)
        return Reject("715", f[1], line, "CVR out of order");
    static const QList<QByteArray> kFields = {"0x0409", "win", "4.10", "i386", "MSNMSGR", "5.0.0544", "MSMSGS"};
    if (f.size() != 11 || !f[10].isEmpty())
        return Reject("200", f[1], line, "CVR wants 8 fields and a space at the end");
    if (f.mid(2, 7) != kFields || !PlausibleAddress(f[9]))
        return Reject("201", f[1], line, "unexpected CVR field");
    if (FailAt(role_ == Role::Dispatch ? Moment::DsCvr : Moment::NsCvr, f[1]))
        return;
    // cvrSeen_ is set only after the failure check, so after a planned 911 the client may send CVR
    // again.
    cvrSeen_ = true;
    Send("CVR " + f[1]
         + " 6.0.0602 6.0.0602 1.0.0000 http://download.microsoft.com/download/8/a/4/"
           "8a42bcae-f533-4468-b871-d2bc8dd32e9e/SETUP9x.EXE http://messenger.msn.com\r\n"
         + Injected(role_ == Role::Dispatch ? Moment::DsCvr : Moment::NsCvr));
}

void LineSession::OnUsr(const QList<QByteArray>& f, bool trailingSpace)
{
    const QByteArray line = f.join(' ');
    const QByteArray& id = f[1];
    // The size check guarantees that f[4] exists for both forms.
    if (f.size() < 5 || f[2] != "TWN" || (f[3] != "I" && f[3] != "S"))
        return Reject("200", id, line, "USR is USR id TWN I|S ...");

    if (f[3] == "I") {
        if (f.size() != 6 || !trailingSpace)
            return Reject("200", id, line, "USR TWN I wants the address and a space at the end");
        if (!PlausibleAddress(f[4]))
            return Reject("201", id, line, "not an address");
        // Syntax is checked before order, so a malformed line gets 200 or 201 even when it also
        // comes out of order.
        if (stage_ != Stage::Versioned || !cvrSeen_)
            return Reject("715", id, line, "USR TWN I out of order");
        // The dispatch role only redirects to the notification port on loopback. Reaching SignedIn
        // makes a second USR here out of order.
        if (role_ == Role::Dispatch) {
            if (FailAt(Moment::DsUsr, id))
                return;
            stage_ = Stage::SignedIn;  // nothing more to do here
            const QByteArray ns = "127.0.0.1:" + QByteArray::number(service_->NsPort());
            return Send("XFR " + id + " NS " + ns + " 0 " + ns + "\r\n" + Injected(Moment::DsUsr));
        }
        if (FailAt(Moment::NsUsrI, id))
            return;
        // An unknown address gets 911 and leaves the stage at Versioned, so the client may try
        // again.
        if (!service_->Accounts().Find(f[4])) {
            Log(QStringLiteral("%1: no account %2").arg(Name(), QString::fromLatin1(f[4])));
            return Send("911 " + id + "\r\n" + Injected(Moment::NsUsrI));
        }
        // address_ is kept for the ticket check and for SecondChallenge; usrId_ is kept for every
        // challenge line of this round.
        address_ = f[4];
        usrId_ = id;
        stage_ = Stage::Challenged;
        const TwnTwice twice = service_->Settings().twnTwice;
        // Dropping the tickets for the lower-cased address means a ticket from an earlier round no
        // longer passes the ticket check.
        if (twice != TwnTwice::No)
            service_->tickets.remove(address_.toLower());  // a new round: only its tickets count
        // With No one challenge line goes out, with AtOnce two in one write, and with AtLogin the
        // second waits for SecondChallenge.
        QByteArray reply = ChallengeLine(false);
        if (twice == TwnTwice::AtOnce)
            reply += ChallengeLine(true);
        secondDue_ = twice == TwnTwice::AtLogin;
        return Send(reply + Injected(Moment::NsUsrI));
    }

    // The ticket line: accepted with or without a space at the end.
    if (role_ == Role::Dispatch)
        return Reject("715", id, line, "USR TWN S at the dispatch server");
    // "USR 6 TWN S t" has five fields; with a trailing space it has six and the ticket is still
    // f[4].
    if (f.size() != (trailingSpace ? 6 : 5))
        return Reject("200", id, line, "USR TWN S wants exactly the ticket");
    if (stage_ != Stage::Challenged)
        return Reject("715", id, line, "USR TWN S out of order");
    if (FailAt(Moment::NsUsrS, id))
        return;
    const QList<QByteArray> issued = service_->tickets.value(address_.toLower());
    Account* account = service_->Accounts().Find(address_);
    // A wrong ticket gets 911 and leaves the stage at Challenged, so another ticket may be sent.
    if (f[4].isEmpty() || !issued.contains(f[4]) || !account) {
        Log(QStringLiteral("%1: ticket is not the one issued for %2").arg(Name(), QString::fromLatin1(address_)));
        return Send("911 " + id + "\r\n" + Injected(Moment::NsUsrS));
    }
    account_ = account;
    stage_ = Stage::SignedIn;
    // Cleared so a SecondChallenge call that comes after sign-in sends nothing.
    secondDue_ = false;
    QByteArray reply = "USR " + id + " OK " + account->address + ' ' + account->friendly + " 1 0\r\n";
    // Injections for NsUsrS come before those for UsrOk, and both come before any challenge lines,
    // all in one write.
    reply += Injected(Moment::NsUsrS) + Injected(Moment::UsrOk);
    reply += NewChallengeLines(ChallengesAt(Moment::UsrOk));
    // A longLine of n adds n 'A' bytes and no line end. A value of 0 adds nothing but still
    // silences the session.
    const bool longLine = service_->Settings().longLine >= 0;
    if (longLine)
        reply += QByteArray(service_->Settings().longLine, 'A');
    Send(reply);
    if (longLine) {
        // Nothing more is sent, so the line stays unfinished at the client.
        mute_ = true;
        Log(Name() + QStringLiteral(": long line sent; only recording from now on"));
    }
}

// The accepted challenges live in the service under the lower-cased address. A first challenge
// clears them, so only this round counts, and a second adds to them, so both are then accepted.
QByteArray LineSession::ChallengeLine(bool second)
{
    const QByteArray challenge = service_->Settings().twnChallenge.value_or(LoginChallengeText());
    QList<QByteArray>& accepted = service_->loginChallenges[address_.toLower()];
    if (!second)
        accepted.clear();
    accepted.append(challenge);
    if (second)
        Log(Name() + QStringLiteral(": second USR TWN S"));
    return "USR " + usrId_ + " TWN S " + challenge + "\r\n";
}

// Sends the second challenge at most once, and only while this session waits in Challenged for the
// same address, compared without case.
void LineSession::SecondChallenge(const QByteArray& address)
{
    if (!secondDue_ || stage_ != Stage::Challenged || address.toLower() != address_.toLower()
        || out_->Closing() || mute_)
        return;
    secondDue_ = false;
    Send(ChallengeLine(true));
}

// When the client's version equals the account's, the reply is one SYN line with no lists.
void LineSession::OnSyn(const QList<QByteArray>& f)
{
    const QByteArray line = f.join(' ');
    const QByteArray& id = f[1];
    if (f.size() != 3 || !IsDecimal(f[2], 10))
        return Reject("200", id, line, "SYN wants one version number");
    if (stage_ != Stage::SignedIn)
        return Reject("715", id, line, "SYN before USR OK");
    if (FailAt(Moment::Syn, id))
        return;
    // Only the notification role reaches this, and there SignedIn comes only through USR OK, which
    // sets account_.
    const Account& a = *account_;
    const QByteArray version = QByteArray::number(a.listVersion);
    if (f[2] == version)
        return Send("SYN " + id + ' ' + version + "\r\n" + Injected(Moment::Syn));

    QByteArray out;
    out.reserve(qsizetype(a.contacts.size()) * 64 + 256);
    // --syn-count changes only what is announced, never what is sent.
    out += "SYN " + id + ' ' + version + ' '
           + service_->Settings().synCount.value_or(QByteArray::number(a.LiveContacts())) + ' '
           + QByteArray::number(a.groups.size()) + "\r\n";
    out += Injected(Moment::Syn);
    out += NewChallengeLines(ChallengesAt(Moment::Syn));
    // Fixed privacy lines come after the SYN header and any injected or challenge lines, and
    // before the groups.
    out += "GTC A\r\nBLP AL\r\n";
    for (const Group& g : a.groups)
        out += "LSG " + QByteArray::number(g.id) + ' ' + g.name + " 0\r\n";

    // sent counts LST lines written. afterLst runs once before the first LST with sent at 0 and
    // again after each one, so a failure planned at Lst with k of 2 sends both contact lines and
    // then the failure, and nothing of the list after that.
    int sent = 0;
    auto afterLst = [&]() {
        out += Injected(Moment::Lst, sent);
        out += NewChallengeLines(ChallengesAt(Moment::Lst, sent));
        if (const std::optional<FailReply> reply = PlannedFailure(Moment::Lst, sent)) {
            SendFailure(*reply, id, out);
            return false;
        }
        return true;
    };
    if (!afterLst())
        return;
    const QMap<int, QByteArray>& raw = service_->Settings().lstRaw;
    for (const Contact& c : a.contacts) {
        // Contacts with no list bits are neither sent nor counted.
        if (c.bits == 0)
            continue;
        ++sent;
        // lstRaw is keyed by the 1-based count of LST lines, so key 3 replaces the third line sent
        // with its text as it stands.
        if (const auto replaced = raw.constFind(sent); replaced != raw.constEnd()) {
            out += *replaced + "\r\n";
        } else {
            out += "LST " + c.address + ' ' + c.friendly + ' ' + QByteArray::number(c.bits);
            // Only an added contact can be on FL without a group.
            if ((c.bits & kForward) && !c.groups.isEmpty()) {
                // Group ids are joined by commas, so groups {1, 4} give "1,4".
                QByteArray groups;
                for (int g : c.groups)
                    groups += (groups.isEmpty() ? "" : ",") + QByteArray::number(g);
                out += ' ' + groups;
            }
            out += "\r\n";
        }
        if (!afterLst())
            return;
        // A contact's extra lines follow the afterLst hook, so bytes injected at that k come
        // before them.
        for (const QByteArray& extra : c.after)
            out += extra + "\r\n";
    }
    Send(out);
}

void LineSession::OnChg(const QList<QByteArray>& f)
{
    const QByteArray line = f.join(' ');
    const QByteArray& id = f[1];
    static const QList<QByteArray> kStates = {"NLN", "BSY", "IDL", "BRB", "AWY", "PHN", "LUN", "HDN"};
    // A status must be one of the eight codes; the client id is optional and is echoed as 0 when
    // it is missing.
    if ((f.size() != 3 && f.size() != 4) || !kStates.contains(f[2]) || (f.size() == 4 && !IsDecimal(f[3], 10)))
        return Reject("200", id, line, "CHG wants a status and maybe a client id");
    if (stage_ != Stage::SignedIn)
        return Reject("715", id, line, "CHG before USR OK");
    if (FailAt(Moment::Chg, id))
        return;
    Send("CHG " + id + ' ' + f[2] + ' ' + (f.size() == 4 ? f[3] : QByteArray("0")) + "\r\n"
         + Injected(Moment::Chg) + NewChallengeLines(ChallengesAt(Moment::Chg)));
    // One timer per delay, so what is planned for the same moment goes in one write.
    const Options& o = service_->Settings();
    // Collects each distinct ChgDelay k from challenges, failures and injections, so a challenge
    // and an injection both at 500 ms share one timer.
    QList<int> planned;
    auto plan = [&planned](const Trigger& t) {
        if (t.at == Moment::ChgDelay && !planned.contains(t.k))
            planned.append(t.k);
    };
    for (const Trigger& t : o.challenges)
        plan(t);
    for (const FailPlan& failure : o.fails)
        plan(failure.when);
    for (const Injection& injection : o.injections)
        plan(injection.when);
    // The timers use this as context, so none fire after the session is deleted.
    for (int ms : planned)
        QTimer::singleShot(ms, this, [this, ms, id] { AfterChg(ms, id); });
}

// Does nothing once the session is closing or silent. A failure planned for this delay goes out
// after the bytes built for the same moment.
void LineSession::AfterChg(int ms, const QByteArray& id)
{
    if (out_->Closing() || mute_)
        return;
    // Logged also when nothing is left to do, so a test can wait for the moment to be over.
    Log(QStringLiteral("%1: chg+%2 passed").arg(Name()).arg(ms));
    QByteArray out = Injected(Moment::ChgDelay, ms) + NewChallengeLines(ChallengesAt(Moment::ChgDelay, ms));
    if (const std::optional<FailReply> reply = PlannedFailure(Moment::ChgDelay, ms))
        return SendFailure(*reply, id, out);
    Send(out);
}

void LineSession::OnRem(const QList<QByteArray>& f)
{
    const QByteArray line = f.join(' ');
    const QByteArray& id = f[1];
    // Every REM is logged on arrival, before any check.
    service_->LogRem(Name(), "received", line);
    // Mistakes are answered at once whatever the --rem-* switches say.
    auto mistake = [&](const QByteArray& code, const char* why) {
        const QByteArray answer = RejectText(code, id, line, why);
        service_->LogRem(Name(), "answered", answer.chopped(2));
        Send(answer);
    };
    if (f.size() != 4 && f.size() != 5)
        return mistake("200", "REM wants a list, an address and maybe a group");
    const QByteArray& list = f[2];
    const QByteArray& address = f[3];
    // Each list maps to one bit of Contact::bits.
    int bit = 0;
    if (list == "FL")
        bit = kForward;
    else if (list == "AL")
        bit = kAllow;
    else if (list == "BL")
        bit = kBlock;
    else
        return mistake("201", "REM only from FL, AL or BL");
    // An added contact, or one chosen for --rem-refuse, may have any address
    // at all; REM must be able to name it.
    const bool known = (account_ && account_->index.contains(address.toLower()))
                       || service_->Settings().remRefuse.contains(address.toLower());
    if (!PlausibleAddress(address) && !known)
        return mistake("201", "not an address");
    if (f.size() == 5 && (bit != kForward || !IsDecimal(f[4], 10)))
        return mistake("201", "a group id goes only with FL");
    // Syntax errors are answered before order errors, as in USR.
    if (stage_ != Stage::SignedIn)
        return mistake("715", "REM before USR OK");
    if (FailAt(Moment::Rem, id)) {
        service_->LogRem(Name(), "failed", "(--fail or --silent-at rem)");
        return;
    }

    // A refused address gets its configured code and the id, and the lists stay unchanged.
    if (const auto refused = service_->Settings().remRefuse.constFind(address.toLower());
        refused != service_->Settings().remRefuse.constEnd()) {
        Log(QStringLiteral("%1: REM %2 refused with %3 (--rem-refuse)")
                .arg(Name(), QString::fromLatin1(id), QString::fromLatin1(*refused)));
        return AnswerRem(*refused + ' ' + id, Injected(Moment::Rem));
    }
    // The account's lists are changed here on arrival, even when AnswerRem later withholds or
    // delays the answer.
    Contact* c = account_->Find(address);
    if (!c || !(c->bits & bit))
        return AnswerRem(RejectText("216", id, line, "not on that list").chopped(2), Injected(Moment::Rem));
    // Removing a contact's last group also takes it off FL, but not off AL or BL.
    if (f.size() == 5) {
        const int group = f[4].toInt();
        if (!c->groups.contains(group))
            return AnswerRem(RejectText("225", id, line, "not in that group").chopped(2), Injected(Moment::Rem));
        c->groups.removeAll(group);
        if (c->groups.isEmpty())
            c->bits &= ~kForward;
    } else {
        // Removing a contact from FL as a whole also drops all of its groups.
        c->bits &= ~bit;
        if (bit == kForward)
            c->groups.clear();
    }
    // Each successful removal raises the version by one, so at version 12 the answer reads "REM 9
    // FL 13 a@b".
    ++account_->listVersion;
    AnswerRem("REM " + id + ' ' + list + ' ' + QByteArray::number(account_->listVersion) + ' ' + address
                  + (f.size() == 5 ? ' ' + f[4] : QByteArray()),
              Injected(Moment::Rem));
}

// answer comes without a line end; the CR LF is added when sending, with extra after it.
void LineSession::AnswerRem(const QByteArray& answer, const QByteArray& extra)
{
    // The answer is decided (and the lists changed) on arrival; only sending it waits.
    const Options& o = service_->Settings();
    if (o.remSilent) {
        Log(Name() + QStringLiteral(": REM answer withheld (--rem-silent)"));
        service_->LogRem(Name(), "withheld", answer);
        return;
    }
    // answer and extra are captured by value because send may run after this call returns. Closing
    // and silence are checked again when it runs.
    auto send = [this, answer, extra] {
        if (out_->Closing() || mute_) {
            service_->LogRem(Name(), "dropped", answer);
            return;
        }
        service_->LogRem(Name(), "answered", answer);
        Send(answer + "\r\n" + extra);
    };
    // A delay of zero or less answers within this call.
    if (o.remDelay <= 0)
        return send();
    // Precise timers never fire early, and equal delays keep the REMs' order.
    QTimer::singleShot(o.remDelay, Qt::PreciseTimer, this, send);
}

// Expects "QRY id clientid length". A length that is not decimal or above kMaxPayload cannot be
// skipped, so the session closes.
void LineSession::OnQry(const QList<QByteArray>& f)
{
    const QByteArray line = f.join(' ');
    if (f.size() != 4 || !IsDecimal(f[3], 10) || f[3].toLongLong() > kMaxPayload) {
        // Without a usable length the rest of the stream cannot be framed.
        Reject("200", f[1], line, "QRY wants a client id and a payload length");
        return Close();
    }
    // The header is kept until OnReadyRead has collected the payload and calls HandleQryPayload.
    pendingQry_ = f;
    payloadWanted_ = f[3].toLongLong();
}

// The client id must equal kQryClientId and the payload must equal ChallengeAnswer of the oldest
// challenge sent. Any mismatch, or no challenge at all, gets 540 and a close.
void LineSession::HandleQryPayload(const QByteArray& payload)
{
    const QByteArray& id = pendingQry_[1];
    const QByteArray line = pendingQry_.join(' ') + "\r\n" + payload;
    if (challenges_.empty()) {
        Reject("540", id, line, "QRY with no challenge outstanding");
        return Close();
    }
    if (pendingQry_[2] != kQryClientId || payload != ChallengeAnswer(challenges_.front())) {
        Reject("540", id, line, "wrong challenge answer");
        return Close();
    }
    // Only a correct answer removes a challenge, so the next QRY must answer the next one in
    // sending order.
    challenges_.pop_front();
    Send("QRY " + id + "\r\n");
}

}  // namespace localservice
