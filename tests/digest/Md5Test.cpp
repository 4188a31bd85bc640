// SPDX-FileCopyrightText: 2026 Brisvane developers
// SPDX-License-Identifier: MIT

#include "digest/Challenge.h"
#include "digest/mdlMD5.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

// Keeps only the low byte of each generator output, so the same (n, seed) pair always yields the
// same bytes.
std::vector<uint8_t> Bytes(size_t n, uint32_t seed = 12345)
{
    std::mt19937 rng(seed);
    std::vector<uint8_t> v(n);
    for (auto& b : v) {
        b = static_cast<uint8_t>(rng());
    }
    return v;
}

// Reference digest from OpenSSL's one-shot call. A failure or a length other than 16 records a
// test failure and returns an empty array, which then fails the comparison.
QByteArray OpenSslDigest(const uint8_t* data, size_t n)
{
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int mdLen = 0;
    if (EVP_Digest(data, n, md, &mdLen, EVP_md5(), nullptr) != 1 || mdLen != 16) {
        ADD_FAILURE() << "OpenSSL MD5 failed";
        return {};
    }
    return QByteArray(reinterpret_cast<const char*>(md), 16);
}

QByteArray OpenSslDigest(const QByteArray& b)
{
    return OpenSslDigest(reinterpret_cast<const uint8_t*>(b.constData()), size_t(b.size()));
}

// How a message is cut into MD5Update calls.
enum class Feed { Whole, ByteByByte, TenThenRest, RandomSplit };

// Becomes the suffix of each instantiated test name, for example
// Feeds/Md5AgainstOpenSsl.EveryLengthUpTo300/Whole.
std::string FeedName(const testing::TestParamInfo<Feed>& info)
{
    switch (info.param) {
    case Feed::Whole: return "Whole";
    case Feed::ByteByByte: return "ByteByByte";
    case Feed::TenThenRest: return "TenThenRest";
    case Feed::RandomSplit: return "RandomSplit";
    }
    return "Unknown";
}

void FeedInto(mdlMD5& md5, const uint8_t* p, int32_t n, Feed feed, uint32_t seed)
{
    switch (feed) {
    case Feed::Whole:
        md5.MD5Update(n, p);
        break;
    case Feed::ByteByByte:
        for (int32_t i = 0; i < n; ++i) {
            md5.MD5Update(1, p + i);
        }
        break;
    case Feed::TenThenRest: {
        // When n is below 10, the second call has length 0, so this split also exercises an empty
        // update.
        const int32_t first = n < 10 ? n : 10;
        md5.MD5Update(first, p);
        md5.MD5Update(n - first, p + first);
        break;
    }
    case Feed::RandomSplit: {
        // Piece sizes up to 150 cross block edges at every offset, and the
        // zero-length pieces must be no-ops.
        std::mt19937 rng(seed);
        int32_t pos = 0;
        while (pos < n) {
            // Draws 0..150 and clamps the draw to what is left: with 20 bytes left, a draw of 140
            // becomes 20, so the loop ends exactly at n.
            int32_t piece = static_cast<int32_t>(rng() % 151);
            if (piece > n - pos) {
                piece = n - pos;
            }
            md5.MD5Update(piece, p + pos);
            pos += piece;
        }
        break;
    }
    }
}

// RFC 1321, appendix A.5.
TEST(Md5Rfc1321, TestSuite)
{
    struct Case {
        const char* input;
        const char* hex;
    };
    const Case cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"1234567890123456789012345678901234567890"
         "1234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    // One object serves every case, so each MD5String must start from a fresh state.
    mdlMD5 md5;
    for (const Case& c : cases) {
        EXPECT_EQ(md5.MD5String(QByteArray(c.input)), QByteArray(c.hex)) << '"' << c.input << '"';
    }
}

class Md5AgainstOpenSsl : public testing::TestWithParam<Feed> {};

// Every length 0..300 covers each padding case (index below 56, exactly 56,
// above 56, a full block) for up to four blocks.
TEST_P(Md5AgainstOpenSsl, EveryLengthUpTo300)
{
    mdlMD5 md5;
    // Both the data and the split seed come from n. For n = 2, the data is Bytes(2, 2) and the
    // seed is 2*7919+1 = 15839. ASSERT stops at the first length that differs.
    for (uint32_t n = 0; n <= 300; ++n) {
        const std::vector<uint8_t> data = Bytes(n, n);
        md5.MD5Init();
        FeedInto(md5, data.data(), int32_t(n), GetParam(), n * 7919u + 1);
        md5.MD5Final();
        ASSERT_EQ(md5.Digest().toHex(), OpenSslDigest(data.data(), n).toHex()) << "length " << n;
    }
}

// Whole blocks are read straight from the input: a misaligned start and many
// blocks check the unaligned loads and the block loop.
class Md5LargeAgainstOpenSsl : public testing::TestWithParam<Feed> {};

TEST_P(Md5LargeAgainstOpenSsl, MisalignedMegabyte)
{
    // Starting at offset 3 and reading 1048613 bytes ends at byte 1048616, inside the 1048676-byte
    // backing.
    const std::vector<uint8_t> backing = Bytes((1 << 20) + 100, 99);
    const uint8_t* odd = backing.data() + 3;
    const int32_t n = (1 << 20) + 37;
    mdlMD5 md5;
    md5.MD5Init();
    FeedInto(md5, odd, n, GetParam(), 4242);
    md5.MD5Final();
    EXPECT_EQ(md5.Digest().toHex(), OpenSslDigest(odd, size_t(n)).toHex());
}

