#include "fakes/Fakes.h"
#include "session/LineFramer.h"
#include "session/mdlProtocol.h"
#include "shell/frmMain.h"

#include <QLineEdit>
#include <gtest/gtest.h>
#include <ostream>

namespace {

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

struct FramingCase {
    const char* name;
    std::vector<QByteArray> chunks;
    std::vector<QByteArray> lines;
    QByteArray pending;
};

// Test lists and failure reports name a case by its name, not its bytes.
void PrintTo(const FramingCase& c, std::ostream* os) { *os << c.name; }

class Framing : public ::testing::TestWithParam<FramingCase> {};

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
    EXPECT_FALSE(framer.Append("CHL 0 1\r\n"));
    EXPECT_FALSE(framer.Next(&line));
}

const QByteArray kOver(LineFramer::kMaxLine + 1, 'A');

INSTANTIATE_TEST_SUITE_P(
    Cases, FramingOverflow,
    ::testing::Values(OverflowCase{"OpenLine", {"OUT OTH\r\n", kOver}, {"OUT OTH"}},
                      OverflowCase{"EndedInTheSameArrival", {"A\r\n" + kOver + "\r\nB\r\n"}, {"A"}},
                      OverflowCase{"GrownInPieces", {kOver.left(1000), kOver.mid(1000)}, {}},
                      OverflowCase{"PastTheLimitBeforeItsCr", {kOver + "\r"}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Lines that arrive while a handler yields are handled during that yield, in
// stream order, and the outer arrival's remaining lines follow afterwards.
TEST(NestedArrival, ChallengeDuringUserAcceptedYieldIsAnsweredBeforeTheListRequest)
{
    fakes::Harness h;
    h.Connected(QStringLiteral("a@b.c"));
    h.ui.onYield = [&h](int n) {
        if (n == 1)
            h.sock.Arrive("CHL 0 15570131571988941333\r\nOUT");
    };
    h.sock.Arrive("USR 6 OK a@b.c Name 1 0\r\n");
    EXPECT_EQ(h.sock.wire, QByteArray("QRY 0 msmsgs@msnmsgr.com 32\r\n8f2f5a91b72102cd28355e9fc9000d6e"
                                      "SYN 1 0\r\n"));
    EXPECT_EQ(h.app->Protocol().Framer().Pending(), "OUT");
}

TEST(NestedArrival, LinesQueuedBehindAYieldingLineKeepStreamOrder)
{
    fakes::Harness h;
    h.sock.connected = true;
    // CHL 0 1 came with USR OK, CHL 0 2 and CHL 0 3 arrive during its yield:
    // all three are answered in the yield, in stream order. Transaction ids
    // rise whatever the order, so each answer is found by its digest of
    // "<challenge>Q1P7W2E4J9R8U3S5", worked out apart from the client.
    h.ui.onYield = [&h](int n) {
        if (n == 1)
            h.sock.Arrive("CHL 0 2\r\nCHL 0 3\r\n");
    };
    h.sock.Arrive("USR 6 OK a@b.c Name 1 0\r\nCHL 0 1\r\n");
    const QByteArray wire = h.sock.wire;
    const qsizetype first = wire.indexOf("05e8dd76119e209857ff522a18291a31");   // "1"
    const qsizetype second = wire.indexOf("0ac23a247dfe716332b40fff1fecbf17");  // "2"
    const qsizetype third = wire.indexOf("1b1522f98a6dd4112d2c1ec8d0f9d946");   // "3"
    ASSERT_GE(first, 0);
    EXPECT_GT(second, first);
    EXPECT_GT(third, second);
    // All were answered during the yield, before the list request.
    EXPECT_GT(wire.indexOf("SYN 3 0\r\n"), third);
}

}  // namespace
