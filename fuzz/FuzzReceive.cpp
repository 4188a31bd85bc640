// Server bytes, cut into chunks the input chooses, through the whole receive
// path: line routing, the list store, the stale-entry analysis and then the
// list panel's buttons, with the answers to their questions and the server's
// text in between taken from the input.
//
// Input layout (FuzzedDataProvider: numbers come from the end, bytes from the
// front):
//   mode byte   bit 0: Passport answers a challenge; bit 1: a yield delivers
//               the next chunk; bit 2: a message box delivers the next chunk;
//               bit 3: once the list panel shows, the chunks left wait for the
//               clicks; bits 4-6: the number of clicks; bit 7: one chunk may
//               be padded (below)
//   per click   one byte (see Click), plus four bytes of selection for Delete Selected
//   per chunk   two bytes: size - 1 in the low 12 bits; top nibble F: the
//               connection flips first; E: with mode bit 7, the first such
//               chunk's line is padded to around the longest allowed (the low
//               2 bits choose just where)
//   the chunks' bytes, from the front
//
// Set BRISVANE_FUZZ_TRACE=1 to have every input's outcome printed.
#include "FuzzSupport.h"
#include "digest/Challenge.h"
#include "shell/AddressItem.h"
#include "passport/URLEncode.h"

#include <QRadioButton>
#include <QPushButton>
#include <QSet>
#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <deque>

namespace {

constexpr char kTarget[] = "fuzz-receive";
// Holds a space, so no single server field can carry it.
const char kPassword[] = "p@ss word";
// The address the settings remember, so the window shows it from the start.
const QString kEmail = QStringLiteral("me@x.org");

fuzzsupport::Sessions* sessions = nullptr;
bool trace = false;

[[noreturn]] void Fail(const char* why, const QString& detail = {})
{
    fuzzsupport::Fail(kTarget, why, detail);
}

QString Printable(QByteArrayView bytes)
{
    QString out;
    for (char c : bytes.first(std::min<qsizetype>(bytes.size(), 200))) {
        const auto b = static_cast<unsigned char>(c);
        out += b >= 0x20 && b < 0x7F ? QString(QLatin1Char(c)) : QStringLiteral("\\x%1").arg(b, 2, 16, QLatin1Char('0'));
    }
    return out;
}

// What a list's code on the wire names.
int ListIndex(QByteArrayView code)
{
    return code == "FL" ? 0 : code == "AL" ? 1 : code == "BL" ? 2 : -1;
}

using fuzzsupport::HoldsControlByte;

bool IsLowerHex(QByteArrayView text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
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
            Click c{fdp.ConsumeIntegral<uint8_t>(), 0};
            if (((c.action >> 2) & 3) == kDeleteSelected)
                c.selection = fdp.ConsumeIntegral<uint32_t>();
            clicks_.push_back(c);
        }
        // Chunk plan from the tail of the input, their bytes from the head.
        while (fdp.remaining_bytes() > 0) {
            const uint16_t ctl = fdp.ConsumeIntegral<uint16_t>();
            const size_t n = 1 + (ctl & 0x0fff);
            chunks_.push_back({QByteArray::fromStdString(fdp.ConsumeBytesAsString(n)), (ctl & 0xf000) == 0xf000,
                               (ctl & 0xf000) == 0xe000, int(ctl & 3)});
        }

