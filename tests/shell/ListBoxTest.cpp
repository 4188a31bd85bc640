// SPDX-FileCopyrightText: 2026 Brisvane developers
// SPDX-License-Identifier: MIT

// The list boxes: their order, how their models change, and their keys.
#include "lists/ListsFixture.h"
#include "shell/ListBox.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <ostream>
#include <string>

namespace {

using platform::MsgAnswer;

// ---- Order ----------------------------------------------------------------------

// The boxes' order is the same on every machine: letter case ignored, ties
// broken by the exact text.
struct OrderCase {
    const char* name;
    std::vector<QByteArray> arrival;
    QStringList shown;
};

void PrintTo(const OrderCase& c, std::ostream* os) { *os << c.name; }

// 2 x n addresses, "U00000@x" to "u<n-1>@x", in a scrambled order; and the
// same as the box shows them: each number once in capitals, then in small letters.
OrderCase Many(int n)
{
    OrderCase c{"ManyEntries", {}, {}};
    std::vector<QByteArray> ordered;
    for (int i = 0; i < n; ++i) {
        const QByteArray number = QByteArray::number(i).rightJustified(5, '0');
        for (const char* letter : {"U", "u"}) {
            ordered.push_back(letter + number + "@x");
            c.shown.append(QString::fromLatin1(ordered.back()));
        }
    }
    // 7919 is prime and does not divide the count: every entry comes once.
    for (size_t i = 0; i < ordered.size(); ++i)
        c.arrival.push_back(ordered[(i * 7919) % ordered.size()]);
    return c;
}

class BoxOrder : public ListsFixture, public ::testing::WithParamInterface<OrderCase> {};

TEST_P(BoxOrder, IgnoresCaseAndBreaksTiesByTheExactText)
{
    std::vector<Contact> account;
    for (const QByteArray& address : GetParam().arrival)
        account.push_back({address, 1});
    Analyse(account);
    EXPECT_EQ(Entries(Form().Control<ListBox>("lstFL")), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BoxOrder,
    ::testing::Values(OrderCase{"MixedCase",
                                {"b@x", "B@x", "a@x", "C@x", "A@x", "_@x", "\xc3\xa4@x", "\xc3\x84@x"},
                                {"_@x", "A@x", "a@x", "B@x", "b@x", "C@x", QString::fromUtf8("\xc3\x84@x"),
                                 QString::fromUtf8("\xc3\xa4@x")}},
                      Many(10000)),
    [](const auto& info) { return std::string(info.param.name); });

// ---- One change a click ----------------------------------------------------------

// Every change a model announces: a view redoes its layout for each, so a box
// that changed once per entry would cost more per entry the longer it is.
struct Changes {
    explicit Changes(AddressListModel& model)
    {
        const auto count = [this] { ++total; };
        QObject::connect(&model, &QAbstractItemModel::modelReset, count);
        QObject::connect(&model, &QAbstractItemModel::rowsRemoved, count);
        QObject::connect(&model, &QAbstractItemModel::rowsInserted, count);
        QObject::connect(&model, &QAbstractItemModel::rowsMoved, count);
        QObject::connect(&model, &QAbstractItemModel::layoutChanged, count);
        QObject::connect(&model, &QAbstractItemModel::dataChanged, count);
    }
    int total = 0;
};

using ModelChanges = ListsFixture;

TEST_F(ModelChanges, FillingIsOneChangeABox)
{
    std::vector<Contact> account;
    for (int i = 0; i < 3000; ++i) {
        for (const char* list : {"fl", "al", "bl"})
            account.push_back({list + QByteArray::number(i) + "@x", list[0] == 'f' ? 1 : list[0] == 'a' ? 2 : 4});
    }
    Changes fl(Form().Control<ListBox>("lstFL")->Model()), al(Form().Control<ListBox>("lstAL")->Model()), bl(Form().Control<ListBox>("lstBL")->Model());
    Analyse(account);
    for (ListId list : kCleanableLists)
        EXPECT_EQ(Form().Box(list)->count(), 3000);
    EXPECT_EQ(fl.total, 1);
    EXPECT_EQ(al.total, 1);
    EXPECT_EQ(bl.total, 1);
}

struct ClickCase {
    const char* name;
    bool selection;  // Delete Selected of rows 1 and 3; else Clean
    QByteArrayList refused;
    QStringList left;
};

void PrintTo(const ClickCase& c, std::ostream* os) { *os << c.name; }

class OneChangeAClick : public StaleOnEveryList, public ::testing::WithParamInterface<ClickCase> {};

TEST_P(OneChangeAClick, TakesTheRemovedEntriesOutAtOnce)
{
    Changes changes(Form().Control<ListBox>("lstBL")->Model());
    h.sock.refuse = GetParam().refused;
    if (GetParam().selection) {
        Select(Form().Control<ListBox>("lstBL"), {1, 3});
        Click(Form().Control<QPushButton>("cmdBLSel"));
    } else {
        h.ui.answers = {MsgAnswer::Yes};
        Click(Form().Control<QPushButton>("cmdBL"));
    }
    ASSERT_EQ(h.ui.messages.back().title, "Done");
    EXPECT_EQ(Entries(Form().Control<ListBox>("lstBL")), GetParam().left);
    EXPECT_EQ(changes.total, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Clicks, OneChangeAClick,
    ::testing::Values(ClickCase{"DeleteSelected", true, {}, {"bl-a@x", "bl-C@x", "bl-e@x"}},
                      ClickCase{"Clean", false, {}, {}},
                      ClickCase{"CleanWithRefusals", false, {"bl-b@x", "bl-e@x"}, {"bl-b@x", "bl-e@x"}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Keys ----------------------------------------------------------------------

// A key as the window system hands it to a box; a box that takes no input
// drops it. What the key sets going is left to the event loop.
void Press(ListBox* box, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QCoreApplication::sendEvent(box, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers);
    QCoreApplication::sendEvent(box, &release);
}

using BoxKeys = StaleOnEveryList;

// Ctrl+C copies the chosen addresses one per line in the box's order,
// whatever order they were chosen in.
TEST_F(BoxKeys, CtrlCCopiesTheChosenAddressesInTheBoxOrder)
{
    Form().Control<QRadioButton>("optAL")->click();
    for (int row : {3, 0, 2})
        Form().Control<ListBox>("lstAL")->SetSelected(row, true);
    Press(Form().Control<ListBox>("lstAL"), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "al-a@x\nal-C@x\nal-D@x\n");
    EXPECT_TRUE(h.sock.wire.isEmpty());
    EXPECT_TRUE(h.ui.messages.empty());
}

TEST_F(BoxKeys, CtrlAChoosesEveryEntry)
{
    Form().Control<QRadioButton>("optAL")->click();
    Form().Control<ListBox>("lstAL")->SetSelected(2, true);
    Press(Form().Control<ListBox>("lstAL"), Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(Form().Control<ListBox>("lstAL")->SelectedRows(), (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(Form().Control<ListBox>("lstBL")->SelectedCount(), 0);
}

// The Delete key does what the box's Delete Selected button does.
struct DeleteCase {
    const char* name;
    bool key;
    std::vector<int> selected;  // empty: every entry, by Ctrl+A or one by one
    QByteArray wire;
    QStringList left;
};

void PrintTo(const DeleteCase& c, std::ostream* os) { *os << c.name; }

class DeleteKey : public StaleOnEveryList, public ::testing::WithParamInterface<DeleteCase> {};

TEST_P(DeleteKey, DoesWhatDeleteSelectedDoes)
{
    const DeleteCase& c = GetParam();
    Form().Control<QRadioButton>("optAL")->click();
    if (c.selected.empty() && c.key) {
        Press(Form().Control<ListBox>("lstAL"), Qt::Key_A, Qt::ControlModifier);
    } else {
        for (int row : c.selected.empty() ? std::vector<int>{0, 1, 2, 3, 4} : c.selected)
            Form().Control<ListBox>("lstAL")->SetSelected(row, true);
    }
    if (c.key) {
        Press(Form().Control<ListBox>("lstAL"), Qt::Key_Delete);
        fakes::Settle();
    } else {
        Click(Form().Control<QPushButton>("cmdALSel"));
    }
    EXPECT_EQ(h.sock.wire, c.wire);
    const qsizetype removed = c.wire.count("REM ");
    EXPECT_EQ(h.ui.Titles(), QStringList{"Done"});
    EXPECT_EQ(h.ui.messages.back().text, QStringLiteral("The selected items have been deleted from the allow list."
                                                        "\r\n\r\n%1 users have been removed.").arg(removed));
    EXPECT_EQ(Entries(Form().Control<ListBox>("lstAL")), c.left);
    EXPECT_EQ(Form().Control<QGroupBox>("fraAL")->title(), QStringLiteral("Allow List (%1/6)").arg(5 - removed));
}

const QByteArray kAllFive =
    "REM 1 AL al-a@x\r\nREM 2 AL al-b@x\r\nREM 3 AL al-C@x\r\nREM 4 AL al-D@x\r\nREM 5 AL al-e@x\r\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, DeleteKey,
    ::testing::Values(
        DeleteCase{"ButtonTwo", false, {4, 1}, "REM 1 AL al-b@x\r\nREM 2 AL al-e@x\r\n", {"al-a@x", "al-C@x", "al-D@x"}},
        DeleteCase{"KeyTwo", true, {4, 1}, "REM 1 AL al-b@x\r\nREM 2 AL al-e@x\r\n", {"al-a@x", "al-C@x", "al-D@x"}},
        DeleteCase{"ButtonAll", false, {}, kAllFive, {}},
        DeleteCase{"KeyAllAfterCtrlA", true, {}, kAllFive, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// No key acts while the window takes no input, or before the list panel is
// shown: nothing is chosen, copied, sent or asked.
struct StillCase {
    const char* name;
    enum { BeforeThePanel, DuringTheAnalysis, WhileAnswersAreOwed } state;
};

void PrintTo(const StillCase& c, std::ostream* os) { *os << c.name; }

class KeysDoNothing : public ListsFixture, public ::testing::WithParamInterface<StillCase> {};

TEST_P(KeysDoNothing, WhileTheBoxesTakeNoInput)
{
    h.sock.answerRemovals = false;
    switch (GetParam().state) {
    case StillCase::BeforeThePanel:
        Download(FiveStaleOnEveryList());
        break;
    case StillCase::DuringTheAnalysis:
        StartAnalysis(FiveStaleOnEveryList());
        break;
    case StillCase::WhileAnswersAreOwed:
        Analyse(FiveStaleOnEveryList());
        Form().Control<QRadioButton>("optAL")->click();
        Form().Control<ListBox>("lstAL")->SetSelected(0, true);
        Press(Form().Control<ListBox>("lstAL"), Qt::Key_Delete);
        fakes::Settle();
        ASSERT_EQ(h.sock.wire, "REM 1 AL al-a@x\r\n");
        break;
    }
    const QByteArray wire = h.sock.wire;
    QGuiApplication::clipboard()->setText(QStringLiteral("untouched"));

    for (int row = 0; row < Form().Control<ListBox>("lstAL")->count(); ++row)
        Form().Control<ListBox>("lstAL")->SetSelected(row, row == 1);
    const std::vector<int> before = Form().Control<ListBox>("lstAL")->SelectedRows();
    Press(Form().Control<ListBox>("lstAL"), Qt::Key_A, Qt::ControlModifier);
    Press(Form().Control<ListBox>("lstAL"), Qt::Key_C, Qt::ControlModifier);
    Press(Form().Control<ListBox>("lstAL"), Qt::Key_Delete);
    // The keys came while the state lasted: no event has run since.
    EXPECT_EQ(Form().isEnabled(), GetParam().state == StillCase::BeforeThePanel);
    EXPECT_EQ(Form().Control<ListBox>("lstAL")->SelectedRows(), before);
    fakes::Settle();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "untouched");
    EXPECT_EQ(h.sock.wire, wire);
    EXPECT_TRUE(h.ui.messages.empty());
    if (GetParam().state == StillCase::WhileAnswersAreOwed) {
        // The keys added nothing to the removals under way.
        h.sock.AnswerRemovals();
        EXPECT_EQ(h.ui.messages.back().text,
                  "The selected items have been deleted from the allow list.\r\n\r\n1 users have been removed.");
        EXPECT_EQ(Entries(Form().Control<ListBox>("lstAL")), (QStringList{"al-b@x", "al-C@x", "al-D@x", "al-e@x"}));
    }
}

INSTANTIATE_TEST_SUITE_P(States, KeysDoNothing,
                         ::testing::Values(StillCase{"BeforeThePanel", StillCase::BeforeThePanel},
                                           StillCase{"DuringTheAnalysis", StillCase::DuringTheAnalysis},
                                           StillCase{"WhileAnswersAreOwed", StillCase::WhileAnswersAreOwed}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
