// SPDX-FileCopyrightText: 2026 Brisvane developers
// SPDX-License-Identifier: MIT

// Responsiveness: the longest time the window's event loop stays busy without
// taking in input, through a whole session of the program against the
// bundled local service with 3 x 32767 or 3 x 333333 stale entries: sign-in,
// download, analysis, the Clean of the allow list and a Delete Selected of
// 1000 block-list entries. The program runs with its real socket, HTTPS
// client and settings store; the clicks come from timers, as a user's would
// come from the window system, and message boxes are answered as soon as
// they are up. Beside it, the peak memory from the list announcement to the
// list panel at 999999 records, with short addresses and with every address
// at the longest the program takes.
#include "../Memory.h"
#include "../PaintFlag.h"
#include "LocalService.h"
#include "fakes/Fakes.h"
#include "platform/CurlHttpClient.h"
#include "platform/QtSettingsStore.h"
#include "platform/QtSocket.h"
#include "platform/QtUi.h"
#include "lists/ContactStore.h"
#include "lists/mdlContact.h"
#include "shell/App.h"
#include "shell/ListBox.h"
#include "shell/frmMain.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGroupBox>
#include <QItemSelection>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <time.h>

#include <algorithm>
#include <array>
#include <functional>
#include <string>

namespace {

constexpr int kPerList = 32767;
constexpr int kSelected = 1000;
const QString kAccount = QStringLiteral("bench@synthetic.test");
const QString kBoundAccount = QStringLiteral("bound@synthetic.test");
const QString kPassword = QStringLiteral("bench");

enum Phase { kSignIn, kDownload, kAnalysis, kClean, kDeleteSelected, kPhases, kIdle = kPhases };
const char* const kPhaseNames[kPhases] = {"signin", "download", "analysis", "clean", "delete"};

int64_t ThreadCpuNs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// A timer that ticks every millisecond. The event loop handles a due timer
// whenever it takes in new events, input among them, so the gap between two
// ticks is a time the loop could not have handled a click or a key: each gap
// counts towards the phases it overlaps. Beside each gap's wall time, the
// CPU time this thread used in it: on a busy machine the wall time also holds
// the time other programs had the processor.
class StallProbe : public QObject {
public:
    StallProbe()
    {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(1);
        timer_.callOnTimeout(this, [this] { Tick(); });
    }

    void Start()
    {
        clock_.start();
        lastNs_ = clock_.nsecsElapsed();
        lastCpuNs_ = ThreadCpuNs();
        timer_.start();
    }
    void Stop() { timer_.stop(); }

    // The phase from now on; a gap under way counts towards the phase it
    // began in and every phase entered before it ends.
    void Enter(Phase phase)
    {
        if (phase == current_)
            return;
        const qint64 now = clock_.nsecsElapsed();
        if (current_ < kPhases)
            durationNs_[current_] += now - startNs_[current_];
        if (phase < kPhases)
            startNs_[phase] = now;
        current_ = phase;
        entered_.push_back(phase);
    }
    // The phase ends with the gap under way: at the next tick.
    void LeaveAtNextTick() { leaveAtTick_ = true; }
    Phase Current() const { return current_; }

    double LongestMs(Phase phase) const { return double(longestNs_[phase]) * 1e-6; }
    double LongestCpuMs(Phase phase) const { return double(longestCpuNs_[phase]) * 1e-6; }
    double DurationMs(Phase phase) const { return double(durationNs_[phase]) * 1e-6; }

private:
    void Tick()
    {
        const qint64 now = clock_.nsecsElapsed();
        const int64_t cpu = ThreadCpuNs();
        const qint64 gap = now - lastNs_;
        const int64_t gapCpu = cpu - lastCpuNs_;
        auto count = [&](Phase phase) {
            if (phase >= kPhases)
                return;
            longestNs_[phase] = std::max(longestNs_[phase], gap);
            longestCpuNs_[phase] = std::max(longestCpuNs_[phase], gapCpu);
        };
        count(atLastTick_);
        for (Phase phase : entered_)
            count(phase);
        entered_.clear();
        if (leaveAtTick_) {
            leaveAtTick_ = false;
            Enter(kIdle);
            entered_.clear();
        }
        atLastTick_ = current_;
        lastNs_ = clock_.nsecsElapsed();
        lastCpuNs_ = ThreadCpuNs();
    }

