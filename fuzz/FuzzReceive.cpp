// SPDX-FileCopyrightText: 2026 Brisvane developers
// SPDX-License-Identifier: MIT

// Server bytes, cut into chunks the input chooses, through the whole receive
// path: line routing, the list store, the stale-entry analysis and then the
// list panel's buttons, with the answers to their questions, the server's
// answers to the removals and the server's text in between taken from the
// input.
//
// What the program shows and sends is held against a model of the server's
// side built here from the delivered bytes alone (ServerModel): which entries
// of each list are stale, what each box must hold, which removals the server
// made or refused, and the digest each challenge asks for.
//
// Input layout (FuzzedDataProvider: numbers come from the end, bytes from the
// front):
//   mode byte   bit 0: Passport answers a challenge; bit 1: a yield delivers
//               the next chunk; bit 2: a message box delivers the next chunk;
//               bit 3: once the list panel shows, the chunks left wait for the
//               clicks; bits 4-6: the number of clicks; bit 7: one chunk may
//               be padded (below)
//   per click   one byte (see Click); for Delete Selected four bytes of
//               selection; for Clean and Delete Selected two bytes of answer
//               plan (see Plan) and two bytes of refusals (bit i % 16: the
//               server refuses the click's i-th removal)
//   per chunk   two bytes: size - 1 in the low 12 bits; top nibble F: the
//               connection flips first; E: with mode bit 7, the first such
//               chunk's line is padded to around the longest allowed (the low
//               2 bits choose just where)
//   the chunks' bytes, from the front
//
// Set BRISVANE_FUZZ_TRACE=1 to have every input's outcome printed.
#include "FuzzSupport.h"
#include "shell/AddressItem.h"

#include <QHash>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <fuzzer/FuzzedDataProvider.h>
#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <deque>
#include <optional>
#include <string>

namespace {

constexpr char kTarget[] = "fuzz-receive";
// Holds a space, so no single server field can carry it.
const char kPassword[] = "p@ss word";
// The address the settings remember, so the window shows it from the start.
const QString kEmail = QStringLiteral("me@x.org");

// The event loop's turns between two arrivals: enough for a whole Passport
// fetch, each request going out in one turn and answered in the next.
constexpr int kTurnsBetweenArrivals = 8;
// The longest server line taken, without its CR LF (1 MiB).
constexpr qsizetype kMaxLine = 1 << 20;
// The most records an announcement may promise, the longest address and the
// largest flag byte.
constexpr quint64 kMaxRecords = 1000000;
constexpr qsizetype kMaxAddress = 320;
constexpr quint64 kMaxFlags = 255;
// The flag bits of a record.
constexpr quint64 kOnFL = 1, kOnAL = 2, kOnBL = 4, kOnRL = 8;
// The client identifier and product key of the challenge answer.
constexpr char kClientId[] = "msmsgs@msnmsgr.com";
constexpr char kProductKey[] = "Q1P7W2E4J9R8U3S5";

// The three cleanable lists, in the order of the window's boxes.
enum List { kFL, kAL, kBL };
const char* const kListCodes[] = {"FL", "AL", "BL"};
const char* const kCaptionNames[] = {"Contact List", "Allow List", "Block List"};

fuzzsupport::Sessions* sessions = nullptr;
bool trace = false;

[[noreturn]] void Fail(const char* why, const QString& detail = {})
{
    fuzzsupport::Fail(kTarget, why, detail);
}

using fuzzsupport::HoldsControlByte;
using fuzzsupport::Printable;

// ---- Reading server text, written out here rather than taken from the client ----

// A line's first four fields, cut at every single space, and how many fields
// it has (counted up to five).
struct Cut {
    std::array<QByteArrayView, 4> f;
    int n = 0;
};

Cut CutFields(QByteArrayView line)
{
    Cut c;
    qsizetype from = 0;
    while (c.n < 5) {
        qsizetype space = from;
        while (space < line.size() && line[space] != ' ')
            ++space;
        if (c.n < 4)
            c.f[size_t(c.n)] = line.sliced(from, space - from);
        ++c.n;
        if (space == line.size())
            break;
        from = space + 1;
    }
    return c;
}

// A whole number in decimal digits only, of any length; values past `cap`
// read as cap + 1. False for anything that is not such a number.
bool Number(QByteArrayView text, quint64 cap, quint64* value)
{
    if (text.isEmpty())
        return false;
    quint64 v = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        v = std::min(cap + 1, v * 10 + quint64(c - '0'));
    }
    *value = v;
    return true;
}

