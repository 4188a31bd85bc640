// The receive path: a 100 000-contact download through the socket stand-in in
// chunks of several sizes, and one very long line, each beside a bare floor.
#include "fakes/Fakes.h"
#include "lists/mdlContact.h"
#include "shell/frmMain.h"

#include <QApplication>
#include <QLineEdit>
#include <QSet>
#include <benchmark/benchmark.h>

#include <chrono>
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

// Feeds the bytes to a fresh program; only the arrivals are timed.
double FeedSeconds(const QByteArray& bytes, qsizetype chunk)
{
    fakes::Harness h;
    h.Connected();
    const auto start = std::chrono::steady_clock::now();
    for (qsizetype at = 0; at < bytes.size(); at += chunk)
        h.sock.Arrive(QByteArray::fromRawData(bytes.constData() + at, std::min(chunk, bytes.size() - at)));
    const auto end = std::chrono::steady_clock::now();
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

// The floor: cut at CR LF and keep the addresses, nothing else.
void BM_FloorDownload(benchmark::State& state)
{
    const QByteArray& bytes = Download();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        QSet<QByteArray> set;
        std::vector<QByteArray> addresses;
        addresses.reserve(kContacts);
        qsizetype from = 0;
        for (;;) {
            const qsizetype end = bytes.indexOf("\r\n", from);
            if (end < 0)
                break;
            if (bytes.at(from) == 'L') {
                const qsizetype a = from + 4;
                const qsizetype b = bytes.indexOf(' ', a);
                const QByteArray address(bytes.constData() + a, b - a);
                set.insert(address);
                addresses.push_back(address);
            }
            from = end + 2;
        }
        benchmark::DoNotOptimize(set.size());
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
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
BENCHMARK(BM_FloorDownload)->UseManualTime()->Unit(benchmark::kMillisecond);
// Line lengths 1 MB and 10 MB in 1 KiB pieces, and 10 MB in one piece.
BENCHMARK(BM_ReceiveLongLine)
    ->Args({1 << 20, 1024})
    ->Args({10 << 20, 1024})
    ->Args({10 << 20, (10 << 20) + 2})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

