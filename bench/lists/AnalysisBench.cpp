// The stale-entry analysis over 3 x 32767 stale entries, from the CHG line to
// the list panel shown, beside the same inserts and lookups with no yields.
#include "fakes/Fakes.h"
#include "lists/AddressItem.h"
#include "lists/mdlContact.h"
#include "shell/frmMain.h"

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdlib>
#include <vector>

namespace {

constexpr int kPerList = 32767;

struct Entry {
    QByteArray address;
    int flags;
};

// FL without RL, AL only, BL only: every entry is stale.
const std::vector<Entry>& Entries()
{
    static const std::vector<Entry> entries = [] {
        std::vector<Entry> v;
        const int flags[] = {1, 2, 4};
        for (int list = 0; list < 3; ++list)
            for (int i = 0; i < kPerList; ++i)
                // Scrambled order, so the sorted inserts do real work.
                v.push_back({"u" + QByteArray::number((i * 7919) % kPerList) + "l" + QByteArray::number(list) +
                                 "@example.com",
                             flags[list]});
        return v;
    }();
    return entries;
}

long PeakKiB()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// True when the analysis ended with the panel shown and every entry in its box.
bool PanelShownWithEveryEntry(fakes::Harness& h)
{
    frmMain& f = h.app->Main();
    return !f.picAll->isHidden() && f.lstFL->count() == kPerList && f.lstAL->count() == kPerList &&
           f.lstBL->count() == kPerList;
}

QByteArray Download()
{
    QByteArray download = "SYN 3 12 " + QByteArray::number(qsizetype(Entries().size())) + " 1\r\n";
    for (const Entry& e : Entries())
        download += "LST " + e.address + " Name " + QByteArray::number(e.flags) + " 0\r\n";
    return download;
}

// The whole way from the list announcement to the panel: the download in
// 64 KiB pieces, then the presence answer that starts the analysis.
void BM_SynToPanel(benchmark::State& state)
{
    const QByteArray download = Download();
    for (auto _ : state) {
        fakes::Harness h;
        h.Connected();
        h.ui.realEvents = true;
        const auto start = std::chrono::steady_clock::now();
        for (qsizetype at = 0; at < download.size(); at += 65536)
            h.sock.Arrive(download.mid(at, 65536));
        h.sock.Arrive("CHG 4 HDN 0\r\n");
        const auto end = std::chrono::steady_clock::now();
        if (!PanelShownWithEveryEntry(h)) {
            state.SkipWithError("the list panel was not shown with every entry");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
    state.counters["peak_rss_MiB"] = PeakKiB() / 1024.0;
}

// Removing every entry of a shown list box of 32767, all selected, with
// Delete Selected (arg 0) or with Clean (arg 1).
void BM_RemoveAll(benchmark::State& state)
{
    const QByteArray download = Download();
    for (auto _ : state) {
        fakes::Harness h;
        h.Connected();
        h.app->Main().show();
        h.sock.Arrive(download);
        h.sock.Arrive("CHG 4 HDN 0\r\n");
        h.app->Main().optAL->click();
        QListWidget* box = h.app->Main().lstAL;
        box->selectAll();
        QCoreApplication::processEvents();
        const auto start = std::chrono::steady_clock::now();
        if (state.range(0) == 0)
            h.app->Main().cmdALSel->click();
        else
            h.app->Main().cmdAL->click();
        const auto end = std::chrono::steady_clock::now();
        if (box->count() != 0 || h.sock.wire.count("REM ") != kPerList) {
            state.SkipWithError("not every entry was removed");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
}

void BM_Analysis(benchmark::State& state)
{
    const QByteArray download = Download();
    for (auto _ : state) {
        fakes::Harness h;
        h.Connected();
        h.ui.realEvents = true;
        h.sock.Arrive(download);
        const auto start = std::chrono::steady_clock::now();
        h.sock.Arrive("CHG 4 HDN 0\r\n");
        const auto end = std::chrono::steady_clock::now();
        if (!PanelShownWithEveryEntry(h)) {
            state.SkipWithError("the list panel was not shown with every entry");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
    state.counters["entries"] = 3.0 * kPerList;
    state.counters["peak_rss_MiB"] = PeakKiB() / 1024.0;
}

// The floor: the same set lookups and sorted inserts into three hidden boxes.
void BM_AnalysisFloor(benchmark::State& state)
{
    AddressSet fl, rl;
    std::vector<QByteArray> lists[3];
    for (const Entry& e : Entries()) {
        if (e.flags & kForward)
            fl.Add(e.address);
        if (e.flags & kReverse)
            rl.Add(e.address);
        for (int i = 0; i < 3; ++i)
            if (e.flags & (1 << i))
                lists[i].push_back(e.address);
    }
    for (auto _ : state) {
        QListWidget boxes[3];
        for (QListWidget& b : boxes)
            b.setSortingEnabled(true);
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < 3; ++i)
            for (const QByteArray& a : lists[i])
                if (!rl.Contains(a) && (i == 0 || !fl.Contains(a)))
                    boxes[i].addItem(new AddressItem(a));
        const auto end = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(boxes[2].count());
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
    state.counters["entries"] = 3.0 * kPerList;
    state.counters["peak_rss_MiB"] = PeakKiB() / 1024.0;
}

// The floor first, so its peak memory is not the analysis run's.
BENCHMARK(BM_AnalysisFloor)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Analysis)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RemoveAll)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SynToPanel)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