// The code points of strict UTF-8 (no overlong forms, no surrogates, nothing
// past U+10FFFF); false when the bytes are not such text.
bool DecodeUtf8(QByteArrayView bytes, std::u32string* out)
{
    for (qsizetype i = 0; i < bytes.size();) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        int length;
        char32_t cp, least;
        if (b < 0x80) {
            out->push_back(b);
            ++i;
            continue;
        }
        if ((b & 0xE0) == 0xC0) {
            length = 2, cp = b & 0x1F, least = 0x80;
        } else if ((b & 0xF0) == 0xE0) {
            length = 3, cp = b & 0x0F, least = 0x800;
        } else if ((b & 0xF8) == 0xF0) {
            length = 4, cp = b & 0x07, least = 0x10000;
        } else {
            return false;
        }
        if (bytes.size() - i < length)
            return false;
        for (int k = 1; k < length; ++k) {
            const auto c = static_cast<unsigned char>(bytes[i + k]);
            if ((c & 0xC0) != 0x80)
                return false;
            cp = cp << 6 | (c & 0x3F);
        }
        if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        out->push_back(cp);
        i += length;
    }
    return true;
}

// What two addresses are compared by: UTF-8 text by its Unicode case folding,
// one code point at a time; other bytes as they are, ASCII letters folded.
// The two kinds never meet: the first byte tells them apart.
QByteArray AddressKey(QByteArrayView address)
{
    std::u32string text;
    QByteArray key;
    if (DecodeUtf8(address, &text)) {
        key.reserve(1 + qsizetype(text.size()) * 4);
        key += 'u';
        for (char32_t cp : text) {
            const char32_t folded = QChar::toCaseFolded(cp);
            key.append(reinterpret_cast<const char*>(&folded), sizeof folded);
        }
    } else {
        key.reserve(1 + address.size());
        key += 'b';
        for (char c : address)
            key += c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
    }
    return key;
}

QByteArray Md5Hex(const QByteArray& text)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_Digest(text.constData(), size_t(text.size()), digest, &size, EVP_md5(), nullptr) != 1)
        Fail("OpenSSL could not digest");
    return QByteArray(reinterpret_cast<const char*>(digest), int(size)).toHex();
}

// ---- The model -------------------------------------------------------------------

// The server's side of the session, read from every byte delivered, in order:
// the lists it sent, which removals it answered and how, and the challenges.
class ServerModel {
public:
    // Lists of addresses, in the order they came; duplicates kept.
    using Lists = std::array<std::vector<QByteArray>, 3>;

    ServerModel() { Line().clear(); }

    // Bytes as they reach the program. Nothing after a line over the limit
    // counts: the program drops it.
    void Feed(QByteArrayView bytes)
    {
        std::string& line = Line();
        while (!bytes.isEmpty() && !overflowed_) {
            const auto* lf = static_cast<const char*>(std::memchr(bytes.data(), '\n', size_t(bytes.size())));
            const qsizetype take = lf ? lf - bytes.data() + 1 : bytes.size();
            line.append(bytes.data(), size_t(take));
            bytes = bytes.sliced(take);
            const auto size = qsizetype(line.size());
            if (lf && size >= 2 && line[size_t(size - 2)] == '\r') {
                if (size - 2 > kMaxLine) {
                    overflowed_ = true;
                    break;
                }
                OnLine(QByteArrayView(line.data(), size - 2));
                line.clear();
            } else if (size - (line.back() == '\r' ? 1 : 0) > kMaxLine) {
                // Too long already, whatever follows.
                overflowed_ = true;
            }
        }
    }
    bool Overflowed() const { return overflowed_; }
    // The bytes of the line under way (a CR at its end included).
    qsizetype OpenLength() const { return qsizetype(Line().size()); }

    // The first usable SYN announced a number the program takes, and that
    // many LST lines have come.
    bool ListsComplete() const { return announced_ > 0 && records_ == announced_; }
    bool PresenceAfterLists() const { return presenceAfterLists_; }
    const Lists& Entries() const { return lists_; }
    quint64 Malformed() const { return malformed_; }
    quint64 Records() const { return records_; }
    quint64 Announced() const { return announced_; }

    // Stale: a contact-list entry whose address is not on the reverse list;
    // an allow- or block-list entry whose address is on neither the reverse
    // nor the contact list.
    Lists Stale() const
    {
        Lists stale;
        for (int l : {kFL, kAL, kBL}) {
            for (size_t i = 0; i < lists_[size_t(l)].size(); ++i) {
                const QByteArray& key = keys_[size_t(l)][i];
                const bool isStale = l == kFL ? !rl_.contains(key) : !rl_.contains(key) && !fl_.contains(key);
                if (isStale)
                    stale[size_t(l)].push_back(lists_[size_t(l)][i]);
            }
        }
        return stale;
    }

    // The removals of one click: each sent REM is owed an answer; while
    // listening, the first REM (made) or three-digit error other than 540 and
    // 911 (refused) naming its id answers it.
    void BeginRemovals()
    {
        owed_.clear();
        refused_.clear();
        answered_.clear();
    }
    bool Owe(quint64 id)
    {
        if (owed_.contains(id))
            return false;
        owed_.insert(id, refused_.size());
        refused_.push_back(false);
        answered_.push_back(false);
        return true;
    }
    void Listen(bool on) { listening_ = on; }
    bool Listening() const { return listening_; }
    qsizetype Owed() const { return owed_.size(); }
    bool Answered(qsizetype k) const { return answered_[size_t(k)]; }
    bool Refused(qsizetype k) const { return refused_[size_t(k)]; }
    qsizetype Count(bool refused) const
    {
        qsizetype n = 0;
        for (size_t k = 0; k < refused_.size(); ++k)
            n += answered_[k] && refused_[k] == refused;
        return n;
    }

