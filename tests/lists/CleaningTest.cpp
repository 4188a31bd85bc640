// SPDX-FileCopyrightText: 2026 Brisvane developers
// SPDX-License-Identifier: MIT

#include "ListsFixture.h"

#include <QPushButton>
#include <ostream>

namespace {

using platform::MsgAnswer;
using platform::MsgButtons;
using platform::MsgIcon;

// Third message after a contact-list clean or Delete Selected on the contact list, shown just
// before the restart that raises process.ends to 1.
const QString kChanges = QStringLiteral(
    "You have made changes to your Contact List. For the program to work more efficiently, it is recommended that "
    "you download your lists again.");

using Cleaning = StaleOnEveryList;

// The removals go out in the box's order with ids 1 to 5 and the entries' case as shown (al-C,
// al-D); the caption's first number follows the emptied box while the second stays at 6.
TEST_F(Cleaning, CleanAllowListRemovesEveryEntryInTheBoxOrder)
{
    h.ui.answers = {MsgAnswer::Yes};
    Click(Form().Control<QPushButton>("cmdAL"));
    EXPECT_EQ(h.sock.wire, "REM 1 AL al-a@x\r\nREM 2 AL al-b@x\r\nREM 3 AL al-C@x\r\nREM 4 AL al-D@x\r\n"
                           "REM 5 AL al-e@x\r\n");
    ASSERT_EQ(h.ui.messages.size(), 2u);
    EXPECT_EQ(h.ui.messages[0].text, "Are you sure you want to delete them from your allow list?");
    EXPECT_EQ(h.ui.messages[0].icon, MsgIcon::Question);
    EXPECT_EQ(h.ui.messages[0].buttons, MsgButtons::YesNo);
    EXPECT_EQ(h.ui.messages[0].title, "Clean List?");
    // The count in "Done" is the number of entries removed; the word stays "users" even for one
    // (see the contact-list case below).
    EXPECT_EQ(h.ui.messages[1].text, "The allow list has been cleaned.\r\n\r\n5 users have been removed.");
    EXPECT_EQ(h.ui.messages[1].icon, MsgIcon::None);
    EXPECT_EQ(h.ui.messages[1].title, "Done");
    EXPECT_EQ(Form().Control<ListBox>("lstAL")->count(), 0);
    EXPECT_EQ(Form().Control<QGroupBox>("fraAL")->title(), "Allow List (0/6)");
    // Cleaning the allow list keeps the session: no restart, unlike the contact list.
    EXPECT_EQ(h.process.ends, 0);
}

// Answering No leaves everything as it was: nothing is written, only the question is shown, and
// the block box keeps its 5 entries and its caption.
TEST_F(Cleaning, CleanAnsweredNoDoesNothing)
{
    h.ui.answers = {MsgAnswer::No};
    Click(Form().Control<QPushButton>("cmdBL"));
    EXPECT_TRUE(h.sock.wire.isEmpty());
    EXPECT_EQ(h.ui.messages.size(), 1u);
    EXPECT_EQ(Form().Control<ListBox>("lstBL")->count(), 5);
    EXPECT_EQ(Form().Control<QGroupBox>("fraBL")->title(), "Block List (5/6)");
}

// A contact-list clean shows three messages (question, "Done", kChanges) and then restarts; its
// "Done" names the forward list while the question names the contact list.
TEST_F(Cleaning, CleanContactListEndsInARestart)
{
    h.ui.answers = {MsgAnswer::Yes};
    Click(Form().Control<QPushButton>("cmdFL"));
    EXPECT_EQ(h.sock.wire.count("REM "), 5);
    EXPECT_TRUE(h.sock.wire.startsWith("REM 1 FL fl-a@x\r\n"));
    ASSERT_EQ(h.ui.messages.size(), 3u);
    EXPECT_EQ(h.ui.messages[0].text, "Are you sure you want to delete these contacts from your contact list?");
    EXPECT_EQ(h.ui.messages[1].text, "The forward list has been cleaned.\r\n\r\n5 users have been removed.");
    EXPECT_EQ(h.ui.messages[2].text, kChanges);
    EXPECT_EQ(h.ui.messages[2].icon, MsgIcon::Information);
    EXPECT_EQ(h.ui.messages[2].title, "Contact List Changes");
    EXPECT_EQ(Form().Control<QGroupBox>("fraFL")->title(), "Contact List (0/6)");
    EXPECT_EQ(h.process.ends, 1);
}

// After the allow list is emptied, a second Clean on it and Delete Selected with no row selected
// on each list must show nothing and send nothing.
TEST_F(Cleaning, EmptyBoxOrNoSelectionDoesNothing)
{
    h.ui.answers = {MsgAnswer::Yes};
    Click(Form().Control<QPushButton>("cmdAL"));
    // Messages from the first clean are counted so that only later ones can make the check fail.
    const size_t shown = h.ui.messages.size();
    // The first clean's removals are dropped so that the check sees only the second round.
    h.sock.wire.clear();
    for (QPushButton* button : {Form().Control<QPushButton>("cmdAL"), Form().Control<QPushButton>("cmdALSel"), Form().Control<QPushButton>("cmdBLSel"), Form().Control<QPushButton>("cmdFLSel")})
        Click(button);
    EXPECT_EQ(h.ui.messages.size(), shown);
    EXPECT_TRUE(h.sock.wire.isEmpty());
    EXPECT_EQ(h.process.ends, 0);
}

// A block-list selection, the exact bytes it must send, and the entries left afterwards.
struct WalkCase {
    const char* name;
    std::vector<int> selected;
    QByteArray wire;
    QStringList left;
};

// Test lists and failure reports name a case by its name, not its bytes.
void PrintTo(const WalkCase& c, std::ostream* os) { *os << c.name; }

class SelectionWalk : public Cleaning, public ::testing::WithParamInterface<WalkCase> {};

// Ids run from 1 whatever the rows: selecting {1, 3} sends bl-b@x as id 1 and bl-D@x as id 2,
// leaving a, C and e. Delete Selected asks no question, so "Done" is the only message.
TEST_P(SelectionWalk, RemovesTheSelectedEntriesInOrder)
{
    for (int row : GetParam().selected)
        Form().Control<ListBox>("lstBL")->SetSelected(row, true);
    Click(Form().Control<QPushButton>("cmdBLSel"));
    EXPECT_EQ(h.sock.wire, GetParam().wire);
    EXPECT_EQ(Entries(Form().Control<ListBox>("lstBL")), GetParam().left);
    const qsizetype removed = GetParam().selected.size();
    // The first number drops by the rows removed and the second stays at 6: removing all five
    // gives "Block List (0/6)".
    EXPECT_EQ(Form().Control<QGroupBox>("fraBL")->title(), QStringLiteral("Block List (%1/6)").arg(5 - removed));
    ASSERT_EQ(h.ui.messages.size(), 1u);
    EXPECT_EQ(h.ui.messages[0].text, QStringLiteral("The selected items have been deleted from the block list.\r\n\r\n"
                                                    "%1 users have been removed.").arg(removed));
    EXPECT_EQ(h.ui.messages[0].title, "Done");
    EXPECT_EQ(h.process.ends, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SelectionWalk,
    ::testing::Values(
        WalkCase{"SecondAndFourth", {1, 3}, "REM 1 BL bl-b@x\r\nREM 2 BL bl-D@x\r\n", {"bl-a@x", "bl-C@x", "bl-e@x"}},
        WalkCase{"FirstTwo", {0, 1}, "REM 1 BL bl-a@x\r\nREM 2 BL bl-b@x\r\n", {"bl-C@x", "bl-D@x", "bl-e@x"}},
        WalkCase{"Last", {4}, "REM 1 BL bl-e@x\r\n", {"bl-a@x", "bl-b@x", "bl-C@x", "bl-D@x"}},
        WalkCase{"All",
                 {0, 1, 2, 3, 4},
                 "REM 1 BL bl-a@x\r\nREM 2 BL bl-b@x\r\nREM 3 BL bl-C@x\r\nREM 4 BL bl-D@x\r\nREM 5 BL bl-e@x\r\n",
                 {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Row 2 of the contact box is fl-C@x; removing it gives "Done" then kChanges, then the restart.
TEST_F(Cleaning, DeleteSelectedFromTheContactListRestarts)
{
    Select(Form().Control<ListBox>("lstFL"), {2});
    Click(Form().Control<QPushButton>("cmdFLSel"));
    EXPECT_EQ(h.sock.wire, "REM 1 FL fl-C@x\r\n");
    ASSERT_EQ(h.ui.messages.size(), 2u);
    EXPECT_EQ(h.ui.messages[0].text,
              "The selected items have been deleted from the contact list.\r\n\r\n1 users have been removed.");
    EXPECT_EQ(h.ui.messages[1].text, kChanges);
    EXPECT_EQ(h.process.ends, 1);
}

// The first removal that cannot go out ends the session: one Connection
// Closed message, no "Done" that counts removals never confirmed, the box and
// the caption as they were, then the restart. What went out before the loss
// went out in order. A removal cannot go out on a connection that is down,
// nor when the connection does not take its line.
struct DeadCase {
    const char* name;
    bool selection;  // Delete Selected of A, C and E; else Clean
    // How many removals are written before the failure; 0 without writeFails means the connection
    // is down before the first send.
    int sendsBeforeLoss;
    QByteArray wire;
    // Always 5 here: even removals that went out are not taken from the box once the session is
    // lost.
    int entriesLeft;
    bool writeFails = false;  // the connection stays up, and the write after sendsBeforeLoss fails
};

void PrintTo(const DeadCase& c, std::ostream* os) { *os << c.name; }

class DeadConnection : public Cleaning, public ::testing::WithParamInterface<DeadCase> {};

// The caption is read first so the test can show that it is unchanged after the loss, even when
// removals were already written.
TEST_P(DeadConnection, StopsTheWalkAtTheFirstRemovalThatCannotGoOut)
{
    const QString caption = Form().Control<QGroupBox>("fraAL")->title();
    // Three ways to fail: a write that fails while the connection stays up, a connection already
    // down, or a connection that drops after sendsBeforeLoss sends.
    if (GetParam().writeFails)
        h.sock.writesBeforeFailure = GetParam().sendsBeforeLoss;
    else if (GetParam().sendsBeforeLoss == 0)
        h.sock.connected = false;
    else
        h.sock.sendsBeforeLoss = GetParam().sendsBeforeLoss;
    if (GetParam().selection) {
        Select(Form().Control<ListBox>("lstAL"), {0, 2, 4});
        Click(Form().Control<QPushButton>("cmdALSel"));
    } else {
        Click(Form().Control<QPushButton>("cmdAL"));
    }
    // Only Clean asks first, so a selection run shows just the ending's message.
    const QStringList titles = GetParam().selection ? QStringList{"Connection Closed."}
                                                    : QStringList{"Clean List?", "Connection Closed."};
    EXPECT_EQ(h.ui.Titles(), titles);
    EXPECT_EQ(h.sock.wire, GetParam().wire);
    EXPECT_EQ(Form().Control<ListBox>("lstAL")->count(), GetParam().entriesLeft);
    EXPECT_EQ(Form().Control<QGroupBox>("fraAL")->title(), caption);
    EXPECT_EQ(h.process.ends, 1);
    // After the loss nothing is written on the dead connection.
    EXPECT_EQ(h.sock.sendsWhileDisconnected, 0);
}

// "AtTheThird" sets 2 earlier sends, so removals 1 and 2 are on the wire and the third never goes
// out.
INSTANTIATE_TEST_SUITE_P(
    Cases, DeadConnection,
    ::testing::Values(DeadCase{"CleanAtTheFirst", false, 0, "", 5},
                      DeadCase{"CleanAtTheThird", false, 2, "REM 1 AL al-a@x\r\nREM 2 AL al-b@x\r\n", 5},
                      DeadCase{"SelectionAtTheFirst", true, 0, "", 5},
                      DeadCase{"SelectionAtTheSecond", true, 1, "REM 1 AL al-a@x\r\n", 5},
                      DeadCase{"CleanWriteFailsAtTheThird", false, 2, "REM 1 AL al-a@x\r\nREM 2 AL al-b@x\r\n", 5, true},
                      DeadCase{"SelectionWriteFailsAtTheFirst", true, 0, "", 5, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Switching lists with the radio buttons keeps each box's entries and selected rows; only the
// chosen list's frame is shown.
TEST_F(Cleaning, ListsKeepTheirEntriesAndSelectionWhenSwitching)
{
    Select(Form().Control<ListBox>("lstAL"), {1, 2});
    Form().Control<QRadioButton>("optAL")->click();
    Form().Control<QRadioButton>("optBL")->click();
    Form().Control<QRadioButton>("optAL")->click();
    EXPECT_EQ(Form().Control<ListBox>("lstAL")->count(), 5);
    EXPECT_EQ(Form().Control<ListBox>("lstAL")->SelectedRows(), (std::vector<int>{1, 2}));
    EXPECT_FALSE(Form().Control<QGroupBox>("fraAL")->isHidden());
    EXPECT_TRUE(Form().Control<QGroupBox>("fraBL")->isHidden());
    EXPECT_TRUE(Form().Control<QGroupBox>("fraFL")->isHidden());
}

}  // namespace
