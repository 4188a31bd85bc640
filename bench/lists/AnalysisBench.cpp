// SPDX-FileCopyrightText: 2026 Brisvane developers
// SPDX-License-Identifier: MIT

// The stale-entry analysis over 3 x 32767 stale entries, from the CHG line to
// the list panel painted, beside the same passes with no yields; and the whole
// way from the list download, with its peak memory.
#include "../CpuClock.h"
#include "../SplitAndFile.h"
#include "fakes/Fakes.h"
#include "platform/QtUi.h"
#include "shell/AddressItem.h"
#include "lists/clsContact.h"
#include "lists/mdlContact.h"
#include "shell/frmMain.h"
#include "shell/mdlProcess.h"

#include <QApplication>
#include <QGroupBox>
#include <array>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QWindow>
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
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

// Memory of this process, from /proc/self/status, in KiB.
long StatusKiB(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const size_t n = std::strlen(field);
    while (std::getline(status, line))
        if (line.compare(0, n, field) == 0 && line.size() > n && line[n] == ':')
            return std::stol(line.substr(n + 1));
    return -1;
}

// The peak of one run: its growth over the process's own memory just before
// the run, and the whole process's peak during it.
class PeakMeter {
public:
    PeakMeter()
    {
        // Freed memory of earlier runs goes back first, so it is not reused unseen.
        malloc_trim(0);
        // Writing 5 resets the process's peak resident size to its current one.
        std::ofstream("/proc/self/clear_refs") << "5";
        before_ = StatusKiB("VmRSS");
    }
    void Stop() { peak_ = StatusKiB("VmHWM"); }
    void Report(benchmark::State& state) const
    {
        state.counters["peak_growth_MiB"] = double(peak_ - before_) / 1024.0;
        state.counters["peak_whole_MiB"] = double(peak_) / 1024.0;
    }

private:
    long before_ = 0;
    long peak_ = 0;
};

// Waits until each watched widget has been painted since the watch began.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(std::vector<QWidget*> widgets) : widgets_(std::move(widgets)), painted_(widgets_.size())
    {
        for (QWidget* w : widgets_)
            w->installEventFilter(this);
    }
    ~PaintWatch() override
    {
        for (QWidget* w : widgets_)
            w->removeEventFilter(this);
    }
    // False when the widgets were not all painted within ten seconds.
    bool Wait()
    {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::find(painted_.begin(), painted_.end(), false) != painted_.end()) {
            if (std::chrono::steady_clock::now() > limit)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        return true;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            for (size_t i = 0; i < widgets_.size(); ++i)
                if (watched == widgets_[i])
                    painted_[i] = true;
        return false;
    }

private:
    std::vector<QWidget*> widgets_;
    std::vector<bool> painted_;
};

// The list panel as painted: its frame, the shown list's frame and the rows.
PaintWatch WatchPanel(frmMain& f) { return PaintWatch({f.picAll, f.fraFL, f.lstFL->viewport()}); }

// As in the program, the main window is on screen before the lists come.
bool ShowMainWindow(fakes::Harness& h)
{
    frmMain& f = h.app->Main();
    PaintWatch painted({&f});
    f.show();
    return painted.Wait();
}

// The caption the program gives a list box: "Contact List (5/12)".
QString Caption(ListId list, qsizetype stale, size_t size)
{
    static const char* const names[] = {"Contact List", "Allow List", "Block List"};
    return QString::fromLatin1(names[int(list)]) + QStringLiteral(" (") + QString::number(stale) + QLatin1Char('/') +
           QString::number(size) + QLatin1Char(')');
}

// True when the analysis ended with the panel shown, every entry in its box
// and every box under its caption.
bool PanelShownWithEveryEntry(fakes::Harness& h)
{
    frmMain& f = h.app->Main();
    if (f.picAll->isHidden())
        return false;
    for (ListId list : kCleanableLists) {
        if (f.Box(list)->count() != kPerList || f.Frame(list)->title() != Caption(list, kPerList, kPerList))
            return false;
    }
    return true;
}

QByteArray Download()
{
    QByteArray download = "SYN 3 12 " + QByteArray::number(qsizetype(Entries().size())) + " 1\r\n";
    for (const Entry& e : Entries())
        download += "LST " + e.address + " Name " + QByteArray::number(e.flags) + " 0\r\n";
    return download;
}