        // As Harness::Connected, on a window that already shows the remembered address.
        h_.app->Protocol().LogIn({kEmail, QString::fromUtf8(kPassword)});
        h_.sock.connected = true;
        h_.sock.closes = 0;
        h_.sock.connects.clear();
        // Scripted Passport answers so a TWN challenge can get somewhere.
        if (mode & 1) {
            h_.http.responses.push_back({true, "PassportURLs: DALogin=login.test/ppsecure/post.srf,DAReg=x\r\n", {}});
            h_.http.responses.push_back({true, "Authentication-Info: Passport1.4 da-status=success,from-PP='t=abc&p=def'\r\n", {}});
        }
        // A yield or a box may deliver the next chunk inside a handler, as a real event loop would.
        if (mode & 2)
            h_.ui.onYield = [this](int) { DeliverIfAny(); };
        if (mode & 4)
            h_.ui.onMessage = [this](const platform::Message&) { DeliverIfAny(); };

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
        Check();
        CheckSent();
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
    };
    struct Chunk {
        QByteArray bytes;
        bool flip;
        bool pad;
        int padAt;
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
        Track(chunk.bytes);
        ++depth_;
        nested_ += depth_ > 1;
        if (chunk.pad && padding_ && pads_ == 0) {
            ++pads_;
            Arrive(Padded(chunk.bytes, chunk.padAt));
        } else {
            Arrive(chunk.bytes);
        }
        --depth_;
        // The stand-in counts every send made while it was not connected.
        if (h_.sock.sendsWhileDisconnected != 0)
            Fail("sent while not connected");
        Check();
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
            b.reserve(LineFramer::kMaxLine + 0x1000 + 8);
            return b;
        }();
        const qsizetype want = LineFramer::kMaxLine - 1 + padAt;
        const qsizetype n = std::max<qsizetype>(0, want - tail_);
        if (n > 0) {
            tail_ = want;
            lastCr_ = false;
        }
        buffer.resize(head.size() + n);
        char* out = buffer.data();
        std::memcpy(out, head.constData(), size_t(head.size()));
        std::memset(out + head.size(), 'x', size_t(n));
        return buffer;
    }

    void Arrive(const QByteArray& bytes)
    {
        delivered_ += bytes.size();
        h_.sock.Arrive(bytes);
    }

    // The lengths of the lines delivered so far, as the server sent them.
    void Track(QByteArrayView bytes)
    {
        for (char c : bytes) {
            if (c == '\n' && lastCr_) {
                longest_ = std::max(longest_, tail_ - 1);
                tail_ = 0;
            } else {
                ++tail_;
            }
            lastCr_ = c == '\r';
        }
    }

    void Check()
    {
        const int32_t id = h_.app->Protocol().TrID();
        // Far fewer sends than 2^31 here, so the counter cannot wrap.
        if (id < lastTrId_)
            Fail("transaction id went back");
        lastTrId_ = id;
        CheckStore();
        // Memory stays bounded: no more than one line's worth waits.
        const LineFramer& framer = h_.app->Protocol().Framer();
        if (framer.Pending().size() > LineFramer::kMaxLine + 1)
            Fail("the framer holds more than a line:", QString::number(framer.Pending().size()));
        // Only the outermost delivery has seen all its bytes through.
        if (depth_ == 0 && Running() &&
            (longest_ > LineFramer::kMaxLine || tail_ - (lastCr_ ? 1 : 0) > LineFramer::kMaxLine))
            Fail("a line over the limit did not end the session");
    }

    // The records only grow, each filed once as it arrives: only the new ones
    // are examined.
    void CheckStore()
    {
        const ContactStore& s = h_.app->Contact().Store();
        if (s.ContactsReceived < 0 || size_t(s.ContactsReceived) != s.Contacts.size())
            Fail("ContactsReceived differs from the number of records");
        if (s.ContactsReceived > s.Announced)
            Fail("more records than announced");
        if (!s.Sized() && !s.Contacts.empty())
            Fail("records without a SYN");
        for (; checkedRecords_ < s.Contacts.size(); ++checkedRecords_) {
            const clsContact& c = s.Contacts[checkedRecords_];
            const int flags = c.Lists().toInt();
            filed_[0] += (flags & kForward) != 0;
            filed_[1] += (flags & kAllow) != 0;
            filed_[2] += (flags & kBlock) != 0;
            if ((flags & kForward) && !s.FLAddresses.Contains(c.Email()))
                Fail("forward contact missing from the FL set");
            if ((flags & kReverse) && !s.RLAddresses.Contains(c.Email()))
                Fail("reverse contact missing from the RL set");
            if (flags != 0 && (c.Email().isEmpty() || HoldsControlByte(c.Email())))
                Fail("malformed record filed:", Printable(c.Email()));
        }
        if (s.colFL.size() != filed_[0] || s.colAL.size() != filed_[1] || s.colBL.size() != filed_[2])
            Fail("list collections differ from the records' bits");
        if (size_t(s.FLAddresses.Size()) > s.colFL.size())
            Fail("FL set larger than the FL collection");
        for (; checkedFL_ < s.colFL.size(); ++checkedFL_)
            if (!s.FLAddresses.Contains(s.colFL[checkedFL_]))
                Fail("FL collection entry missing from the FL set");
    }

    void NoteShown()
    {
        for (int l = 0; l < 3; ++l) {
            const QListWidget* box = h_.app->Main().Box(ListId(l));
            for (int i = 0; i < box->count(); ++i)
                shown_[l].insert(AddressItem::AddressOf(box->item(i)));
        }
    }

    void Press(const Click& c)
    {
        frmMain& form = h_.app->Main();
        NoteShown();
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
            if (!Running())
                return;
        }
        QRadioButton* const options[] = {form.optFL, form.optAL, form.optBL};
        int list = c.action & 3;
        if (list == 3)
            list = form.optFL->isChecked() ? 0 : form.optAL->isChecked() ? 1 : 2;
        else
            options[list]->click();
        h_.ui.answers = {(c.action & 0x10) ? platform::MsgAnswer::No : platform::MsgAnswer::Yes};
        QPushButton* const clean[] = {form.cmdFL, form.cmdAL, form.cmdBL};
        QPushButton* const selected[] = {form.cmdFLSel, form.cmdALSel, form.cmdBLSel};
        switch ((c.action >> 2) & 3) {
        case kClean:
            clean[list]->click();
            break;
        case kDeleteSelected: {
            QListWidget* box = h_.app->Main().Box(ListId(list));
            box->clearSelection();
            for (int i = 0; i < box->count(); ++i)
                if (c.selection & (1u << (i % 32)))
                    box->item(i)->setSelected(true);
            selected[list]->click();
            break;
        }
        case kInfo:
            form.cmdInfo->click();
            break;
        case kLogOut:
            form.cmdLogOut->click();
            break;
        }
        h_.ui.answers.clear();
        if (h_.sock.sendsWhileDisconnected != 0)
            Fail("sent while not connected");
        Check();
    }

    // Every send is one command line ending in CR LF with no other control
    // byte; a challenge answer carries its 32 digits after its line.
    void CheckSent()
    {
        for (const QByteArray& sent : h_.sock.sent) {
            const qsizetype end = sent.indexOf("\r\n");
            if (end < 0)
                Fail("sent without CR LF:", Printable(sent));
            const QByteArrayView line(sent.constData(), end);
            if (HoldsControlByte(line))
                Fail("control byte in a sent line:", Printable(line));
            const Fields f = SplitFields(line);
            QByteArrayView rest = QByteArrayView(sent).sliced(end + 2);
            if (f[0] == "QRY") {
                if (f.size() != 4 || f[2] != challenge::kClientId || f[3] != "32" || rest.size() != 32 || !IsLowerHex(rest))
                    Fail("malformed challenge answer:", Printable(sent));
                rest = {};
            }
            if (!rest.isEmpty())
                Fail("more than one line in one send:", Printable(sent));
            if (f[0] == "ADD")
                Fail("the client added to a list:", Printable(line));
            if (f[0] == "REM") {
                const int l = f.size() == 4 ? ListIndex(f[2]) : -1;
                if (l < 0)
                    Fail("malformed removal:", Printable(line));
                if (!shown_[l].contains(f[3].toByteArray()))
                    Fail("removal of an address never shown in that list's box:", Printable(line));
                ++removals_;
            }
        }
        // The password goes nowhere on the socket, in any form the input did not hold itself.
        for (const QByteArray& secret : Secrets())
            if (fuzzsupport::Holds(h_.sock.wire, secret))
                Fail("the password was sent on the socket");
    }

    void CheckHttp()
    {
        for (const fakes::Http::Request& r : h_.http.requests) {
            if (HoldsControlByte(r.rawUrl))
                Fail("control byte in a URL:", Printable(r.rawUrl));
            for (const QByteArray& secret : Secrets())
                if (fuzzsupport::Holds(r.rawUrl, secret))
                    Fail("the password in a URL");
            for (const QByteArray& header : r.rawHeaders) {
                if (HoldsControlByte(header))
                    Fail("control byte in a header:", Printable(header));
                if (header.startsWith("Authorization: ")) {
                    if (!r.rawUrl.toLower().startsWith("https://"))
                        Fail("Authorization sent to", QString::fromUtf8(r.rawUrl));
                    continue;
                }
                for (const QByteArray& secret : Secrets())
                    if (fuzzsupport::Holds(header, secret))
                        Fail("the password in a header other than Authorization");
            }
        }
    }

    // The password as typed and as the Authorization value carries it; a form
    // the input holds itself may come back as the server's own text.
    std::vector<QByteArray> Secrets()
    {
        std::vector<QByteArray> out;
        for (const QByteArray& s : {QByteArray(kPassword), URLEncode(kPassword)})
            if (!fuzzsupport::Holds(input_, s))
                out.push_back(s);
        return out;
    }

    void Trace()
    {
        frmMain& form = h_.app->Main();
        const ContactStore& s = h_.app->Contact().Store();
        QStringList titles = h_.ui.Titles();
        std::fprintf(stderr, "trace: running=%d panel=%d records=%d/%d boxes=%d/%d/%d clicks=%d removals=%d nested=%d pads=%d "
                             "delivered=%lld sends=%zu messages=[%s]\n",
                     Running(), PanelShown(), s.ContactsReceived, s.Announced, form.lstFL->count(),
                     form.lstAL->count(), form.lstBL->count(), pressed_, removals_, nested_, pads_,
                     (long long)delivered_, h_.sock.sent.size(), qPrintable(titles.join(QLatin1Char('|'))));
    }

    fakes::Harness& h_;
    QByteArrayView input_;
    std::vector<Click> clicks_;
    std::deque<Chunk> chunks_;
    std::array<QSet<QByteArray>, 3> shown_;
    int32_t lastTrId_ = 0;
    size_t checkedRecords_ = 0, checkedFL_ = 0;
    std::array<size_t, 3> filed_{};
    qsizetype tail_ = 0, longest_ = 0;
    bool lastCr_ = false, padding_ = false;
    int pads_ = 0, depth_ = 0, nested_ = 0, pressed_ = 0, removals_ = 0;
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
