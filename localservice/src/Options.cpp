// SPDX-FileCopyrightText: 2026 Brisvane developers
// SPDX-License-Identifier: MIT

#include "Options.h"

#include "Accounts.h"
#include "Text.h"

#include <QCommandLineParser>

namespace localservice {

namespace {

// Accepts only 1 to 9 ASCII decimal digits, with no sign, spaces or empty text, and the value must
// not exceed max. Nine digits keep the number below 1,000,000,000, so toInt cannot overflow an
// int. For example, "0042" parses as 42.
bool ParseCount(const QString& text, int max, int* out)
{
    if (text.isEmpty() || text.size() > 9)
        return false;
    for (QChar c : text)
        if (c < u'0' || c > u'9')
            return false;
    *out = text.toInt();
    // *out has already been written when this returns false for a value above max. Every caller
    // then reports an error and drops the result.
    return *out <= max;
}

// Port 0 passes; the help strings give it the meaning "any free one". "65536" fails the max test
// and "-1" fails the digit test, so *out stays unchanged in both cases.
bool ParsePort(const QString& text, quint16* out)
{
    int value = 0;
    if (!ParseCount(text, 65535, &value))
        return false;
    *out = quint16(value);
    return true;
}

}  // namespace

// Maps a --chl-at moment to a Trigger. k carries the number of the two parameterized forms and is
// 0 for the plain names. The four forms are matched exactly and case-sensitively.
bool ParseChallengeMoment(const QString& text, Trigger* out)
{
    if (text == u"usr-ok") {
        *out = {Moment::UsrOk, 0};
        return true;
    }
    if (text == u"syn") {
        *out = {Moment::Syn, 0};
        return true;
    }
    if (text == u"chg") {
        *out = {Moment::Chg, 0};
        return true;
    }
    // "chg+1500" gives ChgDelay with k = 1500, capped at 600000. "chg+" alone fails because
    // ParseCount rejects empty text.
    if (text.startsWith(u"chg+")) {
        out->at = Moment::ChgDelay;
        return ParseCount(text.mid(4), 600000, &out->k);
    }
    // "lst:3" gives Lst with k = 3. Here "lst:0" is accepted, unlike --lst-raw, whose K must be at
    // least 1.
    if (text.startsWith(u"lst:")) {
        out->at = Moment::Lst;
        return ParseCount(text.mid(4), 1 << 30, &out->k);
    }
    return false;
}

// Fail moments cover the per-server names (ds-*, ns-*), syn, chg, rem and the lst:K and chg+MS
// forms. They do not include usr-ok, which only the challenge and inject parsers accept.
bool ParseFailMoment(const QString& text, Trigger* out)
{
    static const struct { const char16_t* name; Moment at; } kNames[] = {
        {u"ds-ver", Moment::DsVer}, {u"ds-cvr", Moment::DsCvr}, {u"ds-usr", Moment::DsUsr},
        {u"ns-ver", Moment::NsVer}, {u"ns-cvr", Moment::NsCvr}, {u"ns-usr-i", Moment::NsUsrI},
        {u"ns-usr-s", Moment::NsUsrS}, {u"syn", Moment::Syn}, {u"chg", Moment::Chg},
        {u"rem", Moment::Rem}};
    for (const auto& n : kNames) {
        // The comparison is exact, so "SYN" or "ds-ver " with a trailing space falls through to
        // the prefix tests and finally returns false.
        if (text == QStringView(n.name)) {
            *out = {n.at, 0};
            return true;
        }
    }
    if (text.startsWith(u"lst:")) {
        out->at = Moment::Lst;
        return ParseCount(text.mid(4), 1 << 30, &out->k);
    }
    if (text.startsWith(u"chg+")) {
        out->at = Moment::ChgDelay;
        return ParseCount(text.mid(4), 600000, &out->k);
    }
    return false;
}

// Inject moments are the fail moments plus usr-ok, which is tried first.
bool ParseInjectMoment(const QString& text, Trigger* out)
{
    if (text == u"usr-ok") {
        *out = {Moment::UsrOk, 0};
        return true;
    }
    return ParseFailMoment(text, out);
}

// Writes *out only after every option has passed validation, so on any false return *out keeps its
// earlier contents and *error explains why. With --help it returns true, sets *helpText and leaves
// *out untouched, so a caller must test helpText before relying on *out.
bool ParseOptions(const QStringList& arguments, Options* out, QString* error, QString* helpText)
{
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral(
        "Emulates the MSNP9 dispatch and notification servers and the Passport 1.4 nexus "
        "and login server on 127.0.0.1. Prints 'READY dispatch=P ns=P https=P' once listening."));
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this help."));
    const QCommandLineOption accounts(QStringLiteral("accounts"),
        QStringLiteral("Account file (repeatable). Default: accounts/demo.txt and accounts/test.txt of the source tree."),
        QStringLiteral("file"));
    const QCommandLineOption synthetic(QStringLiteral("synthetic"),
        QStringLiteral("Extra account with N stale entries on each of FL, AL and BL (repeatable)."),
        QStringLiteral("address:password:N"));
    const QCommandLineOption dsPort(QStringLiteral("dispatch-port"),
        QStringLiteral("Dispatch server port, 0 = any free one."), QStringLiteral("n"), QStringLiteral("0"));
    const QCommandLineOption nsPort(QStringLiteral("ns-port"),
        QStringLiteral("Notification server port, 0 = any free one."), QStringLiteral("n"), QStringLiteral("0"));
    const QCommandLineOption httpsPort(QStringLiteral("https-port"),
        QStringLiteral("Passport port, 0 = any free one."), QStringLiteral("n"), QStringLiteral("0"));
    const QCommandLineOption certDir(QStringLiteral("cert-dir"),
        QStringLiteral("Folder of the certificates."), QStringLiteral("dir"));
    const QCommandLineOption cert(QStringLiteral("cert"),
        QStringLiteral("Server certificate: good, expired, wronghost or unknownca."),
        QStringLiteral("name"), QStringLiteral("good"));
    const QCommandLineOption plain(QStringLiteral("https-plain"),
        QStringLiteral("Serve plain HTTP (no TLS) on the Passport port."));
    const QCommandLineOption record(QStringLiteral("record"),
        QStringLiteral("Record every byte received into this folder."), QStringLiteral("dir"));
    const QCommandLineOption split(QStringLiteral("split"),
        QStringLiteral("Send everything in chunks of N bytes, about 2 ms apart."), QStringLiteral("n"));
    const QCommandLineOption chlAt(QStringLiteral("chl-at"),
        QStringLiteral("Send a challenge at usr-ok, syn, lst:K, chg or chg+MS (repeatable)."),
        QStringLiteral("moment"));
    const QCommandLineOption chlText(QStringLiteral("chl-text"),
        QStringLiteral("The challenge digits (default: 20 random digits each time)."), QStringLiteral("digits"));
    const QCommandLineOption fail(QStringLiteral("fail"),
        QStringLiteral("Fail at a moment with 911, 540, OUT-OTH, OUT-SSD or close (repeatable)."),
        QStringLiteral("moment:reply"));
    const QCommandLineOption closeAt(QStringLiteral("close-at"),
        QStringLiteral("Same as --fail moment:close (repeatable)."), QStringLiteral("moment"));
    const QCommandLineOption passport(QStringLiteral("passport"),
        QStringLiteral("Login server behaviour: ok, redirect, redirect2, redirect-http, fail, hang, "
                       "empty-ticket or no-ticket."),
        QStringLiteral("mode"), QStringLiteral("ok"));
    const QCommandLineOption nexusForm(QStringLiteral("nexus-form"),
        QStringLiteral("Header forms of the nexus and login answers: classic or revival."),
        QStringLiteral("form"), QStringLiteral("classic"));
    const QCommandLineOption longLine(QStringLiteral("long-line"),
        QStringLiteral("After USR OK, send this many bytes of 'A' without a line end."), QStringLiteral("bytes"));
    const QCommandLineOption silentAt(QStringLiteral("silent-at"),
        QStringLiteral("At a moment send nothing, then never anything more; keep recording (repeatable)."),
        QStringLiteral("moment"));
    const QCommandLineOption inject(QStringLiteral("inject"),
        QStringLiteral("Right after the reply of a moment send these percent-decoded bytes (repeatable)."),
        QStringLiteral("moment=bytes"));
    const QCommandLineOption lstRaw(QStringLiteral("lst-raw"),
        QStringLiteral("Send these percent-decoded bytes and CR LF instead of the K-th LST line (repeatable)."),
        QStringLiteral("k=bytes"));
    const QCommandLineOption extraContact(QStringLiteral("extra-contact"),
        QStringLiteral("Add a contact with a percent-decoded address to an account (repeatable)."),
        QStringLiteral("account:bits:address"));
    const QCommandLineOption ticket(QStringLiteral("ticket"),
        QStringLiteral("The login server issues these percent-decoded bytes as the ticket."), QStringLiteral("bytes"));
    const QCommandLineOption daLogin(QStringLiteral("dalogin"),
        QStringLiteral("The DALogin value of the nexus answer, percent-decoded."), QStringLiteral("bytes"));
    const QCommandLineOption location(QStringLiteral("location"),
        QStringLiteral("The Location value of redirects, percent-decoded."), QStringLiteral("bytes"));
    const QCommandLineOption twnChallenge(QStringLiteral("twn-challenge"),
        QStringLiteral("The challenge of USR TWN S, percent-decoded."), QStringLiteral("bytes"));
    const QCommandLineOption remRefuse(QStringLiteral("rem-refuse"),
        QStringLiteral("Answer every REM of this percent-decoded address (any list, matched without regard "
                       "to ASCII case) with '<code> <id>', default code 216; lists unchanged (repeatable)."),
        QStringLiteral("address[=code]"));
    const QCommandLineOption remDelay(QStringLiteral("rem-delay"),
        QStringLiteral("Send each REM's answer this many ms after the REM; other lines are answered at once."),
        QStringLiteral("ms"));
    const QCommandLineOption remSilent(QStringLiteral("rem-silent"),
        QStringLiteral("Never answer a REM (recorded, lists changed as usual); the connection stays open."));
    const QCommandLineOption passportHold(QStringLiteral("passport-hold"),
        QStringLiteral("The login server (/login2.srf) sends each answer this many ms after the request."),
        QStringLiteral("ms"));
    const QCommandLineOption twnTwice(QStringLiteral("twn-twice"),
        QStringLiteral("Send a second USR <id> TWN S with a new challenge: at-once (in the write of the first) "
                       "or at-login (when the login server receives a login request for that address, before "
                       "answering it). Either challenge, and any ticket issued for either, is accepted."),
        QStringLiteral("at-once|at-login"));
    const QCommandLineOption synCount(QStringLiteral("syn-count"),
        QStringLiteral("Write this text verbatim as the LST count of every full SYN reply; the records sent "
                       "are still the account's."),
        QStringLiteral("text"));
    p.addOptions({help, accounts, synthetic, dsPort, nsPort, httpsPort, certDir, cert, plain, record,
                  split, chlAt, chlText, fail, closeAt, passport, nexusForm, longLine, silentAt, inject,
                  lstRaw, extraContact, ticket, daLogin, location, twnChallenge, remRefuse, remDelay,
                  remSilent, passportHold, twnTwice, synCount});

