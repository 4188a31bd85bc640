// Arbitrary nexus, login and redirect answers through the Passport sign-in.
#include "FuzzSupport.h"
#include "passport/URLEncode.h"
#include "passport/mdlSSL.h"
#include "shell/mdlProcess.h"

#include <QApplication>
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr char kTarget[] = "fuzz-passport";
const char kPassword[] = "p@ss word";
fuzzsupport::Sessions* sessions = nullptr;

[[noreturn]] void Fail(const char* why, const QString& detail = {})
{
    fuzzsupport::Fail(kTarget, why, detail);
}

using fuzzsupport::HoldsControlByte;
}  // namespace

// See FuzzReceive.cpp.
extern "C" const char* __asan_default_options() { return "quarantine_size_mb=16:malloc_context_size=8"; }

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzzsupport::StartApplication(argc, argv);
    sessions = new fuzzsupport::Sessions(kTarget, {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider fdp(data, size);
    const uint8_t failures = fdp.ConsumeIntegral<uint8_t>();
    fakes::Harness& h = sessions->Begin();
    for (int i = 0; i < 3; ++i) {
        fakes::Http::Response r;
        // Bit i: the i-th request gets no answer at all.
        r.ok = !(failures & (1 << i));
        r.error = QStringLiteral("scripted failure");
        r.headers = i < 2 ? QByteArray::fromStdString(fdp.ConsumeRandomLengthString(4096))
                          : QByteArray::fromStdString(fdp.ConsumeRemainingBytesAsString());
        h.http.responses.push_back(r);
    }
    const QByteArray ticket =
        h.app->SSL().GetPassportTicket("lc=1033,id=507,tw=40,ct=1062630446", QStringLiteral("me@x.org"),
                                       QString::fromUtf8(kPassword));

    if (h.http.requests.size() > 3)
        Fail("more than 3 requests");
    // The password as typed and as the Authorization value carries it; a form
    // the input holds itself may come back as the server's own text.
    const QByteArrayView input(reinterpret_cast<const char*>(data), qsizetype(size));
    std::vector<QByteArray> secrets;
    for (const QByteArray& s : {QByteArray(kPassword), URLEncode(kPassword)})
        if (!fuzzsupport::Holds(input, s))
            secrets.push_back(s);
    for (const fakes::Http::Request& r : h.http.requests) {
        if (HoldsControlByte(r.rawUrl))
            Fail("control byte in a URL");
        for (const QByteArray& secret : secrets)
            if (fuzzsupport::Holds(r.rawUrl, secret))
                Fail("the password in a URL");
        for (const QByteArray& header : r.rawHeaders) {
            if (HoldsControlByte(header))
                Fail("control byte in a header");
            if (header.startsWith("Authorization: ")) {
                if (!r.rawUrl.toLower().startsWith("https://"))
                    Fail("Authorization sent to", QString::fromUtf8(r.rawUrl));
                continue;
            }
            for (const QByteArray& secret : secrets)
                if (fuzzsupport::Holds(header, secret))
                    Fail("the password in a header other than Authorization");
        }
    }
    // Fetching a ticket sends nothing on the socket.
    if (!h.sock.sent.empty())
        Fail("sent on the socket while fetching a ticket");
    if (!ticket.isEmpty() && HoldsControlByte(ticket))
        Fail("a ticket with a control byte");
    // A ticket never comes with a restart.
    if (!ticket.isEmpty() && !h.app->Process().Running())
        Fail("ticket returned after a restart");
    return 0;
}
