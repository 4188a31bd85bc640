// SPDX-FileCopyrightText: 2026 Brisvane developers
// SPDX-License-Identifier: MIT

#include "fakes/Fakes.h"
#include "platform/CallGuard.h"

#include <QThread>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

namespace {

// A posted call runs after the event being handled, on the guard's thread,
// and never once its guard is gone.
TEST(CallGuard, RunsLaterOnItsThreadAndDiesWithItsOwner)
{
    auto guard = std::make_unique<CallGuard>();
    std::vector<int> ran;
    guard->Post([&] { ran.push_back(1); });
    EXPECT_TRUE(ran.empty());
    QThread* ranOn = nullptr;
    std::thread worker([&] { guard->Post([&] { ran.push_back(2), ranOn = QThread::currentThread(); }); });
    worker.join();
    fakes::Settle();
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
    EXPECT_EQ(ranOn, QThread::currentThread());

    guard->Post([&] { ran.push_back(3); });
    guard.reset();
    fakes::Settle();
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
}

// A call may destroy the guard that posted it.
TEST(CallGuard, ACallMayEndItsOwner)
{
    auto guard = std::make_unique<CallGuard>();
    bool after = false;
    guard->Post([&] { guard.reset(); });
    guard->Post([&] { after = true; });
    fakes::Settle();
    EXPECT_EQ(guard, nullptr);
    EXPECT_FALSE(after);
}

}  // namespace