    QTimer timer_;
    QElapsedTimer clock_;
    qint64 lastNs_ = 0;
    int64_t lastCpuNs_ = 0;
    Phase current_ = kIdle;
    Phase atLastTick_ = kIdle;
    bool leaveAtTick_ = false;
    std::vector<Phase> entered_;
    std::array<qint64, kPhases> longestNs_{};
    std::array<int64_t, kPhases> longestCpuNs_{};
    std::array<qint64, kPhases> startNs_{};
    std::array<qint64, kPhases> durationNs_{};
};

// The program's own message boxes, with a hand that clicks each box's Yes
// or OK as soon as the box is up. onAnswered runs when a box is over.
class AnsweringUi : public platform::Ui {
public:
    explicit AnsweringUi(platform::QtUi& real) : real_(real) {}

    platform::MsgAnswer MessageBox(const platform::Message& message) override
    {
        titles.append(message.title);
        QTimer hand;
        hand.setInterval(5);
        hand.callOnTimeout([&hand] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            QAbstractButton* button = box->button(QMessageBox::Yes);
            if (!button)
                button = box->button(QMessageBox::Ok);
            if (button) {
                hand.stop();
                button->click();
            }
        });
        hand.start();
        const platform::MsgAnswer answer = real_.MessageBox(message);
        if (onAnswered)
            onAnswered(message.title);
        return answer;
    }

    QStringList titles;
    std::function<void(const QString& title)> onAnswered;

private:
    platform::QtUi& real_;
};


// Runs the event loop until done() holds; false after timeoutMs.
bool RunUntil(const std::function<bool()>& done, int timeoutMs)
{
    QEventLoop loop;
    bool timedOut = false;
    QTimer check;
    check.callOnTimeout([&] {
        if (done())
            loop.quit();
    });
    check.start(5);
    QTimer::singleShot(timeoutMs, &loop, [&] {
        timedOut = true;
        loop.quit();
    });
    if (!done())
        loop.exec();
    return !timedOut && done();
}

// One action of the user, delivered from the event loop as a click would be.
void Post(const std::function<void()>& action) { QTimer::singleShot(0, qApp, action); }

// The accounts at the bound: which case the addresses are in, and which lists
// each record is on.
enum class BoundShape {
    LowerStale,  // small letters; each record on one of the contact, allow and block lists: all stale
    CapitalsStale,  // the same in capitals
    CapitalsOnAll,  // in capitals, every record on all four lists: nothing stale
};

