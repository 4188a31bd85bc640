// Start-up: from process start to the login window exposed, beside a bare Qt
// window. Each iteration spawns this binary as a child that exits as soon as
// its window is exposed, so loading and toolkit start-up are counted.
#include "fakes/Fakes.h"
#include "shell/frmMain.h"

#include <QApplication>
#include <QWidget>
#include <QWindow>
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>

extern char** environ;

namespace {

std::string gSelf;

// Runs in the spawned child. QApplication is built after QT_QPA_PLATFORM is set, because the
// platform plugin is chosen when QApplication is constructed. With full set, it shows the
// program's main window on a fakes::Harness; otherwise it shows a bare QWidget.
int Child(int argc, char** argv, bool full)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::unique_ptr<fakes::Harness> h;
    std::unique_ptr<QWidget> bare;
    QWidget* window;
    if (full) {
        h = std::make_unique<fakes::Harness>();
        window = &h->app->Main();
    } else {
        bare = std::make_unique<QWidget>();
        window = bare.get();
    }
    window->show();
    // windowHandle() is null until the native window exists, so it is checked before isExposed().
    // Events are pumped in 5 ms slices.
    while (!window->windowHandle() || !window->windowHandle()->isExposed())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // Teardown is not part of start-up.
    std::_Exit(0);
}

// Each iteration's time runs from just before posix_spawn to the return of waitpid, so spawning,
// the child's whole run and its exit are counted. A failed spawn or a child that exits abnormally
// or nonzero skips the row and ends the loop.
void Spawn(benchmark::State& state, const char* mode)
{
    for (auto _ : state) {
        // argv[0] is the binary's own path and argv[1] is the mode flag that main compares.
        char* args[] = {gSelf.data(), const_cast<char*>(mode), nullptr};
        const auto start = std::chrono::steady_clock::now();
        pid_t pid = 0;
        if (posix_spawn(&pid, gSelf.c_str(), nullptr, nullptr, args, environ) != 0) {
            state.SkipWithError("spawn failed");
            break;
        }
        int status = 0;
        waitpid(pid, &status, 0);
        const auto end = std::chrono::steady_clock::now();
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("child failed");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
}

// These mode strings must match the ones main checks.
void BM_StartupLoginWindow(benchmark::State& state) { Spawn(state, "--child-app"); }
void BM_StartupBareWindow(benchmark::State& state) { Spawn(state, "--child-bare"); }

BENCHMARK(BM_StartupLoginWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_StartupBareWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--child-app") == 0)
        return Child(argc, argv, true);
    if (argc > 1 && std::strcmp(argv[1], "--child-bare") == 0)
        return Child(argc, argv, false);
    // readlink writes no terminating NUL, so only the n bytes it returned are used. When it fails,
    // the literal /proc/self/exe path is kept.
    gSelf = "/proc/self/exe";
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n > 0)
        gSelf.assign(path, size_t(n));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