    // The digests the challenges so far ask for, oldest first.
    std::deque<QByteArray>& Challenges() { return challenges_; }

private:
    // One buffer for the line under way, kept for the whole run: a line near
    // the limit then costs no fresh megabyte per input.
    static std::string& Line()
    {
        static std::string line;
        return line;
    }

    void OnLine(QByteArrayView line)
    {
        if (line.size() < 3)
            return;
        const QByteArrayView head = line.first(3);
        if (head == "SYN") {
            OnSyn(CutFields(line));
        } else if (head == "LST") {
            OnLst(CutFields(line));
        } else if (head == "CHG") {
            presenceAfterLists_ = presenceAfterLists_ || ListsComplete();
        } else if (head == "CHL") {
            const Cut c = CutFields(line);
            if (c.n >= 3)
                challenges_.push_back(Md5Hex(c.f[2].toByteArray() + kProductKey));
        } else if (head == "REM") {
            OnAnswer(CutFields(line), false);
        } else if (IsDigit(line[0]) && IsDigit(line[1]) && IsDigit(line[2]) && (line.size() == 3 || line[3] == ' ') &&
                   head != "540" && head != "911") {
            OnAnswer(CutFields(line), true);
        }
    }

    static bool IsDigit(char c) { return c >= '0' && c <= '9'; }

    void OnSyn(const Cut& c)
    {
        if (synSeen_ || c.n < 4)
            return;
        synSeen_ = true;
        quint64 n = 0;
        // 0, a non-number or too many: the session ends and no record counts.
        if (Number(c.f[3], kMaxRecords, &n) && n > 0 && n <= kMaxRecords)
            announced_ = n;
    }

    void OnLst(const Cut& c)
    {
        if (announced_ == 0 || records_ == announced_)
            return;
        ++records_;
        quint64 flags = 0;
        if (c.n < 4 || c.f[1].isEmpty() || c.f[1].size() > kMaxAddress || HoldsControlByte(c.f[1]) ||
            !Number(c.f[3], kMaxFlags, &flags) || flags > kMaxFlags) {
            ++malformed_;
            return;
        }
        const QByteArray address = c.f[1].toByteArray();
        const QByteArray key = AddressKey(address);
        const quint64 onList[] = {kOnFL, kOnAL, kOnBL};
        for (int l : {kFL, kAL, kBL}) {
            if (flags & onList[l]) {
                lists_[size_t(l)].push_back(address);
                keys_[size_t(l)].push_back(key);
            }
        }
        if (flags & kOnFL)
            fl_.insert(key);
        if (flags & kOnRL)
            rl_.insert(key);
    }

    void OnAnswer(const Cut& c, bool refused)
    {
        quint64 id = 0;
        if (!listening_ || c.n < 2 || !Number(c.f[1], quint64(INT32_MAX), &id))
            return;
        const auto it = owed_.constFind(id);
        if (it == owed_.constEnd())
            return;
        answered_[size_t(*it)] = true;
        refused_[size_t(*it)] = refused;
        owed_.erase(it);
    }

    bool overflowed_ = false;
    bool synSeen_ = false;
    quint64 announced_ = 0, records_ = 0, malformed_ = 0;
    bool presenceAfterLists_ = false;
    Lists lists_, keys_;
    QSet<QByteArray> fl_, rl_;
    QHash<quint64, qsizetype> owed_;
    std::vector<bool> refused_, answered_;
    bool listening_ = false;
    std::deque<QByteArray> challenges_;
};

// The boxes' order: letter case ignored (by Unicode case folding), ties
// broken by the exact text.
bool ShownBefore(const QString& a, const QString& foldedA, const QString& b, const QString& foldedB)
{
    if (foldedA != foldedB)
        return foldedA < foldedB;
    return a < b;
}

// The same multiset of addresses; otherwise one address that differs.
std::optional<QString> Difference(std::vector<QByteArray> shown, std::vector<QByteArray> expected)
{
    std::sort(shown.begin(), shown.end());
    std::sort(expected.begin(), expected.end());
    if (shown == expected)
        return std::nullopt;
    std::vector<QByteArray> extra, missing;
    std::set_difference(shown.begin(), shown.end(), expected.begin(), expected.end(), std::back_inserter(extra));
    std::set_difference(expected.begin(), expected.end(), shown.begin(), shown.end(), std::back_inserter(missing));
    return QStringLiteral("%1 shown, %2 expected; %3").arg(shown.size()).arg(expected.size()).arg(
        !extra.empty() ? QStringLiteral("shown but not stale (or removed): ") + Printable(extra.front())
                       : QStringLiteral("stale but not shown: ") + Printable(missing.front()));
}

