// SPDX-FileCopyrightText: 2026 Brisvane developers
// SPDX-License-Identifier: MIT

// Server bytes, cut into chunks the input chooses, through the whole receive
// path: line routing, the list store, the stale-entry analysis on its worker
// and then the list panel's buttons, with the answers to their questions, the
// server's answers to the removals and the server's text in between taken
// from the input.
//
// Nothing in the program waits: the harness drives it by events, as the event
// loop would, and decides the order. The input places its bytes between
// arrivals, after the event loop has had its turn or before it (back to
// back), while the analysis worker runs, while a removal run owes answers,
// while a question is up and at ticks of the silence watch.
//
// What the program shows and sends is held against a model of the server's
// side built here from the delivered bytes alone (ServerModel): which entries
// of each list are stale, what each box must hold, which removals the server
// made or refused, the digest each challenge asks for, and when silence ends
// the session.
//
// Input layout (FuzzedDataProvider: numbers come from the end, bytes from the
// front):
//   mode byte   bit 0: Passport answers a challenge; bit 1: the progress
//               dialog's Cancel is pressed while the analysis runs, its result
//               comes while the question is up, and the answer is No; bit 2:
//               a message box delivers the next chunk; bit 3: once the list
//               panel shows, the chunks left wait for the clicks; bits 4-6: the
//               number of clicks; bit 7: one chunk may be padded (below)
//   per click   one byte (see Click); for Delete Selected four bytes of
//               selection; for Clean and Delete Selected two bytes of answer
//               plan (see Plan) and two bytes of refusals (bit i % 16: the
//               server refuses the click's i-th removal)
//   per chunk   two bytes: size - 1 in the low 12 bits; the top nibble
//               F: the connection flips first; E: with mode bit 7, the first
//               such chunk's line is padded to around the longest allowed
//               (the low 2 bits choose just where); D: back to back, the next
//               chunk arrives before the event loop's turn; C: a whole wait of
//               silence-watch ticks first; B: one tick short of the sign-in's
//               whole wait first (a removal's whole wait)
//   the chunks' bytes, from the front
//
// Set BRISVANE_FUZZ_TRACE=1 to have every input's outcome printed.
#include "FuzzSupport.h"
#include "lists/Cleaning.h"
#include "lists/frmProg.h"
#include "passport/mdlSSL.h"
#include "shell/ListBox.h"

#include <QAbstractEventDispatcher>
#include <QElapsedTimer>
#include <QHash>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QTimer>
#include <fuzzer/FuzzedDataProvider.h>
#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <deque>
#include <functional>
#include <optional>
#include <string>

