// SPDX-FileCopyrightText: 2026 Brisvane developers
// SPDX-License-Identifier: MIT

// A removal counts once the server has made it: the program waits for every
// answer, tells refusals apart, and never claims what it did not see.
#include "ListsFixture.h"
#include "lists/frmProg.h"

#include <QElapsedTimer>
#include <algorithm>
#include <ostream>

namespace {

using platform::MsgAnswer;

// Four stale entries on the contact and allow lists; the presence change
// took transaction id 0, so a click's removals go out from id 1.
struct Confirmation : ListsFixture {
    explicit Confirmation(int serverWaitSeconds = platform::Endpoints{}.serverWaitSeconds)
        : ListsFixture(serverWaitSeconds)
    {
        std::vector<Contact> account;
        for (const char* a : {"a@x", "b@x", "c@x", "d@x"}) {
            account.push_back({QByteArray("fl-") + a, 1});
            account.push_back({QByteArray("al-") + a, 2});
        }
        account.push_back({"keep@x", 1 | 2 | 8});
        Analyse(account);
        h.sock.wire.clear();
    }
    // Clean allow list, answered Yes, with the server's answers left to the test.
    void CleanAllowListUnanswered()
    {
        h.sock.answerRemovals = false;
        h.ui.answers.push_front(MsgAnswer::Yes);
        Click(Form().Control<QPushButton>("cmdAL"));
        ASSERT_EQ(h.sock.wire.count("REM "), 4);
    }
    bool Done() const
    {
        return std::any_of(h.ui.messages.begin(), h.ui.messages.end(),
                           [](const platform::Message& m) { return m.title == "Done"; });
    }
};

// Refused entries stay in the box, the caption counts what is left, and "Done"
// says how many were removed and how many were refused.
struct RefusalCase {
    const char* name;
    bool selection;  // Delete Selected of rows 0, 1 and 3; else Clean
    QByteArrayList refused;
    QStringList left;
    QString caption;
    QString done;
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class Refusals : public Confirmation, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(Refusals, StayInTheBoxAndAreCounted)
{
    h.sock.refuse = GetParam().refused;
    if (GetParam().selection) {
        Select(Form().Control<ListBox>("lstAL"), {0, 1, 3});
        Click(Form().Control<QPushButton>("cmdALSel"));
    } else {
        h.ui.answers = {MsgAnswer::Yes};
        Click(Form().Control<QPushButton>("cmdAL"));
    }
    EXPECT_EQ(Entries(Form().Control<ListBox>("lstAL")), GetParam().left);
    EXPECT_EQ(Form().Control<QGroupBox>("fraAL")->title(), GetParam().caption);
    ASSERT_FALSE(h.ui.messages.empty());
    EXPECT_EQ(h.ui.messages.back().title, "Done");
    EXPECT_EQ(h.ui.messages.back().text, GetParam().done);
    EXPECT_EQ(h.process.ends, 0);
    EXPECT_TRUE(Form().isEnabled());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Refusals,
    ::testing::Values(
        RefusalCase{"CleanAllMade", false, {}, {}, "Allow List (0/5)",
                    "The allow list has been cleaned.\r\n\r\n4 users have been removed."},
        RefusalCase{"CleanOneRefused", false, {"al-b@x"}, {"al-b@x"}, "Allow List (1/5)",
                    "The allow list has been cleaned.\r\n\r\n3 users have been removed.\r\n"
                    "1 could not be removed: the server refused them."},
        RefusalCase{"CleanAllRefused", false, {"al-a@x", "al-b@x", "al-c@x", "al-d@x"},
                    {"al-a@x", "al-b@x", "al-c@x", "al-d@x"}, "Allow List (4/5)",
                    "The allow list has been cleaned.\r\n\r\n0 users have been removed.\r\n"
                    "4 could not be removed: the server refused them."},
        RefusalCase{"SelectionAllMade", true, {}, {"al-c@x"}, "Allow List (1/5)",
                    "The selected items have been deleted from the allow list.\r\n\r\n3 users have been removed."},
        RefusalCase{"SelectionTwoRefused", true, {"al-a@x", "al-d@x"}, {"al-a@x", "al-c@x", "al-d@x"},
                    "Allow List (3/5)",
                    "The selected items have been deleted from the allow list.\r\n\r\n1 users have been removed.\r\n"
                    "2 could not be removed: the server refused them."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Confirmation, ARefusalOnTheContactListStillRestarts)
{
    h.sock.refuse = {"fl-c@x"};
    h.ui.answers = {MsgAnswer::Yes};
    Click(Form().Control<QPushButton>("cmdFL"));
    EXPECT_EQ(h.ui.Titles(), (QStringList{"Clean List?", "Done", "Contact List Changes"}));
    EXPECT_TRUE(h.ui.messages[1].text.endsWith("1 could not be removed: the server refused them."));
    EXPECT_EQ(h.process.ends, 1);
}

// Answers come in any order and with other lines among them; those are
// handled as they arrive, the window staying closed to input. "Done" waits
// for the last answer.
TEST_F(Confirmation, WaitsForEveryAnswerAndHandlesOtherLinesMeanwhile)
{
    CleanAllowListUnanswered();
    for (const QByteArray& arrival : {QByteArray("REM 3 AL 7 al-c@x\r\nCHL 0 1\r\nILN 1 NLN x@y Name\r\n"),
                                     QByteArray("201 2\r\nREM 1 AL 8 al-a@x\r\n")}) {
        h.sock.Arrive(arrival);
        EXPECT_FALSE(Done()) << arrival.constData();
        EXPECT_FALSE(Form().isEnabled());
        EXPECT_TRUE(h.app->Lists().Removing());
    }
    EXPECT_TRUE(h.sock.wire.contains("QRY 5 "));
    h.sock.Arrive("REM 4 AL 9 al-d@x\r\n");
    EXPECT_EQ(h.ui.messages.back().text, "The allow list has been cleaned.\r\n\r\n3 users have been removed.\r\n"
                                         "1 could not be removed: the server refused them.");
    EXPECT_EQ(Entries(Form().Control<ListBox>("lstAL")), QStringList{"al-b@x"});
    EXPECT_TRUE(Form().isEnabled());
}

// The session ends between the last answer and its "Done": with the last
// answer in one arrival, or in a second arrival before the event loop's
// turn. Only the ending's message shows; the box and its caption stay as
// they were and the window is not given back.
struct LastAnswerCase {
    const char* name;
    QByteArrayList arrivals;
};

void PrintTo(const LastAnswerCase& c, std::ostream* os) { *os << c.name; }

class EndingWithTheLastAnswer : public Confirmation, public ::testing::WithParamInterface<LastAnswerCase> {};

TEST_P(EndingWithTheLastAnswer, ShowsOnlyTheEnding)
{
    CleanAllowListUnanswered();
    h.sock.Arrive("REM 1 AL 8 al-a@x\r\nREM 2 AL 8 al-b@x\r\nREM 3 AL 8 al-c@x\r\n");
    for (const QByteArray& arrival : GetParam().arrivals)
        h.sock.Receive(arrival);
    fakes::Settle();
    EXPECT_EQ(h.ui.Titles(), (QStringList{"Clean List?", "Signed Out"}));
    EXPECT_EQ(Entries(Form().Control<ListBox>("lstAL")), (QStringList{"al-a@x", "al-b@x", "al-c@x", "al-d@x"}));
    EXPECT_EQ(Form().Control<QGroupBox>("fraAL")->title(), "Allow List (4/5)");
    EXPECT_FALSE(Form().isEnabled());
    EXPECT_EQ(h.process.ends, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Arrivals, EndingWithTheLastAnswer,
    ::testing::Values(LastAnswerCase{"OneArrival", {"REM 4 AL 8 al-d@x\r\nOUT OTH\r\n"}},
                      LastAnswerCase{"TwoArrivals", {"REM 4 AL 8 al-d@x\r\n", "OUT OTH\r\n"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Answers that name ids the run does not owe change nothing: an unknown id,
// the presence change's, and a second answer to a removal already answered.
TEST_F(Confirmation, AnswersToOtherIdsAreNotCounted)
{
    CleanAllowListUnanswered();
    h.sock.Arrive("REM 99 AL 1 al-a@x\r\n216 0\r\nREM 1 AL 1 al-a@x\r\nREM 1 AL 1 al-a@x\r\n");
    h.sock.Arrive("REM 2 AL 1 al-b@x\r\nREM 3 AL 1 al-c@x\r\n");
    EXPECT_FALSE(Done());
    EXPECT_FALSE(Form().isEnabled());
    h.sock.Arrive("REM 4 AL 1 al-d@x\r\n");
    EXPECT_EQ(h.ui.messages.back().text, "The allow list has been cleaned.\r\n\r\n4 users have been removed.");
    EXPECT_EQ(Form().Control<ListBox>("lstAL")->count(), 0);
}

// A server that answers no owed removal for a whole wait has the session
// closed, however much else it sends meanwhile; the lines it sends are still
// handled, challenges answered. An answer to an owed removal starts the wait
// again. The ticks run all the time, so the first may come right after the
// last answer: a whole wait is one tick more than its kSilenceTicks.
struct SilenceCase {
    const char* name;
    QByteArray chatter;  // what the server sends before each tick
};

void PrintTo(const SilenceCase& c, std::ostream* os) { *os << c.name; }

class OwedAnswers : public Confirmation, public ::testing::WithParamInterface<SilenceCase> {
protected:
    void Ticks(int n)
    {
        for (int i = 0; i < n; ++i) {
            if (!GetParam().chatter.isEmpty())
                h.sock.Arrive(GetParam().chatter);
            h.app->Tick();
            fakes::Settle();
        }
    }
};

TEST_P(OwedAnswers, AWholeWaitWithoutOneEndsTheSession)
{
    CleanAllowListUnanswered();
    Ticks(SilenceWatch::kTicksPerWait);
    EXPECT_EQ(h.ui.Titles(), QStringList{"Clean List?"});
    h.sock.Arrive("REM 1 AL 1 al-a@x\r\n");
    Ticks(SilenceWatch::kTicksPerWait);
    EXPECT_EQ(h.ui.Titles(), QStringList{"Clean List?"});
    EXPECT_EQ(h.process.ends, 0);
    EXPECT_FALSE(Form().isEnabled());

    Ticks(1);
    EXPECT_EQ(h.ui.Titles(), (QStringList{"Clean List?", "Connection Timed Out"}));
    EXPECT_EQ(h.ui.messages.back().text, "The server has not answered for 60 seconds.\r\nThe session has been closed.");
    EXPECT_EQ(h.sock.closes, 1);
    EXPECT_EQ(h.process.ends, 1);
    EXPECT_EQ(Form().Control<ListBox>("lstAL")->count(), 4);
    EXPECT_EQ(Form().Control<QGroupBox>("fraAL")->title(), "Allow List (4/5)");
    const qsizetype challenges = (2 * SilenceWatch::kTicksPerWait + 1) * GetParam().chatter.count("CHL ");
    EXPECT_EQ(h.sock.wire.count("QRY "), challenges);
    // Answers after the ending are not read: no "Done" claims them.
    h.sock.AnswerRemovals();
    EXPECT_FALSE(Done());
}

INSTANTIATE_TEST_SUITE_P(
    Servers, OwedAnswers,
    ::testing::Values(SilenceCase{"Silent", {}},
                      SilenceCase{"Chatty",
                                  "ILN 1 NLN x@y.org Name\r\nNLN NLN x@y.org Name 0\r\nFLN x@y.org\r\n"
                                  "CHL 0 15570131571988941333\r\nREM 0 RL 5 gone@x.org\r\n216 99\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// The same on the application's own ticker, with a wait of one second: the
// session is never closed before the wait is up.
struct OneSecondWait : Confirmation {
    OneSecondWait() : Confirmation(1) {}
};

TEST_F(OneSecondWait, OwedAnswersTimeOutNoSoonerThanAWholeWait)
{
    QElapsedTimer sinceSent;
    sinceSent.start();
    CleanAllowListUnanswered();
    ASSERT_TRUE(QTest::qWaitFor([this] { return h.process.ends > 0; }, 5000));
    EXPECT_GE(sinceSent.elapsed(), 1000);
    EXPECT_EQ(h.ui.Titles(), (QStringList{"Clean List?", "Connection Timed Out"}));
    EXPECT_EQ(h.ui.messages.back().text, "The server has not answered for 1 seconds.\r\nThe session has been closed.");
}

// An ending while answers are owed is told instead of "Done".
TEST_F(Confirmation, AnEndingWhileAnswersAreOwedIsToldInsteadOfDone)
{
    h.sock.answerRemovals = false;
    Select(Form().Control<ListBox>("lstAL"), {0, 2});
    Click(Form().Control<QPushButton>("cmdALSel"));
    h.sock.Arrive("REM 1 AL 1 al-a@x\r\nOUT OTH\r\nREM 2 AL 1 al-c@x\r\n");
    EXPECT_EQ(h.ui.Titles(), QStringList{"Signed Out"});
    EXPECT_EQ(Form().Control<ListBox>("lstAL")->count(), 4);
    EXPECT_EQ(h.process.ends, 1);
}

// Answers slower than half a second bring up the progress dialog, which says
// how many have come. Its Cancel asks: Yes restarts without a "Done"; No goes
// on waiting, and answers that complete the run while the question is up
// bring "Done" only once it is answered.
struct SlowCase {
    const char* name;
    MsgAnswer answer;
};

void PrintTo(const SlowCase& c, std::ostream* os) { *os << c.name; }

class SlowAnswers : public Confirmation, public ::testing::WithParamInterface<SlowCase> {};

TEST_P(SlowAnswers, ShowProgressAndCancelAsks)
{
    QElapsedTimer sinceSent;
    sinceSent.start();
    CleanAllowListUnanswered();
    h.sock.Arrive("REM 1 AL 1 al-a@x\r\n");
    ASSERT_TRUE(QTest::qWaitFor([this] { return Progress() != nullptr; }));
    EXPECT_GE(sinceSent.elapsed(), Cleaning::kQuietRunMs);
    EXPECT_EQ(Progress()->Label1->text(), "1 of 4 removals confirmed...");
    EXPECT_TRUE(Progress()->isVisible());

    size_t messagesDuringTheQuestion = 0;
    h.ui.onMessage = [&](const platform::Message&) {
        h.ui.onMessage = nullptr;
        h.sock.Arrive("REM 2 AL 1 al-b@x\r\nREM 3 AL 1 al-c@x\r\nREM 4 AL 1 al-d@x\r\n");
        messagesDuringTheQuestion = h.ui.messages.size();
    };
    h.ui.answers = {GetParam().answer};
    Click(Progress()->cmdCancel);
    ASSERT_GE(h.ui.messages.size(), 2u);
    EXPECT_EQ(h.ui.messages[1].text, "Are you sure you want to cancel the process?");
    EXPECT_EQ(messagesDuringTheQuestion, 2u);
    if (GetParam().answer == MsgAnswer::Yes) {
        EXPECT_EQ(h.ui.Titles(), (QStringList{"Clean List?", ""}));
        EXPECT_EQ(h.process.ends, 1);
        EXPECT_EQ(Form().Control<ListBox>("lstAL")->count(), 4);
    } else {
        EXPECT_EQ(h.ui.Titles(), (QStringList{"Clean List?", "", "Done"}));
        EXPECT_EQ(h.ui.messages[2].text, "The allow list has been cleaned.\r\n\r\n4 users have been removed.");
        EXPECT_EQ(h.process.ends, 0);
        EXPECT_EQ(Form().Control<ListBox>("lstAL")->count(), 0);
        EXPECT_EQ(Progress(), nullptr);
        EXPECT_TRUE(Form().isEnabled());
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, SlowAnswers,
                         ::testing::Values(SlowCase{"Yes", MsgAnswer::Yes}, SlowCase{"No", MsgAnswer::No}),
                         [](const auto& info) { return std::string(info.param.name); });

// A long run goes out in slices of 512. The run owes the ids its sends took,
// not a range: a challenge answered between two slices takes an id of its
// own, an answer naming that id is none of the run's, and a refusal in the
// second slice keeps the very entry it names.
using LongRun = ListsFixture;

TEST_F(LongRun, OwesTheIdsItsSendsTook)
{
    std::vector<Contact> account;
    for (int i = 0; i < 600; ++i)
        account.push_back({"a" + QByteArray::number(1000 + i) + "@x", 2});
    Analyse(account);
    ASSERT_EQ(Form().Control<ListBox>("lstAL")->count(), 600);
    h.sock.answerRemovals = false;
    h.sock.refuse = {"a1550@x"};
    h.ui.answers = {MsgAnswer::Yes};
    Form().Control<QPushButton>("cmdAL")->click();
    ASSERT_EQ(h.sock.wire.count("REM "), 512);
    h.sock.Receive("CHL 0 15570131571988941333\r\n");
    // The first slice's answers; the event loop then sends the second slice.
    h.sock.AnswerRemovals();
    ASSERT_EQ(h.sock.wire.count("REM "), 600);
    EXPECT_TRUE(h.sock.wire.contains("REM 512 AL a1511@x\r\nQRY 513 msmsgs@msnmsgr.com 32\r\n"
                                     "8f2f5a91b72102cd28355e9fc9000d6eREM 514 AL a1512@x\r\n"));
    EXPECT_TRUE(h.sock.wire.endsWith("REM 601 AL a1599@x\r\n"));
    h.sock.Arrive("216 513\r\n");
    EXPECT_EQ(h.ui.Titles(), QStringList{"Clean List?"});
    h.sock.AnswerRemovals();
    EXPECT_EQ(h.ui.Titles(), (QStringList{"Clean List?", "Done"}));
    EXPECT_EQ(h.ui.messages.back().text, "The allow list has been cleaned.\r\n\r\n599 users have been removed.\r\n"
                                         "1 could not be removed: the server refused them.");
    EXPECT_EQ(Entries(Form().Control<ListBox>("lstAL")), QStringList{"a1550@x"});
    EXPECT_EQ(Form().Control<QGroupBox>("fraAL")->title(), "Allow List (1/600)");
}

}  // namespace