// The program's analysis (frmMain::SortLists) with no yields, no progress
// window and no disabled form, in the program's order: the same set lookups
// collecting all three lists' stale entries first, then for each list the
// same inserts into its box and the same caption, then the window brought to
// the front and the panel shown.
void PassesWithoutYields(fakes::Harness& h)
{
    const ContactStore& store = h.app->Contact().Store();
    frmMain& form = h.app->Main();
    std::array<std::vector<QByteArray>, 3> stale;
    for (ListId list : kCleanableLists) {
        for (const QByteArray& address : store.Collection(list)) {
            if (store.IsStale(list, address))
                stale[size_t(list)].push_back(address);
        }
    }
    for (ListId list : kCleanableLists) {
        QListWidget* box = form.Box(list);
        for (const QByteArray& address : stale[size_t(list)])
            box->addItem(new AddressItem(address));
        form.Frame(list)->setTitle(Caption(list, box->count(), store.Collection(list).size()));
    }
    form.show();
    form.raise();
    form.activateWindow();
    form.ShowLists();
}

// The analysis yields through the program's own platform, as in the program,
// while message boxes stay on the stand-in.
void YieldAsTheProgram(fakes::Harness& h, platform::QtUi& programUi)
{
    h.ui.onYield = [&programUi](int) { programUi.ProcessEvents(); };
}

// How a run to the list panel is set up.
struct PanelRun {
    bool programYields = false;  // yields go through the program's platform
    bool downloadedFirst = false;  // the lists arrive before the clock starts
    bool peakMemory = false;  // the run's peak memory is reported too
};

// From a connected program whose main window is painted, times work(h,
// download) until the list panel is painted with every entry.
template <typename Work>
void TimeToPanel(benchmark::State& state, PanelRun run, Work work)
{
    const QByteArray download = Download();
    for (auto _ : state) {
        platform::QtUi programUi;
        fakes::Harness h;
        h.Connected();
        if (run.programYields)
            YieldAsTheProgram(h, programUi);
        if (run.downloadedFirst)
            h.sock.Arrive(download);
        if (!ShowMainWindow(h)) {
            state.SkipWithError("the main window was not painted");
            break;
        }
        PaintWatch panel = WatchPanel(h.app->Main());
        std::optional<PeakMeter> meter;
        if (run.peakMemory)
            meter.emplace();
        const auto start = CpuClock::now();
        work(h, download);
        const bool painted = panel.Wait();
        const auto end = CpuClock::now();
        if (meter)
            meter->Stop();
        if (!painted || !PanelShownWithEveryEntry(h)) {
            state.SkipWithError("the list panel was not painted with every entry");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        if (meter)
            meter->Report(state);
    }
}

// The whole way from the list announcement to the panel painted: the download
// in 64 KiB pieces, then the presence answer that starts the analysis.
void BM_SynToPanel(benchmark::State& state)
{
    TimeToPanel(state, {.programYields = true, .peakMemory = true}, [](fakes::Harness& h, const QByteArray& download) {
        for (qsizetype at = 0; at < download.size(); at += 65536)
            h.sock.Arrive(download.mid(at, 65536));
        h.sock.Arrive("CHG 4 HDN 0\r\n");
    });
}

// Its floor: the bare split with the same filing, then the passes with no
// yields, to the panel painted.
void BM_SynToPanelFloor(benchmark::State& state)
{
    TimeToPanel(state, {.peakMemory = true}, [](fakes::Harness& h, const QByteArray& download) {
        SplitAndFile(download, h.app->Contact().Store());
        PassesWithoutYields(h);
    });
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
        const auto start = CpuClock::now();
        if (state.range(0) == 0)
            h.app->Main().cmdALSel->click();
        else
            h.app->Main().cmdAL->click();
        const auto end = CpuClock::now();
        if (box->count() != 0 || h.sock.wire.count("REM ") != kPerList) {
            state.SkipWithError("not every entry was removed");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
}

void BM_Analysis(benchmark::State& state)
{
    TimeToPanel(state, {.programYields = true, .downloadedFirst = true},
                [](fakes::Harness& h, const QByteArray&) { h.sock.Arrive("CHG 4 HDN 0\r\n"); });
    state.counters["entries"] = 3.0 * kPerList;
}

// The floor: the same passes with no yields, from the same state, to the
// panel painted.
void BM_AnalysisFloor(benchmark::State& state)
{
    TimeToPanel(state, {.downloadedFirst = true}, [](fakes::Harness& h, const QByteArray&) { PassesWithoutYields(h); });
    state.counters["entries"] = 3.0 * kPerList;
}

BENCHMARK(BM_AnalysisFloor)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Analysis)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_RemoveAll)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SynToPanelFloor)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SynToPanel)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
