// SPDX-FileCopyrightText: 2026 Brisvane developers
// SPDX-License-Identifier: MIT

#include "digest/mdlMD5.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstdint>
#include <vector>

namespace {

// Fills n bytes from a xorshift generator (shifts 13, 17, 5), keeping the low byte of each state,
// so both benchmarks hash the same bytes on every run.
std::vector<uint8_t> Input(size_t n)
{
    std::vector<uint8_t> v(n);
    // The seed must be nonzero: xorshift maps zero to zero, which would give all-zero input.
    uint32_t x = 2463534242u;
    for (auto& b : v) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<uint8_t>(x);
    }
    return v;
}

void BM_MdlMD5(benchmark::State& state)
{
    // Built before the loop, so only hashing is timed.
    const std::vector<uint8_t> data = Input(static_cast<size_t>(state.range(0)));
    mdlMD5 md5;
    for (auto _ : state) {
        // Init resets the context each round, so one mdlMD5 serves every iteration.
        md5.MD5Init();
        md5.MD5Update(static_cast<int32_t>(data.size()), data.data());
        md5.MD5Final();
        QByteArray d = md5.Digest();
        benchmark::DoNotOptimize(d);
    }
    // Bytes per iteration times iterations lets Google Benchmark report throughput.
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

// Init/Update/Final on a reused context, like the loop above.
void BM_OpenSslMD5(benchmark::State& state)
{
    const std::vector<uint8_t> data = Input(static_cast<size_t>(state.range(0)));
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    const EVP_MD* md = EVP_md5();
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int outLen = 0;
    for (auto _ : state) {
        EVP_DigestInit_ex(ctx, md, nullptr);
        EVP_DigestUpdate(ctx, data.data(), data.size());
        EVP_DigestFinal_ex(ctx, out, &outLen);
        benchmark::DoNotOptimize(out);
    }
    EVP_MD_CTX_free(ctx);
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

// Runs at 64 bytes, 1 KiB and 1 MiB.
BENCHMARK(BM_MdlMD5)->Arg(64)->Arg(1024)->Arg(1 << 20);
BENCHMARK(BM_OpenSslMD5)->Arg(64)->Arg(1024)->Arg(1 << 20);

}  // namespace

BENCHMARK_MAIN();
