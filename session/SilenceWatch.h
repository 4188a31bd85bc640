// SPDX-FileCopyrightText: 2026 Brisvane developers
// SPDX-License-Identifier: MIT

// The one way this program waits for a server: it counts the ticks of the
// application's one clock since the last sign of life, and a whole wait
// without one is over. The sign-in and the removals owed an answer each keep
// one; the Passport fetch keeps a Deadline, which no sign of life restarts.
#pragma once

class SilenceWatch {
public:
    // Ticks of the clock per wait.
    static constexpr int kTicksPerWait = 16;

    // The clock's period for a wait of so many seconds: rounded up, so that
    // the ticks of a wait never add up to less than the wait.
    static constexpr int TickMs(int waitSeconds) { return (waitSeconds * 1000 + kTicksPerWait - 1) / kTicksPerWait; }

    // The wait starts now.
    void Start()
    {
        watching_ = true;
        quietTicks_ = 0;
    }
    void Stop() { watching_ = false; }
    bool Watching() const { return watching_; }
    // A sign of life: the wait starts again.
    void Heard() { quietTicks_ = 0; }
    // While held, nothing counts; the wait starts again when the hold ends.
    void Hold(bool held)
    {
        held_ = held;
        quietTicks_ = 0;
    }

    // One tick of the clock; true once, when a whole wait has passed since
    // the last sign of life, and the watch stops then. The clock runs all the
    // time, so its first tick may come right after the wait starts: a whole
    // wait is one tick more than kTicksPerWait, never less than the wait and
    // at most one tick longer.
    bool Tick()
    {
        if (!watching_ || held_)
            return false;
        if (++quietTicks_ <= kTicksPerWait)
            return false;
        watching_ = false;
        return true;
    }

private:
    bool watching_ = false;
    bool held_ = false;
    int quietTicks_ = 0;
};

// A wait for the whole of a job, such as the Passport fetch: it counts the
// same ticks as a silence watch, but no sign of life starts it again and
// nothing holds it. Only Start does.
class Deadline {
public:
    void Start() { watch_.Start(); }
    // True once, at the tick that ends a whole wait since Start.
    bool Tick() { return watch_.Tick(); }

private:
    SilenceWatch watch_;
};