// One input's run on the program.
class Run {
public:
    Run(fakes::Harness& h, const uint8_t* data, size_t size) : h_(h), input_(reinterpret_cast<const char*>(data), qsizetype(size)) {}

    void Go(FuzzedDataProvider& fdp)
    {
        const uint8_t mode = fdp.ConsumeIntegral<uint8_t>();
        const int nClicks = (mode >> 4) & 7;
        padding_ = (mode & 0x80) != 0;
        for (int i = 0; i < nClicks; ++i) {
            Click c{fdp.ConsumeIntegral<uint8_t>(), 0, 0, 0};
            const int kind = (c.action >> 2) & 3;
            if (kind == kDeleteSelected)
                c.selection = fdp.ConsumeIntegral<uint32_t>();
            if (kind == kClean || kind == kDeleteSelected) {
                c.plan = fdp.ConsumeIntegral<uint16_t>();
                c.refusals = fdp.ConsumeIntegral<uint16_t>();
            }
            clicks_.push_back(c);
        }
        // Chunk plan from the tail of the input, their bytes from the head.
        while (fdp.remaining_bytes() > 0) {
            const uint16_t ctl = fdp.ConsumeIntegral<uint16_t>();
            const size_t n = 1 + (ctl & 0x0fff);
            chunks_.push_back({QByteArray::fromStdString(fdp.ConsumeBytesAsString(n)), (ctl & 0xf000) == 0xf000,
                               (ctl & 0xf000) == 0xe000, int(ctl & 3)});
        }

        // Log In on a window that already shows the remembered address, then
        // the connection made, as Harness::Connected does.
        frmMain& form = h_.app->Main();
        form.txtPassword->setText(QString::fromUtf8(kPassword));
        form.cmdLogin_Click();
        h_.sock.connected = true;
        h_.sock.closes = 0;
        h_.sock.connects.clear();
        // Scripted Passport answers so a TWN challenge can get somewhere.
        if (mode & 1) {
            h_.http.autoAnswer = true;
            h_.http.responses.push_back({true, "PassportURLs: DALogin=login.test/ppsecure/post.srf,DAReg=x\r\n", {}});
            h_.http.responses.push_back({true, "Authentication-Info: Passport1.4 da-status=success,from-PP='t=abc&p=def'\r\n", {}});
        }
        // A yield or a box may deliver the next chunk inside a handler, as a real event loop would.
        if (mode & 2)
            h_.ui.onYield = [this](int) { DeliverIfAny(); };
        boxDelivers_ = (mode & 4) != 0;
        h_.ui.onMessage = [this](const platform::Message& m) { OnMessage(m); };
        h_.ui.onWait = [this](int) { OnWait(); };

        while (!chunks_.empty() && Running()) {
            Deliver();
            if ((mode & 8) && PanelShown())
                break;
        }
        for (const Click& c : clicks_) {
            if (!Running() || !PanelShown())
                break;
            Press(c);
        }
        while (!chunks_.empty() && Running())
            Deliver();
        SyncSent();
        if (!panelSeen_ && PanelShown())
            PanelAppeared();
        if (panelSeen_ && boxesKnown_)
            CheckBoxes("at the end");
        CheckHttp();
        if (!Running() && h_.process.ends != 1)
            Fail("restart recorded other than once");
        if (trace)
            Trace();
    }

private:
    enum Kind { kClean, kDeleteSelected, kInfo, kLogOut };
    struct Click {
        // Bits 0-1: the list (FL, AL, BL, or the one shown); bits 2-3: the
        // button (Kind); bit 4: answer No to the question; bit 5: the
        // connection is lost unnoticed first; bit 6: the next chunk arrives
        // first; bit 7: the server closes the connection first.
        uint8_t action;
        uint32_t selection;  // bit i % 32: entry i is selected
        uint16_t plan;       // Plan bits
        uint16_t refusals;   // bit i % 16: the i-th removal is refused
    };
    // How the server answers a click's removals.
    enum Plan : uint16_t {
        kReverse = 0x01,      // the last removal first
        kOnePerWait = 0x02,   // one answer per wait, not all at once
        kStray = 0x04,        // first an answer naming an id no removal carries
        kSilent = 0x08,       // no answer at all: the wait runs out
        kCodeShift = 4,       // bits 4-5: the refusal's error code (kCodes)
        kDropAfter = 0x40,    // the connection closes after the first answers
        kChunkAtWait = 0x80,  // the next chunk arrives at the first wait
        kLossShift = 8,       // bits 8-11: the connection is lost unnoticed after so many removals
    };
    static constexpr const char* kCodes[] = {"216", "201", "280", "911"};

    struct Chunk {
        QByteArray bytes;
        bool flip;
        bool pad;
        int padAt;
    };
    // A Clean or Delete Selected under way.
    struct Removal {
        int list = kFL;
        bool wholeList = false;
        bool allowed = false;              // Delete Selected, or Clean answered Yes
        std::vector<QByteArray> expected;  // the removals due, in order
        QHash<QByteArray, int> due;        // how often each address is due
        QHash<QByteArray, int> stale;      // how often the model shows each address there
        uint16_t plan = 0, refusals = 0;
        std::vector<QByteArray> ids;  // of the removals sent, as sent
        int waits = 0;
        bool strayed = false, dropped = false;
        int dones = 0;
        bool inDone = false, endedInDone = false;
    };

