// SPDX-FileCopyrightText: 2026 Brisvane developers
// SPDX-License-Identifier: MIT

// Start-up: from process start to the first window's first paint, for the
// shipped program and for a plain Qt window with a label and a line edit,
// built the same way. Each iteration starts the executable on the X display
// in DISPLAY with a preloaded shim that reports the moment the first painted
// image goes to the server and ends the process there; neither program is
// changed for this.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace {

int64_t MonotonicNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// The environment of the run: this process's, with the shim preloaded, the
// report descriptor named, and a private, empty home so that no remembered
// settings of the machine's user are read.
std::vector<std::string> Environment(int reportFd, const std::string& home)
{
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string v = *e;
        if (v.rfind("LD_PRELOAD=", 0) == 0 || v.rfind("HOME=", 0) == 0 || v.rfind("XDG_CONFIG_HOME=", 0) == 0 ||
            v.rfind("QT_QPA_PLATFORM=", 0) == 0)
            continue;
        env.push_back(v);
    }
    env.push_back("LD_PRELOAD=" BRISVANE_FIRST_PAINT_SHIM);
    env.push_back("BRISVANE_FIRST_PAINT_FD=" + std::to_string(reportFd));
    env.push_back("HOME=" + home);
    env.push_back("XDG_CONFIG_HOME=" + home + "/.config");
    env.push_back("QT_QPA_PLATFORM=xcb");
    return env;
}

void Run(benchmark::State& state, const char* executable)
{
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("no X display in DISPLAY");
        return;
    }
    char home[] = "/tmp/brisvane-startup-XXXXXX";
    if (!mkdtemp(home)) {
        state.SkipWithError("no temporary home");
        return;
    }
    double cpuMs = 0;
    int runs = 0;
    for (auto _ : state) {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) {
            state.SkipWithError("pipe failed");
            break;
        }
        // The child's end, as descriptor 3, without close-on-exec.
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        std::vector<std::string> env = Environment(3, home);
        std::vector<char*> envp;
        for (std::string& v : env)
            envp.push_back(v.data());
        envp.push_back(nullptr);
        char* args[] = {const_cast<char*>(executable), nullptr};

        const int64_t start = MonotonicNs();
        pid_t pid = 0;
        const int spawned = posix_spawn(&pid, executable, &actions, nullptr, args, envp.data());
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        if (spawned != 0) {
            close(fds[0]);
            state.SkipWithError("spawn failed");
            break;
        }
        int64_t painted = 0;
        pollfd p{fds[0], POLLIN, 0};
        const bool reported = poll(&p, 1, 20000) == 1 && read(fds[0], &painted, sizeof painted) == sizeof painted;
        close(fds[0]);
        if (!reported)
            kill(pid, SIGKILL);
        int status = 0;
        rusage usage{};
        wait4(pid, &status, 0, &usage);
        if (!reported || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            static std::string why;
            why = "the window was never painted (" +
                  (WIFEXITED(status) ? "exit status " + std::to_string(WEXITSTATUS(status))
                                     : "signal " + std::to_string(WTERMSIG(status))) +
                  (reported ? ")" : ", no report)");
            state.SkipWithError(why.c_str());
            break;
        }
        state.SetIterationTime(double(painted - start) * 1e-9);
        // The child's own CPU time up to its first paint (it ends there): the
        // part of start-up that does not depend on what else the machine runs.
        cpuMs += (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
                 (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-3;
        ++runs;
    }
    if (runs > 0)
        state.counters["cpu_ms"] = cpuMs / runs;
}

void BM_StartupProgram(benchmark::State& state) { Run(state, BRISVANE_PROGRAM); }
void BM_StartupBareWindow(benchmark::State& state) { Run(state, BRISVANE_BARE_WINDOW); }

BENCHMARK(BM_StartupProgram)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_StartupBareWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
