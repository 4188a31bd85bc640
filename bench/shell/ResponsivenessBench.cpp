// SPDX-FileCopyrightText: 2026 Brisvane developers
// SPDX-License-Identifier: MIT

// Responsiveness: the longest time the window's event loop stays busy without
// taking in input, through a whole session of the program against the
// bundled local service with 3 x 32767 stale entries: sign-in, download,
// analysis, the Clean of the allow list and a Delete Selected of 1000
// block-list entries. The program runs with its real socket, HTTPS client,
// settings store and event-loop yields; the clicks come from timers, as a
// user's would come from the window system, and message boxes are answered
// as soon as they are up.
#include "LocalService.h"
#include "fakes/Fakes.h"
#include "platform/CurlHttpClient.h"
#include "platform/QtSettingsStore.h"
#include "platform/QtSocket.h"
#include "platform/QtUi.h"
#include "shell/App.h"
#include "shell/frmMain.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGroupBox>
#include <QItemSelection>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <array>
#include <functional>
#include <string>

namespace {

constexpr int kPerList = 32767;
constexpr int kSelected = 1000;
const QString kAccount = QStringLiteral("bench@synthetic.test");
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

// The program's own message boxes and yields, with a hand that clicks each
// box's Yes or OK as soon as the box is up.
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
        return real_.MessageBox(message);
    }
    void ProcessEvents() override { real_.ProcessEvents(); }
    void WaitForEvents(int maxMs) override { real_.WaitForEvents(maxMs); }

    QStringList titles;

private:
    platform::QtUi& real_;
};

// Notes each paint of a widget.
class PaintFlag : public QObject {
public:
    explicit PaintFlag(QWidget* widget, std::function<void()> onPaint = {}) : widget_(widget), onPaint_(std::move(onPaint))
    {
        widget_->installEventFilter(this);
    }
    ~PaintFlag() override
    {
        if (widget_)
            widget_->removeEventFilter(this);
    }
    bool painted = false;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            painted = true;
            if (onPaint_)
                onPaint_();
        }
        return false;
    }

private:
    QPointer<QWidget> widget_;
    std::function<void()> onPaint_;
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

void BM_Responsiveness(benchmark::State& state)
{
    // The settings store writes the remembered address at Log In; it goes
    // to a private folder.
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.path().toLocal8Bit());
    for (auto _ : state) {
        LocalService service({QStringLiteral("--synthetic"),
                              kAccount + QLatin1Char(':') + kPassword + QLatin1Char(':') + QString::number(kPerList)});
        if (!service.Start()) {
            state.SkipWithError("the local service did not start");
            return;
        }
        platform::QtSocket socket;
        platform::CurlHttpClient http(LocalService::CaFile(), 30);
        platform::QtSettingsStore settings;
        fakes::Process process;  // a restart would only be recorded
        platform::QtUi programUi;
        AnsweringUi ui(programUi);
        App app(platform::Platform{socket, http, settings, process, ui,
                                   {QStringLiteral("127.0.0.1"), QString::number(service.DispatchPort()),
                                    QStringLiteral("127.0.0.1:") + QString::number(service.HttpsPort()), 60}});
        frmMain& form = app.Main();
        programUi.SetMainWindow(&form);
        PaintFlag windowPainted(&form);
        form.show();
        if (!RunUntil([&] { return windowPainted.painted; }, 10000)) {
            state.SkipWithError("the window was not painted");
            return;
        }

        StallProbe probe;
        QObject::connect(&form, &frmMain::StatusShown, &probe, [&probe](const QString& text) {
            if (text.startsWith(QStringLiteral(" Receiving Lists")) && probe.Current() == kSignIn)
                probe.Enter(kDownload);
            else if (text == QStringLiteral(" Login completed! Sorting Lists..."))
                probe.Enter(kAnalysis);
        });
        // The analysis ends when the list panel's first list has been painted.
        bool panelPainted = false;
        PaintFlag listPainted(form.lstFL->viewport(), [&] {
            if (!panelPainted && !form.picAll->isHidden() && probe.Current() == kAnalysis) {
                panelPainted = true;
                probe.LeaveAtNextTick();
            }
        });
        probe.Start();
        // Let the probe see the idle window first.
        RunUntil([] { return false; }, 50);

        form.txtEmail->setText(kAccount);
        form.txtPassword->setText(kPassword);
        Post([&] {
            probe.Enter(kSignIn);
            form.cmdLogin->click();
        });
        if (!RunUntil([&] { return panelPainted || process.ends > 0; }, 120000) || process.ends > 0) {
            state.SkipWithError("the lists were not shown");
            return;
        }
        for (ListId list : kCleanableLists) {
            if (form.Box(list)->count() != kPerList) {
                state.SkipWithError("a list box lacks entries");
                return;
            }
        }
        RunUntil([&] { return probe.Current() == kIdle; }, 1000);

        // Clean: the allow list chosen, cleaned, its question and Done answered.
        bool returned = false;
        Post([&] {
            probe.Enter(kClean);
            form.optAL->click();
            form.cmdAL->click();
            probe.LeaveAtNextTick();
            returned = true;
        });
        if (!RunUntil([&] { return returned; }, 120000)) {
            state.SkipWithError("the Clean did not end");
            return;
        }
        RunUntil([&] { return probe.Current() == kIdle; }, 1000);
        if (form.lstAL->count() != 0 || form.fraAL->title() != QStringLiteral("Allow List (0/32767)")) {
            state.SkipWithError("the allow list was not cleaned");
            return;
        }

        // Delete Selected: every 32nd block-list entry selected, then the
        // block list chosen and its Delete Selected clicked.
        QItemSelection rows;
        for (int i = 0; i < kSelected; ++i) {
            const QModelIndex index = form.lstBL->model()->index(i * (kPerList / kSelected), 0);
            rows.select(index, index);
        }
        form.lstBL->selectionModel()->select(rows, QItemSelectionModel::ClearAndSelect);
        returned = false;
        Post([&] {
            probe.Enter(kDeleteSelected);
            form.optBL->click();
            form.cmdBLSel->click();
            probe.LeaveAtNextTick();
            returned = true;
        });
        if (!RunUntil([&] { return returned; }, 120000)) {
            state.SkipWithError("the Delete Selected did not end");
            return;
        }
        RunUntil([&] { return probe.Current() == kIdle; }, 1000);
        probe.Stop();
        if (form.lstBL->count() != kPerList - kSelected ||
            form.fraBL->title() != QStringLiteral("Block List (%1/32767)").arg(kPerList - kSelected)) {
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

BENCHMARK(BM_Responsiveness)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
