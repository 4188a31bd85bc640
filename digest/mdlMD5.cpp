// SPDX-FileCopyrightText: 2026 Brisvane developers
// SPDX-License-Identifier: MIT

#include "digest/mdlMD5.h"

#include <bit>
#include <cstring>

namespace {

// Message words are little-endian regardless of the host.
inline uint32_t LoadLE32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, sizeof v);
    if constexpr (std::endian::native == std::endian::big) {
        v = ((v & 0x000000FFu) << 24) | ((v & 0x0000FF00u) << 8) | ((v & 0x00FF0000u) >> 8) |
            ((v & 0xFF000000u) >> 24);
    }
    return v;
}

inline uint32_t RotL(uint32_t x, int s)
{
    return std::rotl(x, s);
}

// The round functions are written in forms with shorter dependency chains
// than the textbook ones; the results are identical.
//   F: (b & c) | (~b & d)  ==  d ^ (b & (c ^ d))
//   G: (b & d) | (c & ~d)  ==  (b & d) + (c & ~d), the two terms never overlap,
//      so the second can be added before b is known.
#define MD5_F(a, b, c, d, x, s, k)            \
    a += (x) + (k);                           \
    a += (d) ^ ((b) & ((c) ^ (d)));           \
    a = RotL(a, s) + (b)

#define MD5_G(a, b, c, d, x, s, k)            \
    a += (x) + (k);                           \
    a += (c) & ~(d);                          \
    a += (b) & (d);                           \
    a = RotL(a, s) + (b)

#define MD5_H(a, b, c, d, x, s, k)            \
    a += (x) + (k);                           \
    a += (b) ^ (c) ^ (d);                     \
    a = RotL(a, s) + (b)

#define MD5_I(a, b, c, d, x, s, k)            \
    a += (x) + (k);                           \
    a += (c) ^ ((b) | ~(d));                  \
    a = RotL(a, s) + (b)

}  // namespace

mdlMD5::mdlMD5()
{
    MD5Init();
}

void mdlMD5::MD5Init()
{
    state_[0] = 0x67452301u;
    state_[1] = 0xEFCDAB89u;
    state_[2] = 0x98BADCFEu;
    state_[3] = 0x10325476u;
    count_ = 0;
    std::memset(buffer_, 0, sizeof buffer_);
}

void mdlMD5::Transform(const uint8_t* block)
{
    const uint32_t x0 = LoadLE32(block + 0), x1 = LoadLE32(block + 4), x2 = LoadLE32(block + 8),
                   x3 = LoadLE32(block + 12), x4 = LoadLE32(block + 16), x5 = LoadLE32(block + 20),
                   x6 = LoadLE32(block + 24), x7 = LoadLE32(block + 28), x8 = LoadLE32(block + 32),
                   x9 = LoadLE32(block + 36), x10 = LoadLE32(block + 40), x11 = LoadLE32(block + 44),
                   x12 = LoadLE32(block + 48), x13 = LoadLE32(block + 52),
                   x14 = LoadLE32(block + 56), x15 = LoadLE32(block + 60);

    uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];

    MD5_F(a, b, c, d, x0, 7, 0xd76aa478u);
    MD5_F(d, a, b, c, x1, 12, 0xe8c7b756u);
    MD5_F(c, d, a, b, x2, 17, 0x242070dbu);
    MD5_F(b, c, d, a, x3, 22, 0xc1bdceeeu);
    MD5_F(a, b, c, d, x4, 7, 0xf57c0fafu);
    MD5_F(d, a, b, c, x5, 12, 0x4787c62au);
    MD5_F(c, d, a, b, x6, 17, 0xa8304613u);
    MD5_F(b, c, d, a, x7, 22, 0xfd469501u);
    MD5_F(a, b, c, d, x8, 7, 0x698098d8u);
    MD5_F(d, a, b, c, x9, 12, 0x8b44f7afu);
    MD5_F(c, d, a, b, x10, 17, 0xffff5bb1u);
    MD5_F(b, c, d, a, x11, 22, 0x895cd7beu);
    MD5_F(a, b, c, d, x12, 7, 0x6b901122u);
    MD5_F(d, a, b, c, x13, 12, 0xfd987193u);
    MD5_F(c, d, a, b, x14, 17, 0xa679438eu);
    MD5_F(b, c, d, a, x15, 22, 0x49b40821u);

    MD5_G(a, b, c, d, x1, 5, 0xf61e2562u);
    MD5_G(d, a, b, c, x6, 9, 0xc040b340u);
    MD5_G(c, d, a, b, x11, 14, 0x265e5a51u);
    MD5_G(b, c, d, a, x0, 20, 0xe9b6c7aau);
    MD5_G(a, b, c, d, x5, 5, 0xd62f105du);
    MD5_G(d, a, b, c, x10, 9, 0x02441453u);
    MD5_G(c, d, a, b, x15, 14, 0xd8a1e681u);
    MD5_G(b, c, d, a, x4, 20, 0xe7d3fbc8u);
    MD5_G(a, b, c, d, x9, 5, 0x21e1cde6u);
    MD5_G(d, a, b, c, x14, 9, 0xc33707d6u);
    MD5_G(c, d, a, b, x3, 14, 0xf4d50d87u);
    MD5_G(b, c, d, a, x8, 20, 0x455a14edu);
    MD5_G(a, b, c, d, x13, 5, 0xa9e3e905u);
    MD5_G(d, a, b, c, x2, 9, 0xfcefa3f8u);
    MD5_G(c, d, a, b, x7, 14, 0x676f02d9u);
    MD5_G(b, c, d, a, x12, 20, 0x8d2a4c8au);

    MD5_H(a, b, c, d, x5, 4, 0xfffa3942u);
    MD5_H(d, a, b, c, x8, 11, 0x8771f681u);
    MD5_H(c, d, a, b, x11, 16, 0x6d9d6122u);
    MD5_H(b, c, d, a, x14, 23, 0xfde5380cu);
    MD5_H(a, b, c, d, x1, 4, 0xa4beea44u);
    MD5_H(d, a, b, c, x4, 11, 0x4bdecfa9u);
    MD5_H(c, d, a, b, x7, 16, 0xf6bb4b60u);
    MD5_H(b, c, d, a, x10, 23, 0xbebfbc70u);
    MD5_H(a, b, c, d, x13, 4, 0x289b7ec6u);
    MD5_H(d, a, b, c, x0, 11, 0xeaa127fau);
    MD5_H(c, d, a, b, x3, 16, 0xd4ef3085u);
    MD5_H(b, c, d, a, x6, 23, 0x04881d05u);
    MD5_H(a, b, c, d, x9, 4, 0xd9d4d039u);
    MD5_H(d, a, b, c, x12, 11, 0xe6db99e5u);
    MD5_H(c, d, a, b, x15, 16, 0x1fa27cf8u);
    MD5_H(b, c, d, a, x2, 23, 0xc4ac5665u);

    MD5_I(a, b, c, d, x0, 6, 0xf4292244u);
    MD5_I(d, a, b, c, x7, 10, 0x432aff97u);
    MD5_I(c, d, a, b, x14, 15, 0xab9423a7u);
    MD5_I(b, c, d, a, x5, 21, 0xfc93a039u);
    MD5_I(a, b, c, d, x12, 6, 0x655b59c3u);
    MD5_I(d, a, b, c, x3, 10, 0x8f0ccc92u);
    MD5_I(c, d, a, b, x10, 15, 0xffeff47du);
    MD5_I(b, c, d, a, x1, 21, 0x85845dd1u);
    MD5_I(a, b, c, d, x8, 6, 0x6fa87e4fu);
    MD5_I(d, a, b, c, x15, 10, 0xfe2ce6e0u);
    MD5_I(c, d, a, b, x6, 15, 0xa3014314u);
    MD5_I(b, c, d, a, x13, 21, 0x4e0811a1u);
    MD5_I(a, b, c, d, x4, 6, 0xf7537e82u);
    MD5_I(d, a, b, c, x11, 10, 0xbd3af235u);
    MD5_I(c, d, a, b, x2, 15, 0x2ad7d2bbu);
    MD5_I(b, c, d, a, x9, 21, 0xeb86d391u);

    state_[0] += a;
    state_[1] += b;
    state_[2] += c;
    state_[3] += d;
}