namespace {

constexpr char kTarget[] = "fuzz-receive";
// Holds a space, so no single server field can carry it.
const char kPassword[] = "p@ss word";
// The address the settings remember, so the window shows it from the start.
const QString kEmail = QStringLiteral("me@x.org");
// The servers' allowed silence: the window's own silence-watch timer then
// ticks every 17 hours or so, never within a run; the harness gives the ticks.
constexpr int kServerWaitSeconds = 1000000;
// Ticks of the silence watch per wait, as the program counts them.
constexpr int kSilenceTicks = SilenceWatch::kTicksPerWait;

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
    // counts: the program drops it. Nor does anything after a transfer to a
    // notification server in the same arrival: the program leaves it behind
    // with the server it leaves.
    void Feed(QByteArrayView bytes)
    {
        std::string& line = Line();
        while (!bytes.isEmpty() && !overflowed_ && !transferred_) {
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
                ++lines_;
                OnLine(QByteArrayView(line.data(), size - 2));
                line.clear();
            } else if (size - (line.back() == '\r' ? 1 : 0) > kMaxLine) {
                // Too long already, whatever follows.
                overflowed_ = true;
            }
        }
    }
    bool Overflowed() const { return overflowed_; }
    // The arrival is over: the next one is read again after a transfer.
    void EndArrival() { transferred_ = false; }
    // Lines read so far: each one is a sign of life from the server.
    quint64 Lines() const { return lines_; }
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
        answeredCount_ = 0;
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
    qsizetype AnsweredCount() const { return answeredCount_; }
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
        if (head == "XFR") {
            const Cut c = CutFields(line);
            transferred_ = c.n >= 4 && c.f[2] == "NS" && c.f[3].contains(':');
        } else if (head == "SYN") {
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
        ++answeredCount_;
        refused_[size_t(*it)] = refused;
        owed_.erase(it);
    }

    bool overflowed_ = false;
    bool transferred_ = false;
    quint64 lines_ = 0;
    bool synSeen_ = false;
    quint64 announced_ = 0, records_ = 0, malformed_ = 0;
    bool presenceAfterLists_ = false;
    Lists lists_, keys_;
    QSet<QByteArray> fl_, rl_;
    QHash<quint64, qsizetype> owed_;
    std::vector<bool> refused_, answered_;
    qsizetype answeredCount_ = 0;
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
    Run(fakes::Harness& h, const uint8_t* data, size_t size) : h_(h), input_(reinterpret_cast<const char*>(data), qsizetype(size))
    {
    }
    ~Run()
    {
        h_.ui.onMessage = nullptr;
    }
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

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
            const int kind = ctl >> 12;
            chunks_.push_back({QByteArray::fromStdString(fdp.ConsumeBytesAsString(n)), kind == 0xf, kind == 0xe,
                               int(ctl & 3), kind == 0xd,
                               kind == 0xc ? kSilenceTicks + 1 : kind == 0xb ? kSilenceTicks : 0});
        }

        // Log In on a window that already shows the remembered address, then
        // the connection made, as Harness::Connected does.
        frmMain& form = h_.app->Main();
        form.Control<QLineEdit>("txtPassword")->setText(QString::fromUtf8(kPassword));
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
        cancelAnalysis_ = (mode & 2) != 0;
        // A modal box runs the event loop: the next chunk may arrive while it is up.
        boxDelivers_ = (mode & 4) != 0;
        h_.ui.onMessage = [this](const platform::Message& m) { OnMessage(m); };

        while (!chunks_.empty() && Running()) {
            Deliver();
            if ((mode & 8) && PanelShown())
                break;
        }
        for (const Click& c : clicks_) {
            Quiesce();
            if (!Running() || !PanelShown())
                break;
            Press(c);
        }
        while (!chunks_.empty() && Running())
            Deliver();
        // The event loop runs until nothing is left for it, as after the
        // server's last byte.
        Quiesce();
        SyncSent();
        if (!panelSeen_ && PanelShown())
            PanelAppeared();
        if (panelSeen_ && boxesKnown_)
            CheckBoxes("at the end");
        // The lists came and the presence change was confirmed: the analysis
        // must have ended in the panel unless the session ended.
        if (Running() && model_.PresenceAfterLists() && !PanelShown())
            Fail("the lists are in and confirmed, but the panel never showed");
        CheckHttp();
        CheckEndings();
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
    // How the server answers a click's removals. The removals owe answers
    // from the click on; the harness then takes turns, each one arrival of
    // answers (or of the input's next chunk, or nothing) with the event loop's
    // turn after it, then ticks of the silence watch, until the run is over.
    enum Plan : uint16_t {
        kReverse = 0x01,      // the last removal first
        kOnePerTurn = 0x02,   // one answer per turn, not all that are owed
        kStray = 0x04,        // first an answer naming an id no removal carries yet
        kSilent = 0x08,       // no answer at all: a whole wait of ticks per turn
        kCodeShift = 4,       // bits 4-5: the refusal's error code (kCodes)
        kDropAfter = 0x40,    // the connection closes after the first turn
        kChunkAtTurn = 0x80,  // the first turn brings the next chunk instead of answers
        kLossShift = 8,       // bits 8-11: the connection is lost unnoticed after so many removals
        kTicksShift = 12,     // bits 12-13: ticks after each turn (kTurnTicks)
        kLoopFirst = 0x4000,  // the event loop has its turn before the first answers
        kCancel = 0x8000,     // Cancel at the first turn, whose arrival comes while the question is up; answered No
    };
    static constexpr const char* kCodes[] = {"216", "201", "280", "911"};
    // None, one, one short of a removal's whole wait, and that whole wait.
    static constexpr int kTurnTicks[] = {0, 1, kSilenceTicks, kSilenceTicks + 1};

    struct Chunk {
        QByteArray bytes;
        bool flip;
        bool pad;
        int padAt;
        bool backToBack;  // the event loop gets no turn before the next arrival
        int ticksBefore;  // ticks of the silence watch before it arrives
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
        bool strayed = false, dropped = false;
        int dones = 0;
        bool endedInDone = false;
    };

    // The longest the harness runs the event loop for an event it awaits.
    static constexpr int kWaitBoundMs = 3000;

    bool Running() { return h_.app->Process().Running(); }
    bool PanelShown() { return !h_.app->Main().Control<QWidget>("picAll")->isHidden(); }

    // ---- Arrivals and the event loop ------------------------------------------------

    void DeliverIfAny()
    {
        if (!chunks_.empty() && Running())
            Deliver();
    }

    void Deliver()
    {
        Chunk chunk = std::move(chunks_.front());
        chunks_.pop_front();
        for (int i = 0; i < chunk.ticksBefore; ++i)
            Tick();
        if (chunk.flip)
            h_.sock.connected = !h_.sock.connected;
        SyncSent();
        const bool confirmedBefore = model_.PresenceAfterLists();
        ++depth_;
        nested_ += depth_ > 1;
        const QByteArray* bytes = &chunk.bytes;
        if (chunk.pad && padding_ && pads_ == 0) {
            ++pads_;
            bytes = &Padded(chunk.bytes, chunk.padAt);
        } else {
            model_.Feed(chunk.bytes);
        }
        // The arrival that confirms the presence starts the analysis; with
        // Cancel to press while it runs, the event loop's first turn comes
        // while the question is up.
        const bool startsAnalysis = !confirmedBefore && model_.PresenceAfterLists();
        const bool direct = chunk.backToBack || (cancelAnalysis_ && startsAnalysis);
        if (direct)
            ArriveDirect(*bytes);
        else
            Arrive(*bytes);
        --depth_;
        AfterDelivery();
        if (cancelAnalysis_ && startsAnalysis && AnalysisUnderWay())
            CancelAnalysis();
        if (!direct && depth_ == 0)
            WaitForAnalysis();
    }

    // The chunk followed by enough filler for its open line to end up one
    // short of the limit, at it, or one or two past it. Built in one buffer
    // kept for the run: the socket stand-in and the framer then share it
    // rather than copy it, where a fresh megabyte or two per input would cost
    // as much as several ordinary inputs.
    const QByteArray& Padded(const QByteArray& head, int padAt)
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

    // An arrival is over in the model: a line in it restarts the sign-in's
    // wait, bytes that end no line do not.
    void Heard()
    {
        model_.EndArrival();
        if (model_.Lines() != linesHeard_)
            signInTicks_ = 0;
        linesHeard_ = model_.Lines();
    }

    // The bytes arrive; then the event loop runs what is due.
    void Arrive(const QByteArray& bytes)
    {
        delivered_ += bytes.size();
        Heard();
        h_.sock.Arrive(bytes);
    }

    // The bytes arrive as the socket delivers them, and the next event is
    // another arrival: what the program left for the event loop waits.
    void ArriveDirect(const QByteArray& bytes)
    {
        delivered_ += bytes.size();
        Heard();
        ++direct_;
        h_.app->Protocol().OnDataArrival(bytes);
    }

    // The bytes go to the model of the server first, then to the program.
    void Send(const QByteArray& bytes)
    {
        SyncSent();
        ++depth_;
        model_.Feed(bytes);
        Arrive(bytes);
        --depth_;
        AfterDelivery();
    }

    // One tick of the program's one clock, as its timer gives it: the
    // session's watch, the ticket fetch's and the removals'. A whole wait of ticks with
    // nothing heard ends the session as Timed Out, and nothing shorter does.
    void Tick()
    {
        SyncSent();
        if (removal_) {
            // Every answer to an owed removal, and every slice sent, starts
            // the removals' wait again.
            const qsizetype answered = model_.AnsweredCount();
            if (answered != quietAnswered_ || removal_->ids.size() != quietSent_)
                runQuiet_ = 0;
            quietAnswered_ = answered;
            quietSent_ = removal_->ids.size();
        }
        const bool owes = removal_ && Running() && h_.app->Lists().Removing() && model_.Owed() > 0;
        if (owes)
            ++runQuiet_;
        // The session's watch runs from Log In until the presence change is
        // confirmed; the first tick after an arrival only starts its count.
        // While the ticket is fetched the server waits for us: that silence
        // is not counted, and the count starts afresh after the fetch.
        const bool watching = Running() && !model_.PresenceAfterLists();
        if (watching)
            signInTicks_ = h_.app->SSL().Fetching() ? 0 : signInTicks_ + 1;
        // Either wait's first tick may come right after what started it, so a
        // whole wait is one tick more than kSilenceTicks.
        const bool due = (owes && runQuiet_ > kSilenceTicks) || (watching && signInTicks_ > kSilenceTicks);
        timeoutAllowed_ = timeoutAllowed_ || due;
        ++ticks_;
        h_.app->Tick();
        fakes::Settle();
        AfterDelivery();
        if (due && Running())
            Fail("a whole wait of silence did not end the session:",
                 QStringLiteral("%1 ticks since the last line, %2 since the last answer to a removal")
                     .arg(signInTicks_).arg(runQuiet_));
    }

    // The event loop runs with a bound, as a test waits for an event.
    void WaitFor(const std::function<bool()>& happened, const char* what)
    {
        if (happened())
            return;
        // Wakes the loop at the bound, whatever else is due.
        QTimer wake;
        wake.setSingleShot(true);
        wake.start(kWaitBoundMs);
        QElapsedTimer since;
        since.start();
        while (!happened()) {
            if (since.elapsed() >= kWaitBoundMs)
                Fail("no event within the bound:", QString::fromLatin1(what));
            QCoreApplication::eventDispatcher()->processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        }
    }

    // The analysis worker's result has come in, on the window's thread: the
    // one event of a session the harness does not cause itself.
    bool ResultIn() { return h_.app->Lists().AnalysisResultIn(); }

    // The analysis started once the window took no more input before the
    // list panel, and it has reported when its worker's result came in.
    bool AnalysisUnderWay()
    {
        if (!analysisStarted_ && !panelSeen_ && !PanelShown() && !h_.app->Main().isEnabled())
            analysisStarted_ = true;
        return analysisStarted_ && !ResultIn();
    }

    void WaitForAnalysis()
    {
        if (!AnalysisUnderWay())
            return;
        WaitFor([this] { return ResultIn(); }, "the analysis's result");
        fakes::Settle();
        AfterDelivery();
    }

    // What the event loop holds runs, and the analysis reports.
    void Quiesce()
    {
        fakes::Settle();
        AfterDelivery();
        WaitForAnalysis();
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
        if (!ResultIn())
            Fail("the lists were shown before the analysis reported");
        expected_ = model_.Stale();
        CheckBoxes("after the analysis");
    }

    // Each box holds the entries the model expects, in the boxes' order, and
    // its frame counts them against the whole list as downloaded.
    void CheckBoxes(const char* when)
    {
        frmMain& form = h_.app->Main();
        for (int l : {kFL, kAL, kBL}) {
            const ListBox* box = form.Box(ListId(l));
            const QAbstractItemModel* shownModel = box->model();
            const int rows = shownModel->rowCount();
            if (rows != box->count())
                Fail("a box shows another number of rows than it holds");
            std::vector<QByteArray> shown;
            shown.reserve(size_t(rows));
            QString previous, previousFolded;
            for (int i = 0; i < rows; ++i) {
                shown.push_back(box->Address(i));
                // What the screen and a screen reader get.
                const QString text = shownModel->data(shownModel->index(i, 0), Qt::DisplayRole).toString();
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
            Quiesce();
            if (!Running())
                return;
        }
        if (c.action & 0x20)
            h_.sock.connected = false;
        if (c.action & 0x80) {
            h_.sock.Drop();
            Quiesce();
            if (!Running())
                return;
        }
        QRadioButton* const options[] = {form.Control<QRadioButton>("optFL"), form.Control<QRadioButton>("optAL"), form.Control<QRadioButton>("optBL")};
        int list = c.action & 3;
        if (list == 3)
            list = form.Control<QRadioButton>("optFL")->isChecked() ? kFL : form.Control<QRadioButton>("optAL")->isChecked() ? kAL : kBL;
        else
            options[list]->click();
        const bool yes = (c.action & 0x10) == 0;
        h_.ui.answers = {yes ? platform::MsgAnswer::Yes : platform::MsgAnswer::No};
        QPushButton* const clean[] = {form.Control<QPushButton>("cmdFL"), form.Control<QPushButton>("cmdAL"), form.Control<QPushButton>("cmdBL")};
        QPushButton* const selected[] = {form.Control<QPushButton>("cmdFLSel"), form.Control<QPushButton>("cmdALSel"), form.Control<QPushButton>("cmdBLSel")};
        const size_t messagesBefore = h_.ui.messages.size();
        const int kind = (c.action >> 2) & 3;
        ListBox* box = form.Box(ListId(list));
        switch (kind) {
        case kClean:
            BeginRemoval(list, true, yes, c);
            clean[list]->click();
            h_.ui.answers.clear();
            AwaitAnswers();
            EndRemoval();
            break;
        case kDeleteSelected:
            Select(box, c.selection);
            BeginRemoval(list, false, true, c);
            selected[list]->click();
            AwaitAnswers();
            EndRemoval();
            break;
        case kInfo:
            form.Control<QPushButton>("cmdInfo")->click();
            break;
        case kLogOut:
            loggedOut_ = true;
            form.Control<QPushButton>("cmdLogOut")->click();
            break;
        }
        h_.ui.answers.clear();
        Quiesce();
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

    // Entry i is chosen when bit i % 32 is set: a run of chosen entries as one
    // range, as a shift-click makes it.
    static void Select(ListBox* box, uint32_t bits)
    {
        const auto chosen = [bits](int i) { return (bits & (1u << (i % 32))) != 0; };
        box->clearSelection();
        QItemSelection ranges;
        const QAbstractItemModel* model = box->model();
        for (int i = 0; i < box->count();) {
            if (!chosen(i)) {
                ++i;
                continue;
            }
            int last = i;
            while (last + 1 < box->count() && chosen(last + 1))
                ++last;
            ranges.select(model->index(i, 0), model->index(last, 0));
            i = last + 1;
        }
        box->selectionModel()->select(ranges, QItemSelectionModel::Select);
    }

    void BeginRemoval(int list, bool wholeList, bool allowed, const Click& c)
    {
        const ListBox* box = h_.app->Main().Box(ListId(list));
        Removal r;
        r.list = list;
        r.wholeList = wholeList;
        r.allowed = allowed;
        r.plan = c.plan;
        r.refusals = c.refusals;
        for (const QByteArray& address : expected_[size_t(list)])
            ++r.stale[address];
        for (int i = 0; i < box->count(); ++i) {
            if (wholeList || box->IsSelected(i)) {
                r.expected.push_back(box->Address(i));
                ++r.due[box->Address(i)];
            }
        }
        removal_ = std::move(r);
        model_.BeginRemovals();
        model_.Listen(true);
        runQuiet_ = 0;
        quietAnswered_ = 0;
        quietSent_ = 0;
        const int loss = (c.plan >> kLossShift) & 0x0f;
        if (loss > 0)
            h_.sock.sendsBeforeLoss = loss;
    }

    // The click has sent the first removals; the server's side answers them
    // in turns, as the click's plan says, until the run is over: answered
    // (then "Done"), timed out, or ended with the session.
    void AwaitAnswers()
    {
        frmMain& form = h_.app->Main();
        const uint16_t plan = removal_->plan;
        if (plan & kLoopFirst)
            fakes::Settle();
        AfterDelivery();
        const int ticks = (plan & kSilent) ? kSilenceTicks + 1 : kTurnTicks[(plan >> kTicksShift) & 3];
        const size_t turns = removal_->expected.size() + 4;
        for (size_t turn = 0; Running() && h_.app->Lists().Removing(); ++turn) {
            if (turn > turns)
                Fail("the removals neither end nor move on:", QString::number(turn));
            if (form.isEnabled())
                Fail("the window takes input while removals are owed an answer");
            const qsizetype answered = model_.AnsweredCount();
            const size_t sent = removal_->ids.size();
            const auto arrival = [this, turn, plan] {
                if (turn == 0 && (plan & kChunkAtTurn) && !chunks_.empty())
                    Deliver();
                else if (plan & kSilent)
                    fakes::Settle();
                else
                    Answer();
            };
            if (turn == 0 && (plan & kCancel))
                CancelRemovals(arrival);
            else
                arrival();
            for (int i = 0; i < ticks && Running() && h_.app->Lists().Removing(); ++i)
                Tick();
            if ((plan & kDropAfter) && !removal_->dropped && Running()) {
                removal_->dropped = true;
                h_.sock.Drop();
                fakes::Settle();
                AfterDelivery();
            }
            SyncSent();
            if (!Running() || !h_.app->Lists().Removing())
                break;
            if (turn > 0 && ticks == 0 && model_.AnsweredCount() == answered && removal_->ids.size() == sent) {
                if (model_.Owed() == 0 && removal_->ids.size() == removal_->expected.size())
                    Fail("still waiting after the server answered every removal:", QString::number(sent));
                Fail("the removals neither end nor move on:",
                     QStringLiteral("%1 sent of %2, %3 owed").arg(sent).arg(removal_->expected.size()).arg(model_.Owed()));
            }
        }
    }

    // One turn's answers: every removal sent and owed an answer, or one of
    // them, in order or the last first, after an answer naming no removal
    // sent yet if the plan says so.
    void Answer()
    {
        SyncSent();
        Removal& r = *removal_;
        QByteArray answers;
        const QByteArray code = kListCodes[r.list];
        if ((r.plan & kStray) && !r.strayed && !r.ids.empty()) {
            r.strayed = true;
            answers += "REM " + QByteArray::number(r.ids.back().toLongLong() + 1) + ' ' + code + " 1 stray@x.org\r\n";
        }
        std::vector<qsizetype> owed;
        for (qsizetype k = 0; k < qsizetype(r.ids.size()); ++k)
            if (!model_.Answered(k))
                owed.push_back(k);
        if (r.plan & kReverse)
            std::reverse(owed.begin(), owed.end());
        if ((r.plan & kOnePerTurn) && !owed.empty())
            owed.resize(1);
        for (qsizetype k : owed) {
            if (r.refusals & (1u << (k % 16)))
                answers += QByteArray(kCodes[(r.plan >> kCodeShift) & 3]) + ' ' + r.ids[size_t(k)] + "\r\n";
            else
                answers += "REM " + r.ids[size_t(k)] + ' ' + code + " 1 " + r.expected[size_t(k)] + "\r\n";
        }
        if (answers.isEmpty()) {
            // Nothing to answer: the event loop still has its turn.
            fakes::Settle();
            AfterDelivery();
            return;
        }
        // The answers start on a line of their own.
        if (model_.OpenLength() > 0)
            answers.prepend("\r\n");
        Send(answers);
    }

    // After the click's run: the box keeps the refused entries, the model
    // follows what the server made.
    void EndRemoval()
    {
        SyncSent();
        h_.sock.sendsBeforeLoss = -1;
        Removal& r = *removal_;
        if (r.dones == 1) {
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
            // A changed contact list is downloaded afresh.
            if (r.list == kFL && Running())
                Fail("the contact list changed but the session goes on");
        } else if (Running() && r.allowed && !r.expected.empty()) {
            Fail("removals due but no Done while the session goes on:",
                 QStringLiteral("%1 sent of %2").arg(r.ids.size()).arg(r.expected.size()));
        }
        model_.Listen(false);
        removal_.reset();
    }

    // "Done" comes once every removal was sent and answered, and counts what
    // the server made and refused.
    void OnDone(const platform::Message& m)
    {
        Removal& r = *removal_;
        if (++r.dones > 1)
            Fail("more than one Done for one click");
        if (!r.allowed)
            Fail("Done after the question was answered No");
        if (questionUp_)
            Fail("Done while the Cancel question is up");
        if (r.ids.size() != r.expected.size())
            Fail("Done although not every removal went out:",
                 QStringLiteral("%1 of %2").arg(r.ids.size()).arg(r.expected.size()));
        if (model_.Owed() != 0)
            Fail("Done before the server answered every removal:", QString::number(model_.Owed()));
        const qsizetype made = model_.Count(false), refused = model_.Count(true);
        QString tail = QStringLiteral("\r\n\r\n%1 users have been removed.").arg(made);
        if (refused > 0)
            tail += QStringLiteral("\r\n%1 could not be removed: the server refused them.").arg(refused);
        if (!m.text.endsWith(tail))
            Fail("Done counts other than the server's answers:",
                 QStringLiteral("[%1], expected it to end [%2]").arg(Printable(m.text.toUtf8()), Printable(tail.toUtf8())));
        if (r.list == kFL)
            contactListDone_ = true;
    }

    // ---- The progress dialog's Cancel -----------------------------------------

    // Its Cancel, as the user presses it: the dialog shows at once for the
    // analysis, and for removals only after a delay the harness does not
    // wait for, so there the dialog's handler is called.
    void PressCancel(std::function<void()> whileAsked)
    {
        ++cancels_;
        questionAction_ = std::move(whileAsked);
        h_.ui.answers = {platform::MsgAnswer::No};
        frmMain& form = h_.app->Main();
        frmProg* dialog = form.findChild<frmProg*>();
        if (dialog && dialog->isVisible())
            dialog->cmdCancel->click();
        else
            form.CancelClicked();
        h_.ui.answers.clear();
        if (questionAction_)
            Fail("Cancel asked no question");
    }

    // While the question is up the worker's result comes in; the lists wait
    // for the answer.
    void CancelAnalysis()
    {
        PressCancel([this] {
            WaitFor([this] { return ResultIn(); }, "the analysis's result while the Cancel question is up");
            fakes::Settle();
            if (PanelShown())
                Fail("the lists were shown while the Cancel question was up");
        });
        Quiesce();
    }

    // The turn's arrival comes while the question is up; "Done" waits for
    // the answer.
    void CancelRemovals(const std::function<void()>& arrival)
    {
        PressCancel(arrival);
        fakes::Settle();
        AfterDelivery();
    }

    // ---- Boxes -----------------------------------------------------------------

    void OnMessage(const platform::Message& m)
    {
        SyncSent();
        const bool done = removal_ && m.title == QLatin1String("Done");
        if (done)
            OnDone(m);
        if (m.buttons == platform::MsgButtons::Ok && !done && !infoTitles_.contains(m.title)) {
            // Every other box with only OK is a session's ending.
            ++endings_;
            if (m.title == QLatin1String("Connection Timed Out") && !timeoutAllowed_)
                Fail("timed out before a whole wait of silence:",
                     QStringLiteral("%1 ticks since the last line, %2 since the last answer to a removal")
                         .arg(signInTicks_).arg(runQuiet_));
            if (m.title == QLatin1String("Contact List Changes") && !contactListDone_)
                Fail("a contact-list change reported without one made");
        }
        if (questionAction_ && m.text == QLatin1String("Are you sure you want to cancel the process?")) {
            questionUp_ = true;
            std::exchange(questionAction_, nullptr)();
            questionUp_ = false;
        }
        if (boxDelivers_)
            DeliverIfAny();
        if (done && removal_ && !Running())
            removal_->endedInDone = true;
    }

    // A session ends with one box and one restart, except at Log Out, which
    // restarts without a box.
    void CheckEndings()
    {
        if (Running()) {
            if (endings_ != 0 || h_.process.ends != 0)
                Fail("an ending shown while the session goes on");
            return;
        }
        if (h_.process.ends != 1)
            Fail("restart recorded other than once");
        if (endings_ != (loggedOut_ ? 0 : 1))
            Fail("the session ended with other than one message:", QString::number(endings_));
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
                             "nested=%d direct=%d pads=%d delivered=%lld sends=%zu ticks=%d cancels=%d messages=[%s]\n",
                     Running(), PanelShown(), (unsigned long long)model_.Records(), (unsigned long long)model_.Announced(),
                     (unsigned long long)model_.Malformed(), form.Control<ListBox>("lstFL")->count(), form.Control<ListBox>("lstAL")->count(), form.Control<ListBox>("lstBL")->count(),
                     pressed_, nested_, direct_, pads_, (long long)delivered_, h_.sock.sent.size(), ticks_, cancels_,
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
    size_t seen_ = 0;  // sends looked at
    bool padding_ = false, boxDelivers_ = false, cancelAnalysis_ = false;
    bool analysisStarted_ = false;
    // The silence watches as the harness counts them: ticks since the last
    // line arrived, and since the removals' last answer or slice.
    int signInTicks_ = 0, runQuiet_ = 0;
    quint64 linesHeard_ = 0;
    qsizetype quietAnswered_ = 0;
    size_t quietSent_ = 0;
    bool timeoutAllowed_ = false;
    std::function<void()> questionAction_;  // runs while the Cancel question is up
    bool questionUp_ = false;
    bool loggedOut_ = false, contactListDone_ = false;
    int endings_ = 0;
    const QStringList infoTitles_{QLatin1String(kCaptionNames[0]), QLatin1String(kCaptionNames[1]),
                                  QLatin1String(kCaptionNames[2])};
    int pads_ = 0, depth_ = 0, nested_ = 0, direct_ = 0, pressed_ = 0, ticks_ = 0, cancels_ = 0;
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
    // The harness ticks the silence watch itself; the window's own timer
    // must not add a tick of its own within a run.
    sessions = new fuzzsupport::Sessions(kTarget, kEmail, kServerWaitSeconds);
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
