// SPDX-FileCopyrightText: 2026 Brisvane developers
// SPDX-License-Identifier: MIT

// The answer to a Passport challenge the input chooses, with arbitrary nexus,
// login and redirect answers, on a connected notification-server session:
// what goes to the Passport servers, and the one line, or the ending, that
// comes of it.
//
// Input layout (FuzzedDataProvider: numbers come from the end, strings from
// the front):
//   last byte   bits 0-2: request i + 1 gets no answer at all; bit 3: the
//               connection is lost unnoticed during the fetch, at request
//               1 + bits 4-5 (or not at all if there are fewer)
//   challenge   a random-length string ("\\" escapes a backslash, "\" and any
//               other byte ends it)
//   nexus and login answers: two such strings; the redirected login's
//               answer: the rest
//
// Set BRISVANE_FUZZ_TRACE=1 to have every input's outcome printed.
#include "FuzzSupport.h"
#include "passport/mdlSSL.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <optional>

namespace {

constexpr char kTarget[] = "fuzz-passport";
const char kPassword[] = "p@ss word";
const char kEmail[] = "me@x.org";
// The start of every Authorization value: the scheme and the messaging site,
// escaped.
constexpr char kAuthorizationHead[] =
    "Authorization: Passport1.4 OrgVerb=GET,OrgURL=http%3A%2F%2Fmessenger%2Emsn%2Ecom,sign-in=";

fuzzsupport::Sessions* sessions = nullptr;
bool trace = false;

[[noreturn]] void Fail(const char* why, const QString& detail = {})
{
    fuzzsupport::Fail(kTarget, why, detail);
}

using fuzzsupport::HoldsControlByte;

using fuzzsupport::Printable;

// Percent escapes undone; nothing when an escape is not two hex digits.
std::optional<QByteArray> Unescape(QByteArrayView text)
{
    const auto hex = [](char c) {
        return c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    };
    QByteArray out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        if (i + 2 >= text.size())
            return std::nullopt;
        const int hi = hex(text[i + 1]), lo = hex(text[i + 2]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        out += char(hi << 4 | lo);
        i += 2;
    }
    return out;
}

// The text after the first `marker` (letter case ignored) up to `end`; nothing
// when either is missing.
std::optional<QByteArray> After(const QByteArray& text, const QByteArray& marker, const QByteArray& end)
{
    const qsizetype at = text.toLower().indexOf(marker.toLower());
    if (at < 0)
        return std::nullopt;
    const qsizetype from = at + marker.size();
    const qsizetype to = text.indexOf(end, from);
    if (to < 0)
        return std::nullopt;
    return text.mid(from, to - from);
}

}  // namespace

