// SPDX-FileCopyrightText: 2026 Brisvane developers
// SPDX-License-Identifier: MIT

// A list session's work with no window at all: the session core on a
// recording sink, the download, the analysis and the removal runs, told
// through the cleaning's events.
#include "fakes/Fakes.h"
#include "lists/Cleaning.h"
#include "lists/mdlContact.h"
#include "session/SessionRig.h"
#include "session/mdlProtocol.h"

#include <QTest>
#include <gtest/gtest.h>
#include <optional>

namespace {

// Each test gets a fresh session whose analysis has already finished. The protocol's events reach
// contact and cleaning through this. That works only because both are made before LogIn and the
// arrivals that fire those events.
struct Work : ::testing::Test {
    Work()
    {
        SessionEvents events;
        events.listsAnnounced = [this](const Fields& f) { contact->OnSyn(f); };
        events.listRecord = [this](const Fields& f) { contact->OnLst(f); };
        events.presenceConfirmed = [this] { contact->OnPresenceConfirmed(); };
        events.commandAnswered = [this](int32_t id, bool refused) { cleaning->OnAnswer(id, refused); };
        events.ended = [this](const platform::Message& m) { endings.append(m.title); };
        protocol = std::make_unique<mdlProtocol>(sink, std::move(events), mdlProtocol::Config{});
        // The contact's second event is what starts the cleaning's analysis. So cleaning must
        // exist before any list data arrives, and it is created just below.
        contact = std::make_unique<mdlContact>(*protocol, mdlContact::Events{{}, [this] { cleaning->StartAnalysis(); }});
        Cleaning::Events work;
        work.analysisStarted = [this](qint64 total) { started = total; };
        work.staleFound = [this](Cleaning::StaleFound f) { found = std::move(f); };
        work.removalsAnswered = [this](const Cleaning::RunOver& run) { over = run; };
        work.listEmptied = [this](ListId list) { emptied.push_back(list); };
        cleaning = std::make_unique<Cleaning>(*protocol, *contact, std::move(work));

        // The expected sizes {3, 3, 2} show keep@x counted on the first two lists but in neither
        // stale set.
        protocol->LogIn(QStringLiteral("me@x.org"));
        // Two stale entries on each list, one current; the presence change takes id 0.
        Arrive("SYN 1 12 7 1\r\nLST fl-a@x F 1 0\r\nLST fl-b@x F 1 0\r\nLST keep@x F 11 0\r\n"
               "LST al-a@x F 2 0\r\nLST al-b@x F 2 0\r\nLST bl-a@x F 4 0\r\nLST bl-b@x F 4 0\r\n");
        Arrive("CHG 0 HDN 0\r\n");
        // The analysis reports through the event loop, so the fixture waits for staleFound instead
        // of checking right after the arrivals.
        EXPECT_TRUE(QTest::qWaitFor([this] { return found.has_value(); }));
        // The wire is cleared so each test sees only the commands its own removal sends.
        sink.wire.clear();
    }
    void Arrive(const QByteArray& bytes)
    {
        protocol->OnDataArrival(bytes);
        fakes::Settle();
    }
    // The found entries of a list, as rows for a removal.
    std::vector<Cleaning::Removal> Rows(ListId list) const
    {
        std::vector<Cleaning::Removal> rows;
        // The stale sets are indexed by the list's value: Stale(0), (1) and (2) are FL, AL and BL.
        const std::vector<RecordNo>& stale = found->stale[size_t(list)];
        for (size_t i = 0; i < stale.size(); ++i)
            rows.push_back({int(i), stale[i]});
        return rows;
    }

    // The found entries of a list, as addresses.
    std::vector<QByteArray> Stale(size_t list) const
    {
        std::vector<QByteArray> addresses;
        for (const RecordNo record : found->stale[list])
            addresses.push_back(found->store->Address(record).toByteArray());
        return addresses;
    }