    // QCommandLineParser treats the first list element as the program name, so a name is prepended
    // to the bare argument list. Without it, the first real argument would be lost.
    if (!p.parse(QStringList{QStringLiteral("brisvane-localservice")} + arguments)) {
        *error = p.errorText();
        return false;
    }
    if (p.isSet(help)) {
        *helpText = p.helpText();
        // Help wins over everything else. Invalid values given together with --help are never
        // checked.
        return true;
    }
    // No option takes positional arguments, so only the first stray one is named in the error.
    if (!p.positionalArguments().isEmpty()) {
        *error = QStringLiteral("unexpected argument %1").arg(p.positionalArguments().first());
        return false;
    }

    // Options are assembled in a local and copied out at the very end, which keeps *out unchanged
    // on every early return.
    Options o;
    o.accountFiles = p.values(accounts);
    o.synthetic = p.values(synthetic);
    // Each port defaults to "0". A value such as "70000" or "x" for any of the three gives the
    // same shared message.
    if (!ParsePort(p.value(dsPort), &o.dispatchPort) || !ParsePort(p.value(nsPort), &o.nsPort)
        || !ParsePort(p.value(httpsPort), &o.httpsPort)) {
        *error = QStringLiteral("ports are numbers from 0 to 65535");
        return false;
    }
    o.certDir = p.value(certDir);
    o.certName = p.value(cert);
    // The certificate name must be one of the four listed. The certificate folder and record
    // folder are taken as given and not checked here.
    if (!QStringList{QStringLiteral("good"), QStringLiteral("expired"), QStringLiteral("wronghost"),
                     QStringLiteral("unknownca")}.contains(o.certName)) {
        *error = QStringLiteral("--cert is good, expired, wronghost or unknownca");
        return false;
    }
    o.httpsPlain = p.isSet(plain);
    o.recordDir = p.value(record);
    // Checked only when given. "0" parses as a count but fails the positive test.
    if (p.isSet(split) && (!ParseCount(p.value(split), 1 << 30, &o.split) || o.split < 1)) {
        *error = QStringLiteral("--split wants a positive number");
        return false;
    }
    for (const QString& m : p.values(chlAt)) {
        Trigger t;
        if (!ParseChallengeMoment(m, &t)) {
            *error = QStringLiteral("bad --chl-at %1").arg(m);
            return false;
        }
        o.challenges.append(t);
    }
    // toLatin1 turns characters outside Latin-1 into '?', which then fails the digit test. An
    // empty value fails too, because digits starts false.
    if (p.isSet(chlText)) {
        o.challengeText = p.value(chlText).toLatin1();
        bool digits = !o.challengeText.isEmpty();
        for (char c : o.challengeText)
            digits = digits && c >= '0' && c <= '9';
        if (!digits) {
            *error = QStringLiteral("--chl-text wants digits");
            return false;
        }
    }
    // The reply is taken after the last colon, so moments that contain a colon still work:
    // "lst:3:911" gives moment "lst:3" and reply Error911. A value with no colon gets an empty
    // reply and is rejected before its moment is parsed.
    for (const QString& f : p.values(fail)) {
        const qsizetype colon = f.lastIndexOf(u':');
        const QString reply = colon < 0 ? QString() : f.mid(colon + 1);
        FailPlan plan;
        if (reply == u"911")
            plan.reply = FailReply::Error911;
        else if (reply == u"540")
            plan.reply = FailReply::Error540;
        else if (reply == u"OUT-OTH")
            plan.reply = FailReply::OutOth;
        else if (reply == u"OUT-SSD")
            plan.reply = FailReply::OutSsd;
        else if (reply == u"close")
            plan.reply = FailReply::Close;
        else {
            *error = QStringLiteral("bad --fail %1: reply is 911, 540, OUT-OTH, OUT-SSD or close").arg(f);
            return false;
        }
        if (!ParseFailMoment(f.left(colon), &plan.when)) {
            *error = QStringLiteral("bad --fail moment in %1").arg(f);
            return false;
        }
        o.fails.append(plan);
    }
    // --close-at entries keep FailPlan's default reply. They are appended after all --fail
    // entries, and --silent-at entries come after both, so o.fails holds the three groups in that
    // order.
    for (const QString& m : p.values(closeAt)) {
        FailPlan plan;
        if (!ParseFailMoment(m, &plan.when)) {
            *error = QStringLiteral("bad --close-at %1").arg(m);
            return false;
        }
        o.fails.append(plan);
    }
    // The value defaults to "ok". Matching is exact, so "OK" is rejected.
    const QString mode = p.value(passport);
    if (mode == u"ok")
        o.passport = PassportMode::Ok;
    else if (mode == u"redirect")
        o.passport = PassportMode::Redirect;
    else if (mode == u"redirect2")
        o.passport = PassportMode::Redirect2;
    else if (mode == u"redirect-http")
        o.passport = PassportMode::RedirectHttp;
    else if (mode == u"fail")
        o.passport = PassportMode::Fail;
    else if (mode == u"hang")
        o.passport = PassportMode::Hang;
    else if (mode == u"empty-ticket")
        o.passport = PassportMode::EmptyTicket;
    else if (mode == u"no-ticket")
        o.passport = PassportMode::NoTicket;
    else {
        *error = QStringLiteral("bad --passport %1").arg(mode);
        return false;
    }
    const QString form = p.value(nexusForm);
    if (form == u"classic")
        o.nexusForm = NexusForm::Classic;
    else if (form == u"revival")
        o.nexusForm = NexusForm::Revival;
    else {
        *error = QStringLiteral("bad --nexus-form %1").arg(form);
        return false;
    }
    // Zero is accepted, and so is any count up to nine digits.
    if (p.isSet(longLine)) {
        int bytes = 0;
        if (!ParseCount(p.value(longLine), 1 << 30, &bytes)) {
            *error = QStringLiteral("--long-line wants a number of bytes");
            return false;
        }
        o.longLine = bytes;
    }
    // Uses the same moment grammar as --fail, with the reply fixed to Silent.
    for (const QString& m : p.values(silentAt)) {
        FailPlan plan;
        plan.reply = FailReply::Silent;
        if (!ParseFailMoment(m, &plan.when)) {
            *error = QStringLiteral("bad --silent-at %1").arg(m);
            return false;
        }
        o.fails.append(plan);
    }
    // The value is split at the first '=', so the bytes may themselves contain '=': "syn=a=b"
    // injects "a=b" at syn. Unlike --lst-raw, the decoded bytes must not be empty, and a bad
    // escape is reported as the same format error.
    for (const QString& i : p.values(inject)) {
        const qsizetype equals = i.indexOf(u'=');
        Injection injection;
        if (equals < 0 || !ParseInjectMoment(i.left(equals), &injection.when)
            || !PercentDecodeLoose(i.mid(equals + 1).toUtf8(), &injection.bytes) || injection.bytes.isEmpty()) {
            *error = QStringLiteral("bad --inject %1: MOMENT=BYTES, percent-decoded, not empty").arg(i);
            return false;
        }
        o.injections.append(injection);
    }
    // K must be at least 1 and may appear only once. The check uses the map filled so far, so
    // "2=x" given twice fails on the second. The bytes may decode to empty.
    for (const QString& r : p.values(lstRaw)) {
        const qsizetype equals = r.indexOf(u'=');
        int k = 0;
        QByteArray bytes;
        if (equals < 0 || !ParseCount(r.left(equals), 1 << 30, &k) || k < 1
            || !PercentDecodeLoose(r.mid(equals + 1).toUtf8(), &bytes) || o.lstRaw.contains(k)) {
            *error = QStringLiteral("bad --lst-raw %1: K=BYTES with K from 1, each K once").arg(r);
            return false;
        }
        o.lstRaw.insert(k, bytes);
    }
    o.extraContacts = p.values(extraContact);
    // Pairs each option with its std::optional. An option that is not given leaves its optional
    // empty, which keeps "absent" distinct from "given as an empty string".
    const struct { const QCommandLineOption* option; std::optional<QByteArray>* into; } raw[] = {
        {&ticket, &o.ticket}, {&daLogin, &o.daLogin}, {&location, &o.location}, {&twnChallenge, &o.twnChallenge}};
    for (const auto& r : raw) {
        if (!p.isSet(*r.option))
            continue;
        QByteArray bytes;
        if (!PercentDecodeLoose(p.value(*r.option).toUtf8(), &bytes)) {
            *error = QStringLiteral("bad escape in --%1").arg(r.option->names().first());
            return false;
        }
        *r.into = bytes;
    }
    // The value is split at the last '=': "a=b@x=540" gives address "a=b@x" and code "540", while
    // "user@x" alone gets code 216. A code must be three decimal digits, so "user@x=54" fails.
    for (const QString& r : p.values(remRefuse)) {
        const qsizetype equals = r.lastIndexOf(u'=');
        const QByteArray code = equals < 0 ? QByteArray("216") : r.mid(equals + 1).toUtf8();
        QByteArray address;
        // The address is stored and checked for duplicates in lowercase. As a result, "A@x" after
        // "a@x" is an error.
        if (!PercentDecodeLoose(r.left(equals < 0 ? r.size() : equals).toUtf8(), &address) || address.isEmpty()
            || !IsDecimal(code, 3) || code.size() != 3 || o.remRefuse.contains(address.toLower())) {
            *error = QStringLiteral("bad --rem-refuse %1: ADDRESS[=CODE], the address percent-decoded and "
                                    "given once, the code three digits").arg(r);
            return false;
        }
        o.remRefuse.insert(address.toLower(), code);
    }
    // Both delays share the 0 to 600000 range. A delay that is not given keeps the Options
    // default.
    const struct { const QCommandLineOption* option; int* into; } delays[] = {
        {&remDelay, &o.remDelay}, {&passportHold, &o.passportHold}};
    for (const auto& d : delays) {
        if (p.isSet(*d.option) && !ParseCount(p.value(*d.option), 600000, d.into)) {
            *error = QStringLiteral("--%1 wants milliseconds from 0 to 600000").arg(d.option->names().first());
            return false;
        }
    }
    o.remSilent = p.isSet(remSilent);
    // The conflict test uses isSet, so even "--rem-delay 0" together with --rem-silent is an
    // error.
    if (o.remSilent && p.isSet(remDelay)) {
        *error = QStringLiteral("--rem-silent and --rem-delay exclude each other");
        return false;
    }
    // When --twn-twice is not given, twnTwice keeps the Options default. Only the two exact
    // spellings are accepted.
    if (p.isSet(twnTwice)) {
        const QString when = p.value(twnTwice);
        if (when == u"at-once")
            o.twnTwice = TwnTwice::AtOnce;
        else if (when == u"at-login")
            o.twnTwice = TwnTwice::AtLogin;
        else {
            *error = QStringLiteral("--twn-twice is at-once or at-login");
            return false;
        }
    }
    // Copied verbatim as UTF-8 with no validation, so any text, including an empty one, reaches
    // the SYN reply unchanged.
    if (p.isSet(synCount))
        o.synCount = p.value(synCount).toUtf8();
    *out = o;
    return true;
}

}  // namespace localservice