    bool Running() { return h_.app->Process().Running(); }
    bool PanelShown() { return !h_.app->Main().picAll->isHidden(); }

    void DeliverIfAny()
    {
        if (!chunks_.empty() && Running())
            Deliver();
    }

    void Deliver()
    {
        Chunk chunk = std::move(chunks_.front());
        chunks_.pop_front();
        if (chunk.flip)
            h_.sock.connected = !h_.sock.connected;
        ++depth_;
        nested_ += depth_ > 1;
        if (chunk.pad && padding_ && pads_ == 0) {
            ++pads_;
            Arrive(Padded(chunk.bytes, chunk.padAt));
        } else {
            model_.Feed(chunk.bytes);
            Arrive(chunk.bytes);
        }
        --depth_;
        AfterDelivery();
        // Between two arrivals the event loop runs what was posted meanwhile:
        // a Passport request goes out, its answer comes back.
        if (depth_ == 0) {
            for (int turn = 0; turn < kTurnsBetweenArrivals && Running(); ++turn)
                QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
            AfterDelivery();
        }
    }

    // The chunk followed by enough filler for its open line to end up one
    // short of the limit, at it, or one or two past it. Built in one buffer
    // kept for the run: the socket stand-in and the framer then share it
    // rather than copy it, where a fresh megabyte or two per input would cost
    // as much as several ordinary inputs.
    QByteArray Padded(const QByteArray& head, int padAt)
    {
        static QByteArray buffer = [] {
            QByteArray b;
            b.reserve(kMaxLine + 0x1000 + 8);
            return b;
        }();
        model_.Feed(head);
        const qsizetype want = kMaxLine - 1 + padAt;
        const qsizetype n = std::max<qsizetype>(0, want - model_.OpenLength());
        buffer.resize(head.size() + n);
        char* out = buffer.data();
        std::memcpy(out, head.constData(), size_t(head.size()));
        std::memset(out + head.size(), 'x', size_t(n));
        model_.Feed(QByteArrayView(buffer).sliced(head.size()));
        return buffer;
    }

    void Arrive(const QByteArray& bytes)
    {
        delivered_ += bytes.size();
        h_.sock.Arrive(bytes);
    }

    void AfterDelivery()
    {
        SyncSent();
        // The stand-in counts every send made while it was not connected;
        // the input drops the connection unnoticed (flipped chunks, clicks).
        if (h_.sock.sendsWhileDisconnected != 0)
            Fail("sent while not connected");
        // Memory stays bounded: no more than one line's worth waits.
        const LineFramer& framer = h_.app->Protocol().Framer();
        if (framer.Pending().size() > kMaxLine + 1)
            Fail("the framer holds more than a line:", QString::number(framer.Pending().size()));
        // Only the outermost delivery has seen all its bytes through.
        if (depth_ == 0 && Running() && model_.Overflowed())
            Fail("a line over the limit did not end the session");
        if (depth_ == 0 && !removal_ && !panelSeen_ && PanelShown())
            PanelAppeared();
    }

    // ---- The lists -------------------------------------------------------------

    void PanelAppeared()
    {
        panelSeen_ = true;
        if (!model_.ListsComplete())
            Fail("the lists were shown before every announced record came:",
                 QStringLiteral("%1 of %2").arg(model_.Records()).arg(model_.Announced()));
        if (!model_.PresenceAfterLists())
            Fail("the lists were shown without a CHG after the records");
        expected_ = model_.Stale();
        CheckBoxes("after the analysis");
    }

    // Each box holds the entries the model expects, in the boxes' order, and
    // its frame counts them against the whole list as downloaded.
    void CheckBoxes(const char* when)
    {
        frmMain& form = h_.app->Main();
        for (int l : {kFL, kAL, kBL}) {
            const QListWidget* box = form.Box(ListId(l));
            std::vector<QByteArray> shown;
            shown.reserve(size_t(box->count()));
            QString previous, previousFolded;
            for (int i = 0; i < box->count(); ++i) {
                const QListWidgetItem* item = box->item(i);
                const QVariant address = item->data(AddressItem::kAddressRole);
                if (address.typeId() != QMetaType::QByteArray)
                    Fail("a box entry without its address bytes:", item->text());
                shown.push_back(address.toByteArray());
                const QString text = item->text();
                const QString folded = text.toCaseFolded();
                if (i > 0 && ShownBefore(text, folded, previous, previousFolded))
                    Fail("box out of order:", QStringLiteral("%1 row %2: [%3] after [%4]")
                                                   .arg(QLatin1String(kListCodes[l])).arg(i).arg(text, previous));
                previous = text;
                previousFolded = folded;
            }
            if (const std::optional<QString> d = Difference(shown, expected_[size_t(l)]))
                Fail("a box differs from the model", QStringLiteral("%1 (%2): %3").arg(QLatin1String(kListCodes[l]),
                                                                                       QLatin1String(when), *d));
            const QString caption = QStringLiteral("%1 (%2/%3)")
                                        .arg(QLatin1String(kCaptionNames[l]))
                                        .arg(expected_[size_t(l)].size())
                                        .arg(model_.Entries()[size_t(l)].size());
            if (form.Frame(ListId(l))->title() != caption)
                Fail("a frame's caption differs from the model:",
                     QStringLiteral("[%1], expected [%2] (%3)").arg(form.Frame(ListId(l))->title(), caption, QLatin1String(when)));
        }
    }

