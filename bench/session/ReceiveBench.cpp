// SPDX-FileCopyrightText: 2026 Brisvane developers
// SPDX-License-Identifier: MIT

// The receive path: a 100 000-contact download through the socket stand-in in
// chunks of several sizes, and one very long line, each beside its floor.
// Both sides of each row run on the same heap settings after the same untimed
// round, and report their page faults beside their time.
#include "../CpuClock.h"
#include "../Heap.h"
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

// Hands each piece over as it is, a view of the benchmark's bytes with no
// copy of the stand-in's own, so that only the program's work per arrival is
// timed.
class DirectSocket : public fakes::Socket {
public:
    void SetEvents(platform::SocketEvents* events) override
    {
        events_ = events;
        fakes::Socket::SetEvents(events);
    }
    void Arrive(const char* piece, qsizetype size)
    {
        events_->Sock_DataArrival(QByteArray::fromRawData(piece, size));
    }

private:
    platform::SocketEvents* events_ = nullptr;
};

// A fresh program on the stand-ins, connected and with the address typed.
struct Program {
    Program()
    {
        app = std::make_unique<App>(platform::Platform{
            sock, http, settings, process, ui,
            {QStringLiteral("messenger.test"), QStringLiteral("1863"), QStringLiteral("nexus.test")}});
        sock.connected = true;
        app->Main().Control<QLineEdit>("txtEmail")->setText(QStringLiteral("me@x.org"));
    }
    DirectSocket sock;
    fakes::Http http;
    fakes::Settings settings;
    fakes::Process process;
    fakes::Ui ui;
    std::unique_ptr<App> app;
};

// One round: round(faults) returns the seconds it timed, counting the page
// faults of the timed part when given a count. One untimed round comes first,
// so that every timed round finds the heap as a round of its own work left it.
template <typename Round>
void Rounds(benchmark::State& state, Round round)
{
    if (!bench::KeepHeapWarm()) {
        state.SkipWithError("the allocator refused the heap settings");
        return;
    }
    round(nullptr);
    bench::FaultCount faults;
    for (auto _ : state)
        state.SetIterationTime(round(&faults));
    faults.Report(state);
}

// Feeds the bytes to a fresh program; only the arrivals are timed.
double FeedSeconds(const QByteArray& bytes, qsizetype chunk, bench::FaultCount* faults)
{
    Program h;
    if (faults)
        faults->Start();
    const auto start = CpuClock::now();
    for (qsizetype at = 0; at < bytes.size(); at += chunk)
        h.sock.Arrive(bytes.constData() + at, std::min(chunk, bytes.size() - at));
    const auto end = CpuClock::now();
    if (faults)
        faults->Stop();
    benchmark::DoNotOptimize(h.app->Contact().Store().ContactsReceived);
    return std::chrono::duration<double>(end - start).count();
}

void BM_ReceiveDownload(benchmark::State& state)
{
    const QByteArray& bytes = Download();
    Rounds(state, [&](bench::FaultCount* faults) { return FeedSeconds(bytes, state.range(0), faults); });
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes.size());
}

// The floor: a bare split of the same bytes at CR LF, then for each record
// the same set inserts and list filing the program does (ContactStore::File),
// with no framing machinery, no records, no routing and no status line.
void BM_FloorDownload(benchmark::State& state)
{
    const QByteArray& bytes = Download();
    Rounds(state, [&](bench::FaultCount* faults) {
        ContactStore store;
        if (faults)
            faults->Start();
        const auto start = CpuClock::now();
        SplitAndFile(bytes, store);
        const auto end = CpuClock::now();
        if (faults)
            faults->Stop();
        benchmark::DoNotOptimize(store.colFL.size());
        return std::chrono::duration<double>(end - start).count();
    });
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes.size());
}

void BM_ReceiveLongLine(benchmark::State& state)
{
    const QByteArray bytes = LongLine(state.range(0));
    Rounds(state, [&](bench::FaultCount* faults) { return FeedSeconds(bytes, state.range(1), faults); });
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes.size());
}

BENCHMARK(BM_ReceiveDownload)->Arg(1)->Arg(1024)->Arg(65536)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(0.5);
// The floor: the same bytes in the same pieces, each kept in one growing
// buffer and only its new bytes searched for the line's end, the complete
// line then handed over where it lies. A line that arrives in pieces has to
// be kept until its end comes; nothing less can hand it on whole.
void BM_FloorLongLine(benchmark::State& state)
{
    const QByteArray bytes = LongLine(state.range(0));
    const qsizetype chunk = state.range(1);
    Rounds(state, [&](bench::FaultCount* faults) {
        std::vector<char> kept;
        if (faults)
            faults->Start();
        const auto start = CpuClock::now();
        int64_t lines = 0;
        for (qsizetype at = 0; at < bytes.size(); at += chunk) {
            const char* piece = bytes.constData() + at;
            const size_t from = kept.size();
            kept.insert(kept.end(), piece, piece + std::min(chunk, bytes.size() - at));
            const char* p = kept.data() + from;
            const char* const end = kept.data() + kept.size();
            while (const char* lf = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)))) {
                if (lf > kept.data() && lf[-1] == '\r') {
                    benchmark::DoNotOptimize(kept.data());
                    ++lines;
                }
                p = lf + 1;
            }
        }
        benchmark::DoNotOptimize(lines);
        const auto end = CpuClock::now();
        if (faults)
            faults->Stop();
        return std::chrono::duration<double>(end - start).count();
    });
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes.size());
}

// Not a floor: the same scan keeping nothing, to show what the search alone costs.
void BM_ScanLongLine(benchmark::State& state)
{
    const QByteArray bytes = LongLine(state.range(0));
    const qsizetype chunk = state.range(1);
    Rounds(state, [&](bench::FaultCount* faults) {
        if (faults)
            faults->Start();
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
        const auto end = CpuClock::now();
        if (faults)
            faults->Stop();
        return std::chrono::duration<double>(end - start).count();
    });
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes.size());
}

BENCHMARK(BM_FloorDownload)->UseManualTime()->Unit(benchmark::kMillisecond);
// A 1 MiB line, the longest the program takes, in 1 KiB pieces.
BENCHMARK(BM_ReceiveLongLine)->Args({1 << 20, 1024})->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FloorLongLine)->Args({1 << 20, 1024})->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanLongLine)->Args({1 << 20, 1024})->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