// An account of perList records for each of the contact, allow and block
// lists, every address exactly addressBytes long, as a file of the local
// service's account format. Made once and kept beside the build (several
// hundred megabytes at the bound); the bytes are the same every time.
QString BoundAccountFile(int perList, int addressBytes, BoundShape shape)
{
    const QString dir = QStringLiteral(BRISVANE_BENCH_DATA_DIR);
    QDir().mkpath(dir);
    const char* const shapes[] = {"", "-capitals", "-capitals-on-all"};
    const QString path = dir + QStringLiteral("/account-%1x%2%3.txt")
                                   .arg(perList)
                                   .arg(addressBytes)
                                   .arg(QLatin1String(shapes[int(shape)]));
    const QByteArray head = "# " + QByteArray::number(perList) + " per list, addresses of " +
                            QByteArray::number(addressBytes) + " bytes" + shapes[int(shape)] + "\n";
    {
        QFile existing(path);
        if (existing.open(QIODevice::ReadOnly) && existing.readLine() == head)
            return path;
    }
    QFile file(path + QStringLiteral(".part"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return {};
    QByteArray out = head + "account " + kBoundAccount.toUtf8() + ' ' + kPassword.toUtf8() +
                     " Bound\ngroup 0 Other%20Contacts\n";
    const struct { const char* prefix; const char* bits; } kinds[] = {{"fl", " 1 0"}, {"al", " 2"}, {"bl", " 4"}};
    const QByteArray domain = "@synthetic.test";
    for (const auto& kind : kinds) {
        for (int i = 1; i <= perList; ++i) {
            QByteArray address = kind.prefix + QByteArray::number(i).rightJustified(7, '0');
            address += QByteArray(addressBytes - address.size() - domain.size(), 'x');
            address += domain;
            if (shape != BoundShape::LowerStale)
                address = address.toUpper();
            out += "contact " + address + " x" + (shape == BoundShape::CapitalsOnAll ? " 15 0" : kind.bits) + '\n';
            if (out.size() > (1 << 20)) {
                if (file.write(out) != out.size())
                    return {};
                out.clear();
            }
        }
    }
    if (file.write(out) != out.size() || !file.flush())
        return {};
    file.close();
    QFile::remove(path);
    return file.rename(path) ? path : QString();
}

// What a session is run on, and how far.
struct SessionRun {
    int perList = kPerList;
    int addressBytes = 0;  // 0: the local service's own short addresses
    BoundShape shape = BoundShape::LowerStale;  // with addressBytes
    bool removals = true;  // on past the panel: a Clean and a Delete Selected
};

// The address bytes the program received, over its records.
double AddressBytes(const ContactStore& store)
{
    double bytes = 0;
    for (size_t i = 0; i < store.Contacts.size(); ++i)
        bytes += double(store.Address(RecordNo(i + 1)).size());
    return bytes;
}

// One session of the program against the local service, with the stall probe
// and the memory meter: sign-in, download, analysis to the panel painted,
// then, if asked, the Clean of the allow list and a Delete Selected of 1000
// block-list entries.
void Session(benchmark::State& state, SessionRun run)
{
    const int n = run.perList;
    const QString perList = QString::number(n);
    // The settings store writes the remembered address at Log In; it goes
    // to a private folder.
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.path().toLocal8Bit());
    QStringList serviceArgs;
    QString account = kAccount;
    if (run.addressBytes > 0) {
        const QString file = BoundAccountFile(n, run.addressBytes, run.shape);
        if (file.isEmpty()) {
            state.SkipWithError("the account file could not be written");
            return;
        }
        // The account file was made with the heap of this process; what it
        // left is handed back before the session.
        malloc_trim(0);
        serviceArgs = QStringList{QStringLiteral("--accounts"), file};
        account = kBoundAccount;
    } else {
        serviceArgs = QStringList{QStringLiteral("--synthetic"), kAccount + QLatin1Char(':') + kPassword + QLatin1Char(':') + perList};
    }
    for (auto _ : state) {
        LocalService service(serviceArgs);
        if (!service.Start(120000)) {
            state.SkipWithError("the local service did not start");
            return;
        }
        platform::QtSocket socket;
        platform::CurlHttpClient http(LocalService::CaFile());
        platform::QtSettingsStore settings;
        fakes::Process process;  // a restart would only be recorded
        platform::QtUi programUi;
        AnsweringUi ui(programUi);
        App app(platform::Platform{socket, http, settings, process, ui,
                                   {QStringLiteral("127.0.0.1"), QString::number(service.DispatchPort()),
                                    QStringLiteral("127.0.0.1:") + QString::number(service.HttpsPort()), 60}});
        frmMain& form = app.Main();
        programUi.SetMainWindow(&form);
        bench::PaintFlag windowPainted(&form);
        form.show();
        if (!RunUntil([&] { return windowPainted.painted; }, 10000)) {
            state.SkipWithError("the window was not painted");
            return;
        }

        StallProbe probe;
        bench::PeakMeter memory;
        QObject::connect(&form, &frmMain::StatusShown, &probe, [&](const QString& text) {
            if (text.startsWith(QStringLiteral(" Receiving Lists")) && probe.Current() == kSignIn) {
                // The peak counts from the list announcement on.
                memory.Start();
                probe.Enter(kDownload);
            } else if (text == QStringLiteral(" Login completed! Sorting Lists...")) {
                probe.Enter(kAnalysis);
            }
        });
        // The analysis ends when the list panel's first list has been painted.
        bool panelPainted = false;
        bench::PaintFlag listPainted(form.Control<ListBox>("lstFL")->viewport(), [&] {
            if (!panelPainted && !form.Control<QWidget>("picAll")->isHidden() && probe.Current() == kAnalysis) {
                panelPainted = true;
                memory.Stop();
                probe.LeaveAtNextTick();
            }
        });
        // A removal phase ends when its "Done" has been answered.
        int done = 0;
        ui.onAnswered = [&](const QString& title) {
            if (title == QStringLiteral("Done")) {
                ++done;
                probe.LeaveAtNextTick();
            }
        };
        probe.Start();
        // Let the probe see the idle window first.
        RunUntil([] { return false; }, 50);

        form.Control<QLineEdit>("txtEmail")->setText(account);
        form.Control<QLineEdit>("txtPassword")->setText(kPassword);
        Post([&] {
            probe.Enter(kSignIn);
            form.Control<QPushButton>("cmdLogin")->click();
        });
        if (!RunUntil([&] { return panelPainted || process.ends > 0; }, 600000) || process.ends > 0) {
            state.SkipWithError("the lists were not shown");
            return;
        }
        const int shown = run.shape == BoundShape::CapitalsOnAll ? 0 : n;
        for (ListId list : kCleanableLists) {
            if (form.Box(list)->count() != shown) {
                state.SkipWithError("a list box lacks entries");
                return;
            }
        }
        RunUntil([&] { return probe.Current() == kIdle; }, 1000);
        memory.Report(state);
        const double records = 3.0 * n;
        const double addressBytes = AddressBytes(app.Contact().Store());
        state.counters["records"] = records;
        state.counters["address_bytes"] = addressBytes;
        state.counters["growth_per_record_B"] = memory.GrowthBytes() / records;
        state.counters["whole_per_address_byte"] = memory.WholeBytes() / addressBytes;
        state.counters["growth_per_address_byte"] = memory.GrowthBytes() / addressBytes;
        if (!run.removals) {
            probe.Stop();
            // Its time: Log In to the panel painted, wall time.
            state.SetIterationTime(
                (probe.DurationMs(kSignIn) + probe.DurationMs(kDownload) + probe.DurationMs(kAnalysis)) * 1e-3);
            continue;
        }

        // Clean: the allow list chosen, cleaned, its question and Done answered.
        Post([&] {
            probe.Enter(kClean);
            form.Control<QRadioButton>("optAL")->click();
            form.Control<QPushButton>("cmdAL")->click();
        });
        if (!RunUntil([&] { return done == 1; }, 600000)) {
            state.SkipWithError("the Clean did not end");
            return;
        }
        RunUntil([&] { return probe.Current() == kIdle; }, 1000);
        if (form.Control<ListBox>("lstAL")->count() != 0 || form.Control<QGroupBox>("fraAL")->title() != QStringLiteral("Allow List (0/%1)").arg(n)) {
            state.SkipWithError("the allow list was not cleaned");
            return;
        }

        // Delete Selected: 1000 block-list entries spread over the list
        // selected, then the block list chosen and its Delete Selected clicked.
        QItemSelection rows;
        for (int i = 0; i < kSelected; ++i) {
            const QModelIndex index = form.Control<ListBox>("lstBL")->model()->index(i * (n / kSelected), 0);
            rows.select(index, index);
        }
        form.Control<ListBox>("lstBL")->selectionModel()->select(rows, QItemSelectionModel::ClearAndSelect);
        Post([&] {
            probe.Enter(kDeleteSelected);
            form.Control<QRadioButton>("optBL")->click();
            form.Control<QPushButton>("cmdBLSel")->click();
        });
        if (!RunUntil([&] { return done == 2; }, 600000)) {
            state.SkipWithError("the Delete Selected did not end");
            return;
        }
        RunUntil([&] { return probe.Current() == kIdle; }, 1000);
        probe.Stop();
        if (form.Control<ListBox>("lstBL")->count() != n - kSelected ||
            form.Control<QGroupBox>("fraBL")->title() != QStringLiteral("Block List (%1/%2)").arg(n - kSelected).arg(n)) {
            state.SkipWithError("the selection was not deleted");
            return;
        }
        if (process.ends != 0 ||
            ui.titles != QStringList{QStringLiteral("Clean List?"), QStringLiteral("Done"), QStringLiteral("Done")}) {
            static std::string why;
            why = "unexpected message boxes: " + ui.titles.join(QStringLiteral(", ")).toStdString();
            state.SkipWithError(why.c_str());
            return;
        }
        // The peak of the whole session, from the list announcement on.
        state.counters["session_peak_whole_MiB"] = double(bench::StatusKiB("VmHWM")) / 1024.0;

        double longest = 0;
        for (int phase = 0; phase < kPhases; ++phase) {
            const std::string name = kPhaseNames[phase];
            state.counters["stall_" + name + "_ms"] = probe.LongestMs(Phase(phase));
            state.counters["stall_cpu_" + name + "_ms"] = probe.LongestCpuMs(Phase(phase));
            state.counters["phase_" + name + "_ms"] = probe.DurationMs(Phase(phase));
            longest = std::max(longest, probe.LongestMs(Phase(phase)));
        }
        double longestCpu = 0;
        for (int phase = 0; phase < kPhases; ++phase)
            longestCpu = std::max(longestCpu, probe.LongestCpuMs(Phase(phase)));
        state.counters["stall_cpu_ms"] = longestCpu;
        state.SetIterationTime(longest * 1e-3);
    }
}

// The longest stall through a whole session, at perList entries on each list.
void BM_Responsiveness(benchmark::State& state) { Session(state, {.perList = int(state.range(0))}); }

// The peak memory at the list panel, 999999 records: with the local service's
// short addresses (arg 0) or with every address 320 bytes long (arg 320),
// these in small letters, all stale (0), in capitals, all stale (1), or in
// capitals on all four lists (2).
void BM_PanelMemory(benchmark::State& state)
{
    Session(state, {.perList = 333333,
                    .addressBytes = int(state.range(0)),
                    .shape = BoundShape(state.range(1)),
                    .removals = false});
}

BENCHMARK(BM_Responsiveness)->Arg(32767)->Arg(333333)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PanelMemory)->Args({0, 0})->Args({320, 0})->Args({320, 1})->Args({320, 2})->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
