// SPDX-FileCopyrightText: 2026 Brisvane developers
// SPDX-License-Identifier: MIT

// Races on purpose, for the ThreadSanitizer stage to catch with its
// suppressions in force: a suppression that hid the project's own accesses
// would hide this too, and the stage would pass over real faults unseen.
//   counter: a progress count written by a worker and read by the window's
//            thread as a plain integer, as the analysis's count once was.
// The case ends the process with ThreadSanitizer's report, or says that it
// saw none.

#include <atomic>
#include <cstdio>
#include <cstring>
#include <thread>

namespace {

// Keeps the reads from being optimised away.
std::atomic<unsigned> sink{0};

void PlainCounterReadWhileWritten()
{
    long long examined = 0;
    std::thread worker([&] {
        for (int i = 0; i < 100000; ++i)
            examined = i;
    });
    long long seen = 0;
    for (int i = 0; i < 100000; ++i)
        seen = examined;
    sink += unsigned(seen);
    worker.join();
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], "counter") == 0)
        PlainCounterReadWhileWritten();
    else {
        std::fprintf(stderr, "usage: %s counter\n", argv[0]);
        return 2;
    }
    std::printf("no race reported\n");
    return 0;
}