INSTANTIATE_TEST_SUITE_P(Feeds, Md5AgainstOpenSsl,
                         testing::Values(Feed::Whole, Feed::ByteByByte, Feed::TenThenRest,
                                         Feed::RandomSplit),
                         FeedName);
// Byte by byte adds nothing at this size that the short lengths miss.
INSTANTIATE_TEST_SUITE_P(Feeds, Md5LargeAgainstOpenSsl,
                         testing::Values(Feed::Whole, Feed::TenThenRest, Feed::RandomSplit),
                         FeedName);

// After "abc", the lengths -1 and INT32_MIN must be ignored just like 0, and a null pointer with
// length 0 must not be read. The result must remain the digest of "abc".
TEST(Md5Update, ZeroAndNegativeLengthsChangeNothing)
{
    const uint8_t junk[4] = {1, 2, 3, 4};
    mdlMD5 md5;
    md5.MD5Init();
    md5.MD5Update(3, reinterpret_cast<const uint8_t*>("abc"));
    md5.MD5Update(0, junk);
    md5.MD5Update(-1, junk);
    md5.MD5Update(INT32_MIN, junk);
    md5.MD5Update(0, nullptr);
    md5.MD5Final();
    EXPECT_EQ(md5.Digest().toHex(), QByteArray("900150983cd24fb0d6963f7d28e17f72"));
}

TEST(Md5Init, DiscardsDigestInProgress)
{
    const std::vector<uint8_t> noise = Bytes(100, 5);
    const uint8_t abc[] = {'a', 'b', 'c'};
    // Fed amounts leave the buffer empty, partly and fully-crossed states.
    for (int32_t fed : {1, 55, 64, 100}) {
        mdlMD5 md5;
        md5.MD5Init();
        md5.MD5Update(fed, noise.data());
        md5.MD5Init();
        md5.MD5Update(3, abc);
        md5.MD5Final();
        EXPECT_EQ(md5.Digest().toHex(), QByteArray("900150983cd24fb0d6963f7d28e17f72"))
            << "after " << fed << " bytes";
    }

    // MD5String starts afresh too, also after a finished digest.
    mdlMD5 md5;
    // Data is fed with no MD5Init first, so MD5String must reset both this state and, on the
    // second call, the finished one.
    md5.MD5Update(50, noise.data());
    EXPECT_EQ(md5.MD5String(QByteArray("abc")), QByteArray("900150983cd24fb0d6963f7d28e17f72"));
    EXPECT_EQ(md5.MD5String(QByteArray("abc")), QByteArray("900150983cd24fb0d6963f7d28e17f72"));
}

TEST(Md5Digest, RawBytesMatchHexAndOpenSsl)
{
    mdlMD5 md5;
    const QByteArray input("The quick brown fox jumps over the lazy dog");
    const QByteArray hex = md5.MD5String(input);
    // Digest returns the 16 raw bytes left by the last MD5String, which must equal OpenSSL's
    // digest and hex-encode to the returned string.
    const QByteArray raw = md5.Digest();
    ASSERT_EQ(raw.size(), 16);
    EXPECT_EQ(raw, OpenSslDigest(input));
    EXPECT_EQ(hex, raw.toHex());
    EXPECT_EQ(hex, QByteArray("9e107d9d372bb6826bd81d3542a419d6"));
}

TEST(Md5String, IsThirtyTwoLowerCaseHexDigits)
{
    mdlMD5 md5;
    const std::vector<uint8_t> data = Bytes(200, 77);
    // The lengths include the empty message and exactly one 64-byte block.
    for (int n : {0, 1, 17, 64, 200}) {
        const QByteArray s =
            md5.MD5String(QByteArray(reinterpret_cast<const char*>(data.data()), n));
        ASSERT_EQ(s.size(), 32) << "length " << n;
        for (char ch : s) {
            EXPECT_TRUE((ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f'))
                << "character '" << ch << "' for length " << n;
        }
    }
}


TEST(Md5Challenge, PublishedVector)
{
    // The expected value is a fixed vector: a prefix line, CRLF, then 32 hex digits.
    mdlMD5 md5;
    EXPECT_EQ(challenge::QryParameters(md5, QByteArray("15570131571988941333")),
              QByteArray("msmsgs@msnmsgr.com 32\r\n8f2f5a91b72102cd28355e9fc9000d6e"));
}

TEST(Md5Challenge, EmptyChallengeDigestsProductKeyAlone)
{
    mdlMD5 md5;
    // With an empty challenge, the hex part must equal OpenSSL's MD5 of the fixed key alone,
    // behind the same prefix line.
    const QByteArray expected =
        QByteArray("msmsgs@msnmsgr.com 32\r\n") + OpenSslDigest(QByteArray("Q1P7W2E4J9R8U3S5")).toHex();
    EXPECT_EQ(challenge::QryParameters(md5, QByteArray()), expected);
}

}  // namespace
