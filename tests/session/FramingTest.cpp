// SPDX-FileCopyrightText: 2026 Brisvane developers
// SPDX-License-Identifier: MIT

#include "session/LineFramer.h"

#include <QByteArrayList>

#include <gtest/gtest.h>
#include <ostream>

namespace {

// Appends each chunk, then drains every complete line with Next before the next chunk goes in, so
// lines come out in stream order and an unended tail stays inside the framer for Pending to show.
// For example, the chunks "VER 0 MS" and "NP9\r\n" give nothing after the first and "VER 0 MSNP9"
// after the second.
std::vector<QByteArray> Feed(LineFramer& framer, const std::vector<QByteArray>& chunks)
{
    std::vector<QByteArray> lines;
    for (const QByteArray& chunk : chunks) {
        framer.Append(chunk);
        QByteArray line;
        while (framer.Next(&line))
            lines.push_back(line);
    }
    return lines;
}

// chunks are fed one Append each, lines are the expected lines in order without their CRLF, and
// pending holds the bytes left over after the last chunk.
struct FramingCase {
    const char* name;
    std::vector<QByteArray> chunks;
    std::vector<QByteArray> lines;
    QByteArray pending;
};

// Test lists and failure reports name a case by its name, not its bytes.
void PrintTo(const FramingCase& c, std::ostream* os) { *os << c.name; }

class Framing : public ::testing::TestWithParam<FramingCase> {};

// Only CR followed by LF ends a line. A lone CR or LF stays text, "A\r\r\n" gives "A\r", and an
// empty line is still a line.
TEST_P(Framing, CutsAtCrLfOnly)
{
    LineFramer framer;
    EXPECT_EQ(Feed(framer, GetParam().chunks), GetParam().lines);
    EXPECT_EQ(framer.Pending(), GetParam().pending);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Framing,
    ::testing::Values(
        FramingCase{"ThreeLinesInOnePiece", {"VER 0 MSNP9\r\nCVR 1 a\r\nXFR 2 NS\r\n"}, {"VER 0 MSNP9", "CVR 1 a", "XFR 2 NS"}, ""},
        FramingCase{"LineInTwoPieces", {"VER 0 MS", "NP9\r\n"}, {"VER 0 MSNP9"}, ""},
        FramingCase{"CrAndLfInTwoArrivals", {"CHL 0 1\r", "\nQRY 1\r\n"}, {"CHL 0 1", "QRY 1"}, ""},
        FramingCase{"UnfinishedTailWaits", {"LST a\r\nLST b"}, {"LST a"}, "LST b"},
        FramingCase{"EmptyLinesAreLines", {"\r\n\r\nA\r\n"}, {"", "", "A"}, ""},
        FramingCase{"LoneCrAndLfAreText", {"A\rB\nC\r\n"}, {"A\rB\nC"}, ""},
        FramingCase{"EmptyArrivalChangesNothing", {"AB", "", "C\r\n"}, {"ABC"}, ""},
        FramingCase{"CrCrLf", {"A\r\r\n"}, {"A\r"}, ""},
        FramingCase{"EveryByteAlone", {"U", "S", "R", "\r", "\n", "X", "\r", "\n"}, {"USR", "X"}, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// 1024 pieces of 1024 bytes make 1,048,576 bytes, and the line that comes out must be exactly
// kMaxLine long. No line is queued until the CRLF arrives.
TEST(FramingLongLine, ManySmallPiecesMakeOneLineUpToTheLimit)
{
    LineFramer framer;
    const QByteArray piece(1024, 'A');
    for (int i = 0; i < 1024; ++i)
        ASSERT_TRUE(framer.Append(piece));
    EXPECT_EQ(framer.QueuedLines(), 0u);
    // The CR of a full-length line may come alone, its LF later.
    ASSERT_TRUE(framer.Append("\r"));
    ASSERT_TRUE(framer.Append("\n"));
    QByteArray line;
    ASSERT_TRUE(framer.Next(&line));
    EXPECT_EQ(line.size(), LineFramer::kMaxLine);
    EXPECT_TRUE(framer.Pending().isEmpty());
}

// One byte past the limit, whether the line is still open or already ended,
// makes the stream unusable; lines before it are still handed on.
struct OverflowCase {
    const char* name;
    std::vector<QByteArray> arrivals;
    QByteArrayList linesBefore;
};

class FramingOverflow : public ::testing::TestWithParam<OverflowCase> {};

// Append is called before the && so every arrival is fed even after one fails. With the operands
// reversed, the short-circuit would skip the later arrivals.
TEST_P(FramingOverflow, EndsTheStreamAndDropsTheLongLine)
{
    LineFramer framer;
    bool intact = true;
    for (const QByteArray& arrival : GetParam().arrivals)
        intact = framer.Append(arrival) && intact;
    EXPECT_FALSE(intact);
    EXPECT_TRUE(framer.Overflowed());
    EXPECT_TRUE(framer.Pending().isEmpty());
    QByteArrayList lines;
    QByteArray line;
    while (framer.Next(&line))
        lines.append(line);
    EXPECT_EQ(lines, GetParam().linesBefore);
    // Once overflowed, the framer stays unusable: even a well-formed line is refused and Next
    // yields nothing.
    EXPECT_FALSE(framer.Append("CHL 0 1\r\n"));
    EXPECT_FALSE(framer.Next(&line));
}

// One byte past the longest line the framer accepts.
const QByteArray kOver(LineFramer::kMaxLine + 1, 'A');

// In EndedInTheSameArrival the "B" after the long line is never handed on, and in
// PastTheLimitBeforeItsCr a CR arriving after the limit does not make the line acceptable.
INSTANTIATE_TEST_SUITE_P(
    Cases, FramingOverflow,
    ::testing::Values(OverflowCase{"OpenLine", {"OUT OTH\r\n", kOver}, {"OUT OTH"}},
                      OverflowCase{"EndedInTheSameArrival", {"A\r\n" + kOver + "\r\nB\r\n"}, {"A"}},
                      OverflowCase{"GrownInPieces", {kOver.left(1000), kOver.mid(1000)}, {}},
                      OverflowCase{"PastTheLimitBeforeItsCr", {kOver + "\r"}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