#undef MD5_F
#undef MD5_G
#undef MD5_H
#undef MD5_I

void mdlMD5::MD5Update(int32_t length, const uint8_t* bytes)
{
    if (length <= 0) {
        return;
    }
    const uint32_t len = static_cast<uint32_t>(length);
    const uint32_t index = static_cast<uint32_t>(count_ & 63u);
    count_ += len;

    const uint32_t partLen = 64u - index;
    uint32_t i = 0;
    if (len >= partLen) {
        std::memcpy(buffer_ + index, bytes, partLen);
        Transform(buffer_);
        // Whole blocks are digested in place; copying them through the
        // buffer would only cost time.
        for (i = partLen; i + 63u < len; i += 64u) {
            Transform(bytes + i);
        }
        std::memcpy(buffer_, bytes + i, len - i);
    } else {
        std::memcpy(buffer_ + index, bytes, len);
    }
}

void mdlMD5::MD5Final()
{
    static const uint8_t kPadding[64] = {0x80};

    // Captured before padding changes the count.
    const uint64_t bits = count_ * 8u;
    uint8_t lengthBytes[8];
    for (int i = 0; i < 8; ++i) {
        lengthBytes[i] = static_cast<uint8_t>(bits >> (8 * i));
    }

    const uint32_t index = static_cast<uint32_t>(count_ & 63u);
    const uint32_t padLen = index < 56u ? 56u - index : 120u - index;
    MD5Update(static_cast<int32_t>(padLen), kPadding);
    MD5Update(8, lengthBytes);
}

QByteArray mdlMD5::Digest() const
{
    QByteArray out(16, Qt::Uninitialized);
    for (int w = 0; w < 4; ++w) {
        for (int i = 0; i < 4; ++i) {
            out[w * 4 + i] = static_cast<char>(state_[w] >> (8 * i));
        }
    }
    return out;
}

QByteArray mdlMD5::MD5String(const QByteArray& bytes)
{
    MD5Init();
    // Qt 6 sizes are 64-bit but MD5Update takes a 32-bit length.
    const uint8_t* data = reinterpret_cast<const uint8_t*>(bytes.constData());
    qsizetype remaining = bytes.size();
    while (remaining > 0) {
        const int32_t chunk = remaining > 0x40000000 ? 0x40000000 : static_cast<int32_t>(remaining);
        MD5Update(chunk, data);
        data += chunk;
        remaining -= chunk;
    }
    MD5Final();
    return Digest().toHex();
}
