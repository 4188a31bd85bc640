// SPDX-FileCopyrightText: 2026 Brisvane developers
// SPDX-License-Identifier: MIT

// A removal counts once the server has made it: the program waits for every
// answer, tells refusals apart, and never claims what it did not see.
#include "ListsFixture.h"
#include "lists/frmProg.h"

#include <QElapsedTimer>
#include <QThread>
#include <ostream>

namespace {

using platform::MsgAnswer;

struct Confirmation : ListsFixture {
    Confirmation()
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
        for (int row : {0, 1, 3})
            Form().lstAL->item(row)->setSelected(true);
        Form().cmdALSel->click();
    } else {
        h.ui.answers = {MsgAnswer::Yes};
        Form().cmdAL->click();
    }
    EXPECT_EQ(Entries(Form().lstAL), GetParam().left);
    EXPECT_EQ(Form().fraAL->title(), GetParam().caption);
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
    Form().cmdFL->click();
    EXPECT_EQ(h.ui.Titles(), (QStringList{"Clean List?", "Done", "Contact List Changes"}));
    EXPECT_TRUE(h.ui.messages[1].text.endsWith("1 could not be removed: the server refused them."));
    EXPECT_EQ(h.process.ends, 1);
}

// Answers come in any order and with other lines among them; those are
// handled as they arrive. The "Done" waits for the last answer.
TEST_F(Confirmation, WaitsForEveryAnswerAndHandlesOtherLinesMeanwhile)
{
    h.ui.onWait = [this](int n) {
        if (n == 1)
            h.sock.Arrive("REM 3 AL 7 al-c@x\r\nCHL 0 1\r\nILN 1 NLN x@y Name\r\n");
        else if (n == 2)
            h.sock.Arrive("201 2\r\nREM 1 AL 8 al-a@x\r\n");
        else if (n == 5)
            h.sock.Arrive("REM 4 AL 9 al-d@x\r\n");
    };
    int waitsBeforeDone = -1;
    h.ui.onMessage = [&](const platform::Message& m) {
        if (m.title == "Done")
            waitsBeforeDone = h.ui.waits;
    };
    h.ui.answers = {MsgAnswer::Yes};
    Form().cmdAL->click();
    EXPECT_EQ(waitsBeforeDone, 5);
    EXPECT_TRUE(h.sock.wire.contains("QRY 5 "));
    EXPECT_EQ(h.ui.messages.back().text, "The allow list has been cleaned.\r\n\r\n3 users have been removed.\r\n"
                                         "1 could not be removed: the server refused them.");
    EXPECT_EQ(Entries(Form().lstAL), QStringList{"al-b@x"});
}

// Answers that name ids the program is not waiting for change nothing.
TEST_F(Confirmation, AnswersToOtherIdsAreNotCounted)
{
    h.ui.onWait = [this](int n) {
        if (n == 1)
            h.sock.Arrive("REM 99 AL 1 al-a@x\r\n216 0\r\nREM 1 AL 1 al-a@x\r\nREM 1 AL 1 al-a@x\r\n");
        else if (n == 2)
            h.sock.Arrive("REM 2 AL 1 al-b@x\r\nREM 3 AL 1 al-c@x\r\n");
        else if (n == 3)
            h.sock.Arrive("REM 4 AL 1 al-d@x\r\n");
    };
    h.ui.answers = {MsgAnswer::Yes};
    Form().cmdAL->click();
    EXPECT_EQ(h.ui.waits, 3);
    EXPECT_EQ(h.ui.messages.back().text, "The allow list has been cleaned.\r\n\r\n4 users have been removed.");
}

// The server falls silent while answers are owed: after the wait, the session
// ends with the time-out message; nothing claims the removals were made.
TEST_F(Confirmation, SilenceWhileAnswersAreOwedEndsTheSession)
{
    h.ui.onWait = [this](int) { h.app->Protocol().SilenceTick(); };
    h.ui.answers = {MsgAnswer::Yes};
    Form().cmdAL->click();
    EXPECT_EQ(h.ui.Titles(), (QStringList{"Clean List?", "Connection Timed Out"}));
    EXPECT_EQ(h.ui.waits, mdlProtocol::kSilenceTicks + 1);
    EXPECT_EQ(Form().lstAL->count(), 4);
    EXPECT_EQ(h.process.ends, 1);
}

// A server that goes on sending other lines is not silent, but an OUT ends it.
TEST_F(Confirmation, AnEndingWhileAnswersAreOwedIsToldInsteadOfDone)
{
    h.ui.onWait = [this](int n) {
        if (n == 3)
            h.sock.Arrive("OUT OTH\r\n");
    };
    for (int row : {0, 2})
        Form().lstAL->item(row)->setSelected(true);
    Form().cmdALSel->click();
    EXPECT_EQ(h.ui.Titles(), QStringList{"Signed Out"});
    EXPECT_EQ(Form().lstAL->count(), 4);
}

// Answers slower than half a second bring up the progress dialog, whose
// Cancel asks, and on Yes restarts without a "Done".
TEST_F(Confirmation, SlowAnswersShowProgressAndCancelWorks)
{
    QElapsedTimer clock;
    clock.start();
    QString shown;
    h.ui.onWait = [&](int n) {
        if (n == 1)
            h.sock.Arrive("REM 1 AL 1 al-a@x\r\n");
        QThread::msleep(50);
        auto* progress = Form().findChild<frmProg*>();
        if (!progress)
            return;
        EXPECT_GE(clock.elapsed(), frmMain::kAnswerDialogDelayMs);
        shown = progress->Label1->text();
        progress->cmdCancel->click();
    };
    h.ui.answers = {MsgAnswer::Yes, MsgAnswer::Yes};
    Form().cmdAL->click();
    EXPECT_EQ(shown, "1 of 4 removals confirmed...");
    ASSERT_EQ(h.ui.messages.size(), 2u);
    EXPECT_EQ(h.ui.messages[1].text, "Are you sure you want to cancel the process?");
    EXPECT_EQ(h.process.ends, 1);
    EXPECT_EQ(Form().lstAL->count(), 4);
}

}  // namespace

namespace {

// A long run of removals yields between slices of 512; answers that come in
// such a yield are counted like any other.
TEST(ConfirmationSlices, AnswersDuringTheSendingAreCounted)
{
    fakes::Harness h;
    h.Connected();
    QByteArray download = "SYN 1 1 600 0\r\n";
    for (int i = 0; i < 600; ++i)
        download += "LST a" + QByteArray::number(1000 + i) + "@x N 2 0\r\n";
    h.sock.Arrive(download + "CHG 2 HDN 0\r\n");
    ASSERT_EQ(h.app->Main().lstAL->count(), 600);
    const int before = h.ui.yields;
    h.ui.onYield = [&h](int) { h.sock.AnswerRemovals(); };
    h.ui.answers = {MsgAnswer::Yes};
    h.app->Main().cmdAL->click();
    EXPECT_EQ(h.ui.yields - before, 1);
    // The first 512 were answered in that yield; one wait takes the rest.
    EXPECT_EQ(h.ui.waits, 1);
    EXPECT_EQ(h.ui.messages.back().text, "The allow list has been cleaned.\r\n\r\n600 users have been removed.");
}

}  // namespace