    // ---- Clicks ----------------------------------------------------------------

    void Press(const Click& c)
    {
        frmMain& form = h_.app->Main();
        if (!panelSeen_)
            PanelAppeared();
        if (boxesKnown_)
            CheckBoxes("before a click");
        ++pressed_;
        if ((c.action & 0x40) && !chunks_.empty()) {
            Deliver();
            if (!Running())
                return;
        }
        if (c.action & 0x20)
            h_.sock.connected = false;
        if (c.action & 0x80) {
            h_.sock.Drop();
            AfterDelivery();
            if (!Running())
                return;
        }
        QRadioButton* const options[] = {form.optFL, form.optAL, form.optBL};
        int list = c.action & 3;
        if (list == 3)
            list = form.optFL->isChecked() ? kFL : form.optAL->isChecked() ? kAL : kBL;
        else
            options[list]->click();
        const bool yes = (c.action & 0x10) == 0;
        h_.ui.answers = {yes ? platform::MsgAnswer::Yes : platform::MsgAnswer::No};
        QPushButton* const clean[] = {form.cmdFL, form.cmdAL, form.cmdBL};
        QPushButton* const selected[] = {form.cmdFLSel, form.cmdALSel, form.cmdBLSel};
        const size_t messagesBefore = h_.ui.messages.size();
        const int kind = (c.action >> 2) & 3;
        QListWidget* box = form.Box(ListId(list));
        switch (kind) {
        case kClean:
            BeginRemoval(list, true, yes, c);
            clean[list]->click();
            EndRemoval();
            break;
        case kDeleteSelected:
            box->clearSelection();
            for (int i = 0; i < box->count(); ++i)
                if (c.selection & (1u << (i % 32)))
                    box->item(i)->setSelected(true);
            BeginRemoval(list, false, true, c);
            selected[list]->click();
            EndRemoval();
            break;
        case kInfo:
            form.cmdInfo->click();
            break;
        case kLogOut:
            form.cmdLogOut->click();
            break;
        }
        h_.ui.answers.clear();
        AfterDelivery();
        if (kind != kClean && kind != kDeleteSelected)
            for (size_t i = messagesBefore; i < h_.ui.messages.size(); ++i)
                if (h_.ui.messages[i].title == QLatin1String("Done"))
                    Fail("Done after a click that removes nothing");
        if (Running() && !form.isEnabled())
            Fail("the window stays disabled after a click");
        // Also after the restart that follows a contact-list removal: the
        // box is as the click left it.
        if (boxesKnown_)
            CheckBoxes("after a click");
    }

    void BeginRemoval(int list, bool wholeList, bool allowed, const Click& c)
    {
        const QListWidget* box = h_.app->Main().Box(ListId(list));
        Removal r;
        r.list = list;
        r.wholeList = wholeList;
        r.allowed = allowed;
        r.plan = c.plan;
        r.refusals = c.refusals;
        for (const QByteArray& address : expected_[size_t(list)])
            ++r.stale[address];
        for (int i = 0; i < box->count(); ++i) {
            const QByteArray address = box->item(i)->data(AddressItem::kAddressRole).toByteArray();
            if (wholeList || box->item(i)->isSelected()) {
                r.expected.push_back(address);
                ++r.due[address];
            }
        }
        removal_ = std::move(r);
        messagesAtRemoval_ = h_.ui.messages.size();
        model_.BeginRemovals();
        const int loss = (c.plan >> kLossShift) & 0x0f;
        if (loss > 0)
            h_.sock.sendsBeforeLoss = loss;
    }