    RecordingSink sink;
    std::unique_ptr<mdlProtocol> protocol;
    std::unique_ptr<mdlContact> contact;
    std::unique_ptr<Cleaning> cleaning;
    // The value -1 means analysisStarted never fired. Once it fires it holds the total count of
    // records, 8 here.
    qint64 started = -1;
    std::optional<Cleaning::StaleFound> found;
    std::optional<Cleaning::RunOver> over;
    std::vector<ListId> emptied;
    QStringList endings;
};

TEST_F(Work, TheAnalysisTellsWhatItFound)
{
    EXPECT_EQ(started, 8);
    EXPECT_EQ(Stale(0), (std::vector<QByteArray>{"fl-a@x", "fl-b@x"}));
    EXPECT_EQ(Stale(1), (std::vector<QByteArray>{"al-a@x", "al-b@x"}));
    EXPECT_EQ(Stale(2), (std::vector<QByteArray>{"bl-a@x", "bl-b@x"}));
    EXPECT_EQ(found->listSizes, (std::array<qsizetype, 3>{3, 3, 2}));
    EXPECT_FALSE(cleaning->Busy());
}

// A run owns what it is about: its list, its rows, whole or selection; it
// tells which rows the server removed and what became of the list.
struct RunCase {
    const char* name;
    ListId list;
    bool wholeList;
    QByteArray answers;
    bool everyOne;
    std::vector<int> removedRows;
    qsizetype made, refused;
    QStringList endings;
};

// Test names and failure reports show the case's name, not its bytes.
void PrintTo(const RunCase& c, std::ostream* os) { *os << c.name; }

// Deriving from Work gives each case its own session with the analysis already done.
class Runs : public Work, public ::testing::WithParamInterface<RunCase> {};

TEST_P(Runs, TellWhatTheServerDid)
{
    const RunCase& c = GetParam();
    // The removals take ids 1 and 2 in row order, since the presence change used 0. In
    // WholeBlockListOneRefused, "216 2" refuses id 2, row 1 (bl-b). That leaves removedRows {0},
    // made 1, refused 1, and everyOne false.
    cleaning->Remove(c.list, Rows(c.list), c.wholeList);
    EXPECT_TRUE(cleaning->Removing());
    Arrive(c.answers);
    ASSERT_TRUE(over.has_value());
    EXPECT_EQ(over->list, c.list);
    EXPECT_EQ(over->wholeList, c.wholeList);
    EXPECT_EQ(over->everyOne, c.everyOne);
    EXPECT_EQ(over->removedRows, c.removedRows);
    EXPECT_EQ(over->made, c.made);
    EXPECT_EQ(over->refused, c.refused);
    // A list is reported emptied only when everyOne holds. SelectionOfTheBlockList removes both
    // rows but, not being whole, reports no emptying.
    EXPECT_EQ(emptied, c.everyOne ? std::vector<ListId>{c.list} : std::vector<ListId>{});
    EXPECT_EQ(endings, c.endings);
    EXPECT_FALSE(cleaning->Removing());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Runs,
    ::testing::Values(
        RunCase{"WholeAllowList", ListId::AL, true, "REM 1 AL 9 al-a@x\r\nREM 2 AL 9 al-b@x\r\n", true, {0, 1}, 2, 0,
                {}},
        RunCase{"WholeBlockListOneRefused", ListId::BL, true, "216 2\r\nREM 1 BL 9 bl-a@x\r\n", false, {0}, 1, 1, {}},
        RunCase{"SelectionOfTheBlockList", ListId::BL, false, "REM 2 BL 9 bl-b@x\r\nREM 1 BL 9 bl-a@x\r\n", false,
                {0, 1}, 2, 0, {}},
        // A changed contact list is downloaded afresh.
        RunCase{"ContactList", ListId::FL, true, "REM 1 FL 9 fl-a@x\r\nREM 2 FL 9 fl-b@x\r\n", true, {0, 1}, 2, 0,
                {"Contact List Changes"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Work, ARunTimesOutOnTheClocksTicks)
{
    cleaning->Remove(ListId::AL, Rows(ListId::AL), true);
    // kTicksPerWait ticks still end nothing; only the next one times out. So a wait lasts one tick
    // more than its count.
    for (int i = 0; i < SilenceWatch::kTicksPerWait; ++i)
        cleaning->Tick();
    fakes::Settle();
    EXPECT_TRUE(endings.isEmpty());
    cleaning->Tick();
    fakes::Settle();
    EXPECT_EQ(endings, QStringList{"Connection Timed Out"});
    // A run that times out ends the session without ever reporting removalsAnswered.
    EXPECT_FALSE(over.has_value());
}

}  // namespace
