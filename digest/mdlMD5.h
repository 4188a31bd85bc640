// SPDX-FileCopyrightText: 2026 Brisvane developers
// SPDX-License-Identifier: MIT

// MD5 message digest (RFC 1321) with a streaming interface.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>

class mdlMD5 {
public:
    mdlMD5();

    // Starts a digest, discarding any digest in progress.
    void MD5Init();
    // Feeds the first `length` bytes of `bytes`. A length of 0 changes nothing.
    void MD5Update(int32_t length, const uint8_t* bytes);
    // Completes the digest; Digest() then holds it until the next MD5Init.
    void MD5Final();

    // The 16 bytes of the finished digest: A, B, C, D, each lowest byte first.
    QByteArray Digest() const;

    // The digest of `bytes` as 32 lower-case hexadecimal characters.
    QByteArray MD5String(const QByteArray& bytes);

private:
    void Transform(const uint8_t* block);

    uint32_t state_[4];
    uint64_t count_;  // bytes fed since MD5Init
    uint8_t buffer_[64];
};
