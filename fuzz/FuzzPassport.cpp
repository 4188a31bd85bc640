// Arbitrary nexus, login and redirect answers through the Passport sign-in.
#include "FuzzSupport.h"
#include "fakes/Fakes.h"
#include "passport/mdlSSL.h"
#include "shell/mdlProcess.h"

#include <QApplication>
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void Fail(const char* why, const QString& detail = {})
{
    fuzzsupport::Fail("fuzz-passport", why, detail);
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
    const uint8_t failures = fdp.ConsumeIntegral<uint8_t>();
    fakes::Harness h;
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
                                       QStringLiteral("p@ss word"));

    if (h.http.requests.size() > 3)
        Fail("more than 3 requests");
    for (const fakes::Http::Request& r : h.http.requests) {
        for (const QString& header : r.headers) {
            if (header.startsWith(QStringLiteral("Authorization:"), Qt::CaseInsensitive) &&
                !r.url.startsWith(QStringLiteral("https://"), Qt::CaseInsensitive))
                Fail("Authorization sent to", r.url);
        }
    }
    // A ticket never comes with a restart.
    if (!ticket.isEmpty() && !h.app->Process().Running())
        Fail("ticket returned after a restart");
    h.app.reset();
    // With no event loop running, deferred deletes would pile up across inputs.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