// See FuzzReceive.cpp.
extern "C" const char* __asan_default_options() { return "quarantine_size_mb=16:malloc_context_size=8"; }

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzzsupport::StartApplication(argc, argv);
    sessions = new fuzzsupport::Sessions(kTarget, {});
    trace = qEnvironmentVariableIntValue("BRISVANE_FUZZ_TRACE") != 0;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider fdp(data, size);
    const uint8_t plan = fdp.ConsumeIntegral<uint8_t>();
    const QByteArray challenge = QByteArray::fromStdString(fdp.ConsumeRandomLengthString(1024));
    fakes::Harness& h = sessions->Begin();
    QByteArray answers[3];
    for (int i = 0; i < 3; ++i) {
        fakes::Http::Response r;
        r.ok = !(plan & (1 << i));
        r.error = QStringLiteral("scripted failure");
        r.headers = i < 2 ? QByteArray::fromStdString(fdp.ConsumeRandomLengthString(4096))
                          : QByteArray::fromStdString(fdp.ConsumeRemainingBytesAsString());
        answers[i] = r.headers;
        h.http.responses.push_back(r);
    }

    // Signed in as far as the challenge: Log In clicked, the connection made.
    frmMain& form = h.app->Main();
    form.Control<QLineEdit>("txtEmail")->setText(QString::fromLatin1(kEmail));
    form.Control<QLineEdit>("txtPassword")->setText(QString::fromUtf8(kPassword));
    form.cmdLogin_Click();
    h.sock.connected = true;
    h.sock.closes = 0;
    h.sock.connects.clear();
    const size_t sentBefore = h.sock.sent.size();
    const size_t messagesBefore = h.ui.messages.size();
    const int lossAt = (plan & 8) ? 1 + ((plan >> 4) & 3) : 0;
    h.http.onSend = [&](int request) {
        // Nothing goes to the notification server while the ticket is fetched.
        if (h.sock.sent.size() != sentBefore)
            Fail("sent on the socket while fetching a ticket:", Printable(h.sock.sent.back()));
        if (request == lossAt)
            h.sock.connected = false;
    };
    h.app->SSL().AnswerChallengeLine(challenge);
    // The fetch runs by events: each request goes out in a turn of the event
    // loop, and its answer comes from here, until no request waits.
    for (;;) {
        QCoreApplication::sendPostedEvents();
        if (!h.http.Answer())
            break;
        if (h.http.requests.size() > 3)
            Fail("more than 3 requests");
    }

    const std::vector<fakes::Http::Request>& requests = h.http.requests;
    if (requests.size() > 3)
        Fail("more than 3 requests");
    if (!requests.empty() && HoldsControlByte(challenge))
        Fail("a request made for a challenge with a control byte");
    const std::vector<QByteArray> secrets =
        fuzzsupport::Secrets(QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)), kPassword);
    for (size_t i = 0; i < requests.size(); ++i) {
        const fakes::Http::Request& r = requests[i];
        if (HoldsControlByte(r.rawUrl))
            Fail("control byte in a URL:", Printable(r.rawUrl));
        // The nexus, the login server and a redirect alike: never in the clear.
        if (r.rawUrl.left(8).toLower() != "https://")
            Fail("a request not over https:", Printable(r.rawUrl));
        for (const QByteArray& secret : secrets)
            if (fuzzsupport::Holds(r.rawUrl, secret))
                Fail("the password in a URL");
        bool authorized = false;
        for (const QByteArray& header : r.rawHeaders) {
            if (HoldsControlByte(header))
                Fail("control byte in a header:", Printable(header));
            if (!header.startsWith("Authorization: ")) {
                for (const QByteArray& secret : secrets)
                    if (fuzzsupport::Holds(header, secret))
                        Fail("the password in a header other than Authorization");
                continue;
            }
            authorized = true;
            // The address and password escaped, then the challenge as it came.
            const QByteArray value = header.mid(sizeof kAuthorizationHead - 1);
            const qsizetype pwd = value.indexOf(",pwd=");
            const qsizetype end = pwd < 0 ? -1 : value.indexOf(',', pwd + 5);
            const std::optional<QByteArray> email = pwd < 0 ? std::nullopt : Unescape(QByteArrayView(value).first(pwd));
            const std::optional<QByteArray> password =
                end < 0 ? std::nullopt : Unescape(QByteArrayView(value).sliced(pwd + 5, end - pwd - 5));
            if (!header.startsWith(kAuthorizationHead) || !email || *email != kEmail || !password ||
                *password != kPassword || value.mid(end + 1) != challenge)
                Fail("an Authorization value other than the address, the password and the challenge:", Printable(header));
        }
        // The nexus learns nothing; the login server and its redirect learn who signs in.
        if (authorized != (i > 0))
            Fail(i > 0 ? "a login request without Authorization" : "Authorization sent to the nexus");
    }
    for (const QByteArray& secret : secrets)
        if (fuzzsupport::Holds(h.sock.wire, secret))
            Fail("the password was sent on the socket");
    if (h.sock.sendsWhileDisconnected != 0)
        Fail("sent while not connected");

    // Either the ticket went out as one command line and the session goes
    // on, or the session ended with one message and a restart.
    const bool running = h.app->Process().Running();
    const size_t sends = h.sock.sent.size() - sentBefore;
    const size_t messages = h.ui.messages.size() - messagesBefore;
    if (trace)
        std::fprintf(stderr, "trace: running=%d requests=%zu answers=%zu sends=%zu messages=[%s]\n", running,
                     requests.size(), size_t(h.http.answered), sends, qPrintable(h.ui.Titles().join(QLatin1Char('|'))));
    if (running) {
        if (sends != 1 || messages != 0)
            Fail("the session goes on without sending one ticket:", QString::number(sends));
        const QByteArray& sent = h.sock.sent.back();
        const qsizetype end = sent.indexOf("\r\n");
        if (end < 0 || end + 2 != sent.size())
            Fail("the ticket went out as other than one line:", Printable(sent));
        const QByteArray line = sent.first(end);
        const QByteArrayList f = line.split(' ');
        if (HoldsControlByte(line) || f.size() < 5 || f[0] != "USR" || f[2] != "TWN" || f[3] != "S")
            Fail("the ticket line is malformed:", Printable(sent));
        const QByteArray ticket = line.mid(f[0].size() + f[1].size() + f[2].size() + f[3].size() + 4);
        // The last answer taken said success and carried exactly this ticket.
        const size_t taken = size_t(h.http.answered);
        if (taken < 2)
            Fail("a ticket before the login server answered");
        const QByteArray& last = answers[taken - 1];
        const std::optional<QByteArray> status = After(last, "da-status=", "\r\n");
        if (!status || status->split(',').front() != "success")
            Fail("a ticket from an answer that is no success:", Printable(last));
        if (After(last, "from-PP='", "'") != ticket)
            Fail("a ticket other than the answer's:", Printable(ticket));
    } else {
        if (sends != 0)
            Fail("a ticket sent although the session ended");
        if (messages != 1 || h.process.ends != 1)
            Fail("the session ended other than with one message and a restart:", QString::number(messages));
    }
    return 0;
}