    // After the click: "Done" comes once every removal was sent and
    // answered, and counts what the server made and refused; the box keeps
    // the refused entries.
    void EndRemoval()
    {
        SyncSent();
        h_.sock.sendsBeforeLoss = -1;
        Removal& r = *removal_;
        if (r.dones > 1)
            Fail("more than one Done for one click");
        if (r.dones == 1) {
            if (!r.allowed)
                Fail("Done after the question was answered No");
            if (r.ids.size() != r.expected.size())
                Fail("Done although not every removal went out:",
                     QStringLiteral("%1 of %2").arg(r.ids.size()).arg(r.expected.size()));
            if (model_.Owed() != 0)
                Fail("Done before the server answered every removal:", QString::number(model_.Owed()));
            const qsizetype made = model_.Count(false), refused = model_.Count(true);
            QString tail = QStringLiteral("\r\n\r\n%1 users have been removed.").arg(made);
            if (refused > 0)
                tail += QStringLiteral("\r\n%1 could not be removed: the server refused them.").arg(refused);
            const platform::Message* done = nullptr;
            for (size_t i = messagesAtRemoval_; i < h_.ui.messages.size() && !done; ++i)
                if (h_.ui.messages[i].title == QLatin1String("Done"))
                    done = &h_.ui.messages[i];
            if (!done->text.endsWith(tail))
                Fail("Done counts other than the server's answers:",
                     QStringLiteral("[%1], expected it to end [%2]").arg(Printable(done->text.toUtf8()), Printable(tail.toUtf8())));
            // The made ones leave the box.
            std::vector<QByteArray>& left = expected_[size_t(r.list)];
            for (qsizetype k = 0; k < qsizetype(r.expected.size()); ++k) {
                if (model_.Refused(k))
                    continue;
                const auto it = std::find(left.begin(), left.end(), r.expected[size_t(k)]);
                if (it == left.end())
                    Fail("the model lost track of an entry:", Printable(r.expected[size_t(k)]));
                left.erase(it);
            }
            // The click runs to its end unless the session ends while Done
            // is up, which leaves the box half done.
            if (r.endedInDone)
                boxesKnown_ = false;
        } else if (Running() && r.allowed && !r.expected.empty()) {
            Fail("removals due but no Done while the session goes on:",
                 QStringLiteral("%1 sent of %2").arg(r.ids.size()).arg(r.expected.size()));
        }
        model_.Listen(false);
        removal_.reset();
    }

    // The stand-in's hook while the program waits for the server's answers:
    // the server's side answers as the click's plan says.
    void OnWait()
    {
        SyncSent();
        if (!removal_)
            Fail("a wait for answers outside a removal");
        Removal& r = *removal_;
        if (h_.app->Main().isEnabled())
            Fail("the window takes input while removals are owed an answer");
        if (model_.Owed() == 0)
            Fail("still waiting after the server answered every removal:", QString::number(r.ids.size()));
        ++r.waits;
        model_.Listen(true);
        if ((r.plan & kChunkAtWait) && r.waits == 1 && !chunks_.empty()) {
            Deliver();
        } else if (r.plan & kSilent) {
            // No arrival: every tick counts towards the server wait.
            h_.app->Protocol().SilenceTick();
        } else {
            QByteArray answers;
            if (model_.OpenLength() > 0)
                answers += "\r\n";
            const QByteArray code = kListCodes[r.list];
            if ((r.plan & kStray) && !r.strayed) {
                r.strayed = true;
                answers += "REM " + QByteArray::number(r.ids.back().toLongLong() + 1) + ' ' + code + " 1 stray@x.org\r\n";
            }
            std::vector<qsizetype> owed;
            for (qsizetype k = 0; k < qsizetype(r.ids.size()); ++k)
                if (!model_.Answered(k))
                    owed.push_back(k);
            if (r.plan & kReverse)
                std::reverse(owed.begin(), owed.end());
            if (r.plan & kOnePerWait)
                owed.resize(1);
            for (qsizetype k : owed) {
                if (r.refusals & (1u << (k % 16)))
                    answers += QByteArray(kCodes[(r.plan >> kCodeShift) & 3]) + ' ' + r.ids[size_t(k)] + "\r\n";
                else
                    answers += "REM " + r.ids[size_t(k)] + ' ' + code + " 1 " + r.expected[size_t(k)] + "\r\n";
            }
            ++depth_;
            model_.Feed(answers);
            Arrive(answers);
            --depth_;
            AfterDelivery();
            if ((r.plan & kDropAfter) && !r.dropped && Running()) {
                r.dropped = true;
                h_.sock.Drop();
            }
        }
        model_.Listen(false);
    }

    void OnMessage(const platform::Message& m)
    {
        const bool done = removal_ && m.title == QLatin1String("Done");
        if (removal_) {
            if (done)
                ++removal_->dones;
            else if (removal_->inDone)
                removal_->endedInDone = true;
        }
        if (done)
            removal_->inDone = true;
        if (boxDelivers_)
            DeliverIfAny();
        if (done && removal_)
            removal_->inDone = false;
    }

    // ---- What went out ---------------------------------------------------------

