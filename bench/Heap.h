// SPDX-FileCopyrightText: 2026 Brisvane developers
// SPDX-License-Identifier: MIT

// The heap both sides of a row run on, and the page faults a run takes.
//
// A program round builds and tears down a whole session; a floor round only
// what it needs. With glibc's defaults the two leave the heap in different
// states (large blocks mapped on their own and unmapped when freed, the top
// of the heap trimmed once enough of it is free), so one side would take
// fresh pages, each a fault, where the other reuses warm ones. Fixed
// settings, the same for both sides, and one untimed round before the timed
// ones give every timed round of either side a heap that has already held
// one round of its work.
#pragma once

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>

#include <climits>

namespace bench {

// Nothing is mapped on its own below the largest threshold glibc takes,
// nothing is handed back to the system: freed memory stays in the heap.
inline bool KeepHeapWarm()
{
    return mallopt(M_MMAP_THRESHOLD, 32 << 20) == 1 && mallopt(M_TRIM_THRESHOLD, INT_MAX) == 1;
}

// Minor page faults of this process so far: each a page touched for the
// first time (or again after it was handed back).
inline long MinorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// Counts the timed rounds' faults and reports their mean per round.
class FaultCount {
public:
    void Start() { at_ = MinorFaults(); }
    void Stop() { total_ += MinorFaults() - at_; }
    void Report(benchmark::State& state) const
    {
        state.counters["minflt"] = benchmark::Counter(double(total_), benchmark::Counter::kAvgIterations);
    }

private:
    long at_ = 0;
    long total_ = 0;
};

}  // namespace bench
