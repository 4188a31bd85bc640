// SPDX-FileCopyrightText: 2026 Brisvane developers
// SPDX-License-Identifier: MIT

// The stale-entry analysis over 3 x 32767 stale entries, from the CHG line to
// the list panel painted, beside a floor that sorts the same entries once into
// plain list models; and the whole way from the list download, at 3 x 32767
// and at 3 x 333333 entries, with its peak memory.
#include "../CpuClock.h"
#include "../Memory.h"
#include "../ListFloors.h"
#include "../SplitAndFile.h"
#include "../Wait.h"
#include "fakes/Fakes.h"
#include "lists/ContactStore.h"
#include "lists/mdlContact.h"
#include "shell/ListBox.h"
#include "lists/Cleaning.h"
#include "shell/frmMain.h"

#include <QApplication>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace {

constexpr int kPerList = 32767;

// FL without RL, AL only, BL only, perList of each: every entry is stale. The
// addresses come in a scrambled order, so the sorts do real work.
QByteArray Download(int perList)
{
    QByteArray download = "SYN 3 12 " + QByteArray::number(3 * qint64(perList)) + " 1\r\n";
    download.reserve(qsizetype(perList) * 3 * 48);
    const int flags[] = {1, 2, 4};
    for (int list = 0; list < 3; ++list) {
        for (int i = 0; i < perList; ++i) {
            // 7919 is prime and divides neither count: a permutation.
            const QByteArray address = "u" + QByteArray::number((qint64(i) * 7919) % perList) + "l" +
                                       QByteArray::number(list) + "@example.com";
            download += "LST " + address + " Name " + QByteArray::number(flags[list]) + " 0\r\n";
        }
    }
    return download;
}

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
    // False when the widgets were not all painted within a minute.
    bool Wait()
    {
        return bench::RunUntil([this] { return std::find(painted_.begin(), painted_.end(), false) == painted_.end(); },
                               60000);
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
PaintWatch WatchPanel(frmMain& f) { return PaintWatch({f.Control<QWidget>("picAll"), f.Control<QGroupBox>("fraFL"), f.Control<ListBox>("lstFL")->viewport()}); }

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
// (whichever model the box shows) and every box under its caption.
bool PanelShownWithEveryEntry(fakes::Harness& h, int perList)
{
    frmMain& f = h.app->Main();
    if (f.Control<QWidget>("picAll")->isHidden())
        return false;
    for (ListId list : kCleanableLists) {
        if (f.Box(list)->model()->rowCount() != perList || f.Frame(list)->title() != Caption(list, perList, perList))
            return false;
    }
    return true;
}

// The end of every floor: each list's stale entries, sorted, into a plain
// model over the store's entries with one reset, shown by the list box as a
// plain view with uniform item sizes; then the same captions, the window
// brought to the front and the panel shown.
template <typename Model, typename Rows>
void ShowFloorLists(fakes::Harness& h, std::array<Rows, 3> stale, std::array<size_t, 3> sizes,
                    const std::function<Model*(QObject*)>& make)
{
    frmMain& form = h.app->Main();
    for (ListId list : kCleanableLists) {
        QListView* box = form.Box(list);
        Model* model = make(box);
        model->Fill(std::move(stale[size_t(list)]));
        box->setModel(model);
        form.Frame(list)->setTitle(Caption(list, model->rowCount(), sizes[size_t(list)]));
    }
    form.show();
    form.raise();
    form.activateWindow();
    form.ShowLists();
}

// The least the analysis must do over sorted arrays of a store's entries:
// each of the four lists sorted once, each cleanable list walked once against
// the sorted reverse and contact lists, then shown.
template <typename Store, typename Compare, typename Before>
void SortWalkShow(fakes::Harness& h, const Store& store, std::array<std::vector<uint32_t>, 4> lists, Compare compare,
                  Before before)
{
    const std::array<size_t, 3> sizes = {lists[0].size(), lists[1].size(), lists[2].size()};
    for (std::vector<uint32_t>& list : lists)
        std::sort(list.begin(), list.end(), before);
    std::array<std::vector<uint32_t>, 3> stale;
    for (ListId list : {ListId::AL, ListId::BL, ListId::FL}) {
        std::vector<uint32_t>& entries = lists[size_t(list)];
        bench::KeepStale(list, entries, lists[3], lists[0], compare);
        stale[size_t(list)] = std::move(entries);
    }
    ShowFloorLists<bench::IndexListModel<Store>>(h, std::move(stale), sizes, [&store](QObject* parent) {
        return new bench::IndexListModel<Store>(store, parent);
    });
}

// The analysis floor over the program's own store.
void FloorAnalysis(fakes::Harness& h)
{
    const ContactStore& store = h.app->Contact().Store();
    std::array<std::vector<uint32_t>, 4> lists;
    store.colFL.CopyTo(lists[0]);
    store.colAL.CopyTo(lists[1]);
    store.colBL.CopyTo(lists[2]);
    store.RLAddresses.Members().CopyTo(lists[3]);
    SortWalkShow(
        h, store, std::move(lists), [&store](uint32_t a, uint32_t b) { return store.CompareRecords(a, b); },
        [&store](uint32_t a, uint32_t b) { return store.Before(a, b); });
}

// The Qt-containers floor's analysis: set lookups collect each list's stale
// entries, one sort of them per list.
void QtFloorAnalysis(fakes::Harness& h, const bench::QtStore& store)
{
    std::array<std::vector<QByteArray>, 3> stale;
    std::array<size_t, 3> sizes{};
    for (ListId list : kCleanableLists) {
        const std::vector<QByteArray>& entries = store.lists[size_t(list)];
        sizes[size_t(list)] = entries.size();
        std::vector<QByteArray>& found = stale[size_t(list)];
        for (const QByteArray& address : entries) {
            if (store.IsStale(list, address))
                found.push_back(address);
        }
        std::sort(found.begin(), found.end(), [](const QByteArray& a, const QByteArray& b) { return AddressBefore(a, b); });
    }
    ShowFloorLists<bench::PlainListModel>(h, std::move(stale), sizes,
                                          [](QObject* parent) { return new bench::PlainListModel(parent); });
}

// The arena floor's analysis.
void ArenaFloorAnalysis(fakes::Harness& h, const bench::ArenaStore& store)
{
    std::array<std::vector<uint32_t>, 4> lists;
    for (size_t list = 0; list < 4; ++list)
        lists[list] = store.lists[list];
    SortWalkShow(
        h, store, std::move(lists), [&store](uint32_t a, uint32_t b) { return store.Compare(a, b); },
        [&store](uint32_t a, uint32_t b) { return store.Before(a, b); });
}

// How a run to the list panel is set up.
struct PanelRun {
    int perList = kPerList;
    bool downloadedFirst = false;  // the lists arrive before the clock starts
    bool peakMemory = false;  // the run's peak memory is reported too
};

// From a connected program whose main window is painted, times work(h,
// download) until the list panel is painted with every entry. work returns
// whatever must live as long as the panel shows.
template <typename Work>
void TimeToPanel(benchmark::State& state, PanelRun run, Work work)
{
    const QByteArray download = Download(run.perList);
    for (auto _ : state) {
        fakes::Harness h;
        h.Connected();
        if (run.downloadedFirst)
            h.sock.Arrive(download);
        if (!ShowMainWindow(h)) {
            state.SkipWithError("the main window was not painted");
            break;
        }
        PaintWatch panel = WatchPanel(h.app->Main());
        bench::PeakMeter meter;
        if (run.peakMemory)
            meter.Start();
        const auto start = CpuClock::now();
        // What a floor keeps of the download lives until the check.
        const std::shared_ptr<void> kept = work(h, download);
        const bool painted = panel.Wait();
        const auto end = CpuClock::now();
        if (run.peakMemory)
            meter.Stop();
        if (!painted || !PanelShownWithEveryEntry(h, run.perList)) {
            state.SkipWithError("the list panel was not painted with every entry");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        if (run.peakMemory)
            meter.Report(state);
    }
    state.counters["entries"] = 3.0 * run.perList;
}

// The whole way from the list announcement to the panel painted: the download
// in 64 KiB pieces, then the presence answer that starts the analysis.
void BM_SynToPanel(benchmark::State& state)
{
    TimeToPanel(state, {.perList = int(state.range(0)), .peakMemory = true},
                [](fakes::Harness& h, const QByteArray& download) {
                    for (qsizetype at = 0; at < download.size(); at += 65536)
                        h.sock.Arrive(QByteArray::fromRawData(download.constData() + at,
                                                              std::min<qsizetype>(65536, download.size() - at)));
                    h.sock.Arrive("CHG 4 HDN 0\r\n");
                    return std::shared_ptr<void>();
                });
}

// The Qt-containers floor: the bare split, each record read as the program
// reads it and filed into QByteArrays and QSets, then set lookups and a sort
// of the stale entries.
void BM_SynToPanelFloor(benchmark::State& state)
{
    TimeToPanel(state, {.perList = int(state.range(0)), .peakMemory = true},
                [](fakes::Harness& h, const QByteArray& download) {
                    auto store = std::make_shared<bench::QtStore>();
                    SplitAndRead(download, [&](QByteArrayView address, uint8_t flags) { store->File(address, flags); });
                    QtFloorAnalysis(h, *store);
                    return std::shared_ptr<void>(store);
                });
}

// The arena floor: the bare split, each record read as the program reads it
// and its address copied once into one arena, indexed, sorted, walked, shown.
void BM_SynToPanelArenaFloor(benchmark::State& state)
{
    TimeToPanel(state, {.perList = int(state.range(0)), .peakMemory = true},
                [](fakes::Harness& h, const QByteArray& download) {
                    auto store = std::make_shared<bench::ArenaStore>(size_t(download.size()));
                    SplitAndRead(download, [&](QByteArrayView address, uint8_t flags) { store->File(address, flags); });
                    ArenaFloorAnalysis(h, *store);
                    return std::shared_ptr<void>(store);
                });
}

// Removing every entry of a shown list box of 32767, all selected, with
// Delete Selected (arg 0) or with Clean (arg 1), to the last answer handled.
void BM_RemoveAll(benchmark::State& state)
{
    const QByteArray download = Download(kPerList);
    for (auto _ : state) {
        fakes::Harness h;
        h.Connected();
        frmMain& form = h.app->Main();
        form.show();
        h.sock.Arrive(download);
        h.sock.Arrive("CHG 4 HDN 0\r\n");
        ListBox* box = form.Control<ListBox>("lstAL");
        if (!bench::RunUntil([&] { return !form.Control<QWidget>("picAll")->isHidden(); }, 60000)) {
            state.SkipWithError("the lists were not shown");
            break;
        }
        form.Control<QRadioButton>("optAL")->click();
        box->selectAll();
        QCoreApplication::processEvents();
        const auto start = CpuClock::now();
        if (state.range(0) == 0)
            form.Control<QPushButton>("cmdALSel")->click();
        else
            form.Control<QPushButton>("cmdAL")->click();
        const bool over = bench::RunUntil([&] { return !h.app->Lists().Removing() && h.ui.Titles().contains(QStringLiteral("Done")); }, 60000);
        const auto end = CpuClock::now();
        if (!over || box->count() != 0 || h.sock.wire.count("REM ") != kPerList) {
            state.SkipWithError("not every entry was removed");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
}

void BM_Analysis(benchmark::State& state)
{
    TimeToPanel(state, {.downloadedFirst = true},
                [](fakes::Harness& h, const QByteArray&) {
                    h.sock.Arrive("CHG 4 HDN 0\r\n");
                    return std::shared_ptr<void>();
                });
}

// The floor: from the same state, the program's store sorted and walked the
// shortest way on the window's thread, into plain models, to the panel painted.
void BM_AnalysisFloor(benchmark::State& state)
{
    TimeToPanel(state, {.downloadedFirst = true}, [](fakes::Harness& h, const QByteArray&) {
        FloorAnalysis(h);
        return std::shared_ptr<void>();
    });
}

BENCHMARK(BM_AnalysisFloor)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Analysis)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_RemoveAll)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SynToPanelFloor)->Arg(32767)->Arg(333333)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SynToPanelArenaFloor)->Arg(32767)->Arg(333333)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SynToPanel)->Arg(32767)->Arg(333333)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
