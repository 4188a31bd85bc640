// SPDX-FileCopyrightText: 2026 Brisvane developers
// SPDX-License-Identifier: MIT

#include "LocalService.h"
#include "platform/CurlHttpClient.h"
#include "platform/RunUntil.h"

#include <gtest/gtest.h>

namespace {

// The client keeps nothing of a request that is over: the response, which
// may hold the Passport ticket, is there for the request's done to read,
// and gone once done has returned.
TEST(LiveHttps, TheResponseIsReadableOnlyWhileItsDoneRuns)
{
    LocalService service;
    ASSERT_TRUE(service.Start());
    platform::CurlHttpClient http(LocalService::CaFile());
    http.Reset();
    http.Open("GET", "https://127.0.0.1:" + QByteArray::number(service.HttpsPort()) + "/rdr/pprdr.asp");
    bool answered = false;
    QByteArray duringDone;
    http.Send(20000, [&](bool ok, const QString& error) {
        answered = true;
        EXPECT_TRUE(ok) << error.toStdString();
        duringDone = http.ResponseHeaders();
    });
    ASSERT_TRUE(RunUntil([&] { return answered; }, 20000));
    EXPECT_TRUE(duringDone.contains("DALogin=")) << duringDone.toStdString();
    EXPECT_TRUE(http.ResponseHeaders().isEmpty()) << "kept after done: " << http.ResponseHeaders().toStdString();
}

}  // namespace
