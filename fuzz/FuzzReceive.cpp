// Server bytes, cut into chunks the input chooses, through the whole receive
// path: line routing, the list store and the stale-entry analysis.
#include "FuzzSupport.h"
#include "fakes/Fakes.h"
#include "lists/mdlContact.h"
#include "session/mdlProtocol.h"
#include "shell/frmMain.h"
#include "shell/mdlProcess.h"

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>
#include <deque>

namespace {

[[noreturn]] void Fail(const char* why, const QString& detail = {})
{
    fuzzsupport::Fail("fuzz-receive", why, detail);
}

void CheckStore(const ContactStore& s)
{
    if (s.ContactsReceived < 0 || size_t(s.ContactsReceived) != s.Contacts.size())
        Fail("ContactsReceived differs from the number of records");
    if (s.ContactsReceived > s.Announced)
        Fail("more records than announced");
    if (!s.Sized() && !s.Contacts.empty())
        Fail("records without a SYN");
    size_t fl = 0, al = 0, bl = 0;
    for (const clsContact& c : s.Contacts) {
        const int flags = c.Lists().toInt();
        fl += (flags & kForward) != 0;
        al += (flags & kAllow) != 0;
        bl += (flags & kBlock) != 0;
        if ((flags & kForward) && !s.FLAddresses.Contains(c.Email()))
            Fail("forward contact missing from the FL set");
        if ((flags & kReverse) && !s.RLAddresses.Contains(c.Email()))
            Fail("reverse contact missing from the RL set");
    }
    if (s.colFL.size() != fl || s.colAL.size() != al || s.colBL.size() != bl)
        Fail("list collections differ from the records' bits");
    if (size_t(s.FLAddresses.Size()) > s.colFL.size())
        Fail("FL set larger than the FL collection");
    for (const QByteArray& a : s.colFL)
        if (!s.FLAddresses.Contains(a))
            Fail("FL collection entry missing from the FL set");
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzzsupport::StartApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider fdp(data, size);
    const uint8_t mode = fdp.ConsumeIntegral<uint8_t>();

    fakes::Harness h;
    h.Connected();
    h.app->Main().txtPassword->setText(QStringLiteral("secret"));
    // A few scripted Passport answers so a TWN challenge can get somewhere.
    if (mode & 1) {
        h.http.responses.push_back({true, "PassportURLs: DALogin=login.test/ppsecure/post.srf,DAReg=x\r\n", {}});
        h.http.responses.push_back({true, "Authentication-Info: Passport1.4 da-status=success,from-PP='t=abc&p=def'\r\n", {}});
    }

    // Chunk plan from the tail of the input: size, and whether to flip the connection first.
    std::deque<QByteArray> chunks;
    std::deque<bool> flips;
    while (fdp.remaining_bytes() > 0) {
        const uint16_t ctl = fdp.ConsumeIntegral<uint16_t>();
        const size_t n = 1 + (ctl & 0x0fff);
        flips.push_back((ctl & 0xf000) == 0xf000);
        chunks.push_back(QByteArray::fromStdString(fdp.ConsumeBytesAsString(n)));
    }

    int32_t lastTrId = 0;
    auto check = [&] {
        const int32_t id = h.app->Protocol().TrID();
        // Far fewer sends than 2^31 here, so the counter cannot wrap.
        if (id < lastTrId)
            Fail("transaction id went back");
        lastTrId = id;
        CheckStore(h.app->Contact().Store());
    };
    auto deliver = [&] {
        const QByteArray bytes = chunks.front();
        chunks.pop_front();
        if (flips.front()) {
            h.sock.connected = !h.sock.connected;
        }
        flips.pop_front();
        h.sock.Arrive(bytes);
        // The stand-in counts every send made while it was not connected.
        if (h.sock.sendsWhileDisconnected != 0)
            Fail("sent while not connected");
        check();
    };
    // A yield may deliver the next chunk inside the handler, as a real event loop would.
    if (mode & 2) {
        h.ui.onYield = [&](int) {
            if (!chunks.empty() && h.app->Process().Running())
                deliver();
        };
    }
    while (!chunks.empty() && h.app->Process().Running())
        deliver();
    check();
    if (!h.app->Process().Running() && h.process.ends != 1)
        Fail("restart recorded other than once");
    h.app.reset();
    // With no event loop running, deferred deletes would pile up across inputs.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