    // Every send since the last look: one command line without control bytes
    // (a challenge answer carries its digest after it); each REM names the
    // next entry due in the click under way, which the model calls stale on
    // that list and which its box still shows.
    void SyncSent()
    {
        for (; seen_ < h_.sock.sent.size(); ++seen_) {
            const QByteArray& sent = h_.sock.sent[seen_];
            qsizetype end = 0;
            while (end + 1 < sent.size() && !(sent[end] == '\r' && sent[end + 1] == '\n'))
                ++end;
            const QByteArrayView line(sent.constData(), end + 1 < sent.size() ? end : sent.size());
            if (HoldsControlByte(line))
                Fail("control byte in a sent line:", Printable(sent));
            const Cut f = CutFields(line);
            if (f.f[0] == "QRY") {
                const QByteArrayView digest = QByteArrayView(sent).sliced(std::min(sent.size(), end + 2));
                if (model_.Challenges().empty())
                    Fail("a challenge answer without a challenge:", Printable(sent));
                if (f.n != 4 || f.f[2] != kClientId || f.f[3] != "32" || digest != model_.Challenges().front())
                    Fail("a wrong challenge answer:", Printable(sent) + QStringLiteral(", expected digest ") +
                                                          QString::fromLatin1(model_.Challenges().front()));
                model_.Challenges().pop_front();
            }
            // Nothing is ever added to a list. No code path sends ADD; this
            // stays as the guard against one.
            if (f.f[0] == "ADD")
                Fail("the client added to a list:", Printable(line));
            if (f.f[0] == "REM")
                OnRemovalSent(f, sent);
        }
    }

    void OnRemovalSent(const Cut& f, const QByteArray& sent)
    {
        if (!removal_ || !removal_->allowed)
            Fail("a removal nobody asked for:", Printable(sent));
        Removal& r = *removal_;
        const size_t k = r.ids.size();
        if (k >= r.expected.size())
            Fail("more removals than entries due:", Printable(sent));
        quint64 id = 0;
        if (f.n != 4 || !Number(f.f[1], quint64(INT32_MAX), &id))
            Fail("malformed removal:", Printable(sent));
        if (f.f[2] != kListCodes[r.list])
            Fail("a removal names another list:", Printable(sent));
        if (f.f[3] != r.expected[k])
            Fail("a removal out of the box's order:", Printable(sent) + QStringLiteral(", expected ") + Printable(r.expected[k]));
        // Stale on that list by the model's own reckoning, and still shown.
        if (r.stale.value(r.expected[k]) < r.due.value(r.expected[k]))
            Fail("a removal of an address the model does not call stale there:", Printable(sent));
        if (!model_.Owe(id))
            Fail("two removals with one transaction id:", Printable(sent));
        r.ids.push_back(f.f[1].toByteArray());
    }

    // Only the challenge inside the Authorization value comes from the input
    // here (the Passport answers are scripted): it must not carry a control
    // byte into the header. The password travels only there.
    void CheckHttp()
    {
        for (const fakes::Http::Request& r : h_.http.requests) {
            for (const QByteArray& header : r.rawHeaders) {
                if (HoldsControlByte(header))
                    Fail("control byte in a header:", Printable(header));
            }
        }
        // No code path puts the password on the socket; the guard stays
        // because a ticket or an answer built wrongly could.
        for (const QByteArray& secret : fuzzsupport::Secrets(input_, kPassword))
            if (fuzzsupport::Holds(h_.sock.wire, secret))
                Fail("the password was sent on the socket");
    }

    void Trace()
    {
        frmMain& form = h_.app->Main();
        QStringList titles = h_.ui.Titles();
        std::fprintf(stderr, "trace: running=%d panel=%d records=%llu/%llu malformed=%llu boxes=%d/%d/%d clicks=%d "
                             "nested=%d pads=%d delivered=%lld sends=%zu waits=%d messages=[%s]\n",
                     Running(), PanelShown(), (unsigned long long)model_.Records(), (unsigned long long)model_.Announced(),
                     (unsigned long long)model_.Malformed(), form.lstFL->count(), form.lstAL->count(), form.lstBL->count(),
                     pressed_, nested_, pads_, (long long)delivered_, h_.sock.sent.size(), h_.ui.waits,
                     qPrintable(titles.join(QLatin1Char('|'))));
    }

    fakes::Harness& h_;
    QByteArrayView input_;
    std::vector<Click> clicks_;
    std::deque<Chunk> chunks_;
    ServerModel model_;
    ServerModel::Lists expected_;  // what each box must hold
    bool panelSeen_ = false;
    bool boxesKnown_ = true;       // expected_ still says what the boxes hold
    std::optional<Removal> removal_;
    size_t messagesAtRemoval_ = 0;
    size_t seen_ = 0;  // sends looked at
    bool padding_ = false, boxDelivers_ = false;
    int pads_ = 0, depth_ = 0, nested_ = 0, pressed_ = 0;
    qint64 delivered_ = 0;
};

}  // namespace

// Leaner bookkeeping than the defaults: a 16 MB quarantine still catches a use
// after free within an input, and eight frames still locate an allocation,
// where the defaults spend a good quarter of the time per input.
extern "C" const char* __asan_default_options() { return "quarantine_size_mb=16:malloc_context_size=8"; }

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzzsupport::StartApplication(argc, argv);
    sessions = new fuzzsupport::Sessions(kTarget, kEmail);
    trace = qEnvironmentVariableIntValue("BRISVANE_FUZZ_TRACE") != 0;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider fdp(data, size);
    Run run(sessions->Begin(), data, size);
    run.Go(fdp);
    return 0;
}
