// SPDX-FileCopyrightText: 2026 Brisvane developers
// SPDX-License-Identifier: MIT

// The streaming digest against OpenSSL, with the input cut at arbitrary points.
#include "digest/mdlMD5.h"

#include <fuzzer/FuzzedDataProvider.h>
#include <openssl/evp.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider fdp(data, size);
    // Split points come from the tail, the message from the head.
    std::vector<size_t> cuts;
    const size_t nCuts = fdp.ConsumeIntegralInRange<size_t>(0, 16);
    for (size_t i = 0; i < nCuts; ++i)
        cuts.push_back(fdp.ConsumeIntegralInRange<size_t>(0, 300));
    const std::vector<uint8_t> message = fdp.ConsumeRemainingBytes<uint8_t>();

    mdlMD5 md5;
    md5.MD5Init();
    size_t at = 0;
    for (size_t cut : cuts) {
        const size_t n = std::min(cut, message.size() - at);
        md5.MD5Update(int32_t(n), message.data() + at);
        at += n;
    }
    md5.MD5Update(int32_t(message.size() - at), message.data() + at);
    md5.MD5Final();
    const QByteArray ours = md5.Digest();

    unsigned char theirs[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_Digest(message.data(), message.size(), theirs, &len, EVP_md5(), nullptr);
    if (ours.size() != int(len) || std::memcmp(ours.constData(), theirs, len) != 0) {
        std::fprintf(stderr, "MD5 mismatch on %zu bytes in %zu pieces\n", message.size(), cuts.size() + 1);
        std::abort();
    }
    return 0;
}
