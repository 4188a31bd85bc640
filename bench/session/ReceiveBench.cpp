// The receive path: a 100 000-contact download through the socket stand-in in
// chunks of several sizes, and one very long line, each beside a bare floor.
#include "../CpuClock.h"
#include "../SplitAndFile.h"
#include "fakes/Fakes.h"
#include "lists/clsContact.h"
#include "lists/mdlContact.h"
#include "shell/frmMain.h"

#include <QApplication>
#include <QLineEdit>
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <utility>
#include <cstring>
#include <vector>

namespace {

constexpr int kContacts = 100000;

const QByteArray& Download()
{
    static const QByteArray bytes = [] {
        QByteArray b = "SYN 1 12 " + QByteArray::number(kContacts) + " 1\r\nGTC A\r\nBLP AL\r\n";
        for (int i = 0; i < kContacts; ++i)
            b += "LST user" + QByteArray::number(i) + "@example.com Friendly%20Name" + QByteArray::number(i) + ' ' +
                 QByteArray::number(1 + i % 15) + " 0\r\n";
        return b;
    }();
    return bytes;
}

QByteArray LongLine(qsizetype length)
{
    QByteArray b(length, 'x');
    b += "\r\n";
    return b;
}

// The shared socket stand-in copies every piece into its own buffer before
// the program takes it, an allocation per arrival that is the stand-in's, not
// the program's. This one hands each piece over as it is, a view of the
// benchmark's bytes, so that only the program's own work per arrival is timed.
class DirectSocket : public fakes::Socket {
public:
    void SetEvents(platform::SocketEvents* events) override
    {
        events_ = events;
        fakes::Socket::SetEvents(events);
    }
    QByteArray TakeAll() override { return QByteArray::fromRawData(piece_, std::exchange(size_, 0)); }
    void Arrive(const char* piece, qsizetype size)
    {
        piece_ = piece;
        size_ = size;
        events_->Sock_DataArrival();
    }

private:
    platform::SocketEvents* events_ = nullptr;
    const char* piece_ = nullptr;
    qsizetype size_ = 0;
};

// A fresh program on the stand-ins, connected and with the address typed.
struct Program {
    Program()
    {
        app = std::make_unique<App>(platform::Platform{
            sock, http, settings, process, ui,
            {QStringLiteral("messenger.test"), QStringLiteral("1863"), QStringLiteral("nexus.test")}});
        sock.connected = true;
        app->Main().txtEmail->setText(QStringLiteral("me@x.org"));
    }
    DirectSocket sock;
    fakes::Http http;
    fakes::Settings settings;
    fakes::Process process;
    fakes::Ui ui;
    std::unique_ptr<App> app;
};

// Feeds the bytes to a fresh program; only the arrivals are timed.
double FeedSeconds(const QByteArray& bytes, qsizetype chunk)
{
    Program h;
    const auto start = CpuClock::now();
    for (qsizetype at = 0; at < bytes.size(); at += chunk)
        h.sock.Arrive(bytes.constData() + at, std::min(chunk, bytes.size() - at));
    const auto end = CpuClock::now();
    benchmark::DoNotOptimize(h.app->Contact().Store().ContactsReceived);
    return std::chrono::duration<double>(end - start).count();
}

void BM_ReceiveDownload(benchmark::State& state)
{
    const QByteArray& bytes = Download();
    for (auto _ : state)
        state.SetIterationTime(FeedSeconds(bytes, state.range(0)));
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes.size());
}

// The floor: a bare split of the same bytes at CR LF, then for each record
// the same set inserts and list filing the program does (ContactStore::File),
// with no framing machinery, no records, no routing and no status line.
void BM_FloorDownload(benchmark::State& state)
{
    const QByteArray& bytes = Download();
    for (auto _ : state) {
        const auto start = CpuClock::now();
        ContactStore store;
        SplitAndFile(bytes, store);
        benchmark::DoNotOptimize(store.colFL.size());
        state.SetIterationTime(std::chrono::duration<double>(CpuClock::now() - start).count());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes.size());
}

void BM_ReceiveLongLine(benchmark::State& state)
{
    const QByteArray bytes = LongLine(state.range(0));
    for (auto _ : state)
        state.SetIterationTime(FeedSeconds(bytes, state.range(1)));
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes.size());
}

BENCHMARK(BM_ReceiveDownload)->Arg(1)->Arg(1024)->Arg(65536)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(0.5);
// The floor: a bare CR LF scan of the same bytes in the same pieces.
void BM_FloorLongLine(benchmark::State& state)
{
    const QByteArray bytes = LongLine(state.range(0));
    const qsizetype chunk = state.range(1);
    for (auto _ : state) {
        const auto start = CpuClock::now();
        int64_t lines = 0;
        bool crEnded = false;  // the previous piece ended with CR
        for (qsizetype at = 0; at < bytes.size(); at += chunk) {
            const char* p = bytes.constData() + at;
            const char* const end = p + std::min(chunk, bytes.size() - at);
            if (crEnded && *p == '\n')
                ++lines;
            for (;;) {
                const char* cr = static_cast<const char*>(std::memchr(p, '\r', size_t(end - p)));
                if (!cr)
                    break;
                if (cr + 1 < end && cr[1] == '\n')
                    ++lines;
                p = cr + 1;
            }
            crEnded = end[-1] == '\r';
            benchmark::ClobberMemory();
        }
        benchmark::DoNotOptimize(lines);
        state.SetIterationTime(std::chrono::duration<double>(CpuClock::now() - start).count());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes.size());
}

BENCHMARK(BM_FloorDownload)->UseManualTime()->Unit(benchmark::kMillisecond);
// Line lengths 1 MiB and 10 MiB in 1 KiB pieces.
BENCHMARK(BM_ReceiveLongLine)
    ->Args({1 << 20, 1024})
    ->Args({10 << 20, 1024})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FloorLongLine)->Args({1 << 20, 1024})->Args({10 << 20, 1024})->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

