// SPDX-FileCopyrightText: 2026 Brisvane developers
// SPDX-License-Identifier: MIT

// The resident memory of this process, from /proc, and the peak of one run:
// its growth over the process just before the run, and the whole process's
// peak during it.
#pragma once

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstring>
#include <fstream>
#include <string>

namespace bench {

// A field of /proc/self/status, in KiB; -1 when it is missing.
inline long StatusKiB(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const size_t n = std::strlen(field);
    while (std::getline(status, line))
        if (line.compare(0, n, field) == 0 && line.size() > n && line[n] == ':')
            return std::stol(line.substr(n + 1));
    return -1;
}

class PeakMeter {
public:
    // From here on the peak counts. Freed memory of earlier work goes back
    // first, so that the run cannot reuse it unseen.
    void Start()
    {
        malloc_trim(0);
        // Writing 5 resets the process's peak resident size to its current one.
        std::ofstream("/proc/self/clear_refs") << "5";
        before_ = StatusKiB("VmRSS");
    }
    void Stop() { peak_ = StatusKiB("VmHWM"); }
    bool Started() const { return before_ > 0; }
    double GrowthBytes() const { return double(peak_ - before_) * 1024.0; }
    double WholeBytes() const { return double(peak_) * 1024.0; }
    void Report(benchmark::State& state) const
    {
        state.counters["peak_growth_MiB"] = double(peak_ - before_) / 1024.0;
        state.counters["peak_whole_MiB"] = double(peak_) / 1024.0;
    }

private:
    long before_ = 0;
    long peak_ = 0;
};

}  // namespace bench
