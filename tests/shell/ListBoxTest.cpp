// SPDX-FileCopyrightText: 2026 Brisvane developers
// SPDX-License-Identifier: MIT

// The list boxes: their order, how their models change, and their keys.
#include "lists/ListsFixture.h"
#include "shell/ListBox.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QSignalSpy>
#include <algorithm>
#include <numeric>
#include <ostream>
#include <string>
#include <utility>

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

// ---- One change a run of rows ----------------------------------------------------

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
    int changes;  // one a run of neighbouring rows removed; a whole list's Clean clears the box
};

void PrintTo(const ClickCase& c, std::ostream* os) { *os << c.name; }

class OneChangeARun : public StaleOnEveryList, public ::testing::WithParamInterface<ClickCase> {};

TEST_P(OneChangeARun, TakesTheRemovedEntriesOutARunAtATime)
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
    EXPECT_EQ(changes.total, GetParam().changes);
}

INSTANTIATE_TEST_SUITE_P(
    Clicks, OneChangeARun,
    ::testing::Values(ClickCase{"DeleteSelected", true, {}, {"bl-a@x", "bl-C@x", "bl-e@x"}, 2},
                      ClickCase{"Clean", false, {}, {}, 1},
                      ClickCase{"CleanWithRefusals", false, {"bl-b@x", "bl-e@x"}, {"bl-b@x", "bl-e@x"}, 2}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- The user's place -------------------------------------------------------------

// "e000000@x", "e000001@x", ...: the text says the row it had when filled.
QByteArray NumberedAddress(int filledRow) { return 'e' + QByteArray::number(filledRow).rightJustified(6, '0') + "@x"; }
QString Entry(int filledRow) { return QString::fromLatin1(NumberedAddress(filledRow)); }

std::vector<QByteArray> Numbered(int n)
{
    std::vector<QByteArray> entries;
    entries.reserve(size_t(n));
    for (int i = 0; i < n; ++i)
        entries.push_back(NumberedAddress(i));
    return entries;
}

// Fills a model with the first n numbered addresses, whose records live in
// one store for the whole test program.
void FillNumbered(AddressListModel& model, int n)
{
    static ContactStore store;
    while (store.Contacts.size() < size_t(n))
        store.Add(NumberedAddress(int(store.Contacts.size())), kAllow);
    std::vector<RecordNo> records(static_cast<size_t>(n));
    std::iota(records.begin(), records.end(), RecordNo(1));
    model.SetEntries(store, std::move(records));
}

// The entries a box holds, by the rows they had when it was filled.
std::vector<int> FilledRows(const ListBox& box)
{
    std::vector<int> rows;
    for (int row = 0; row < box.count(); ++row)
        rows.push_back(box.text(row).mid(1, 6).toInt());
    return rows;
}

// The box has laid out every row (a long list goes in slices from the event loop).
bool LaidOut(ListBox& box)
{
    return QTest::qWaitFor([&box] {
        return box.count() == 0 || box.visualRect(box.Model().index(box.count() - 1)).isValid();
    });
}

// What the box shows and where the user is, by the entries' texts.
struct Place {
    QString top;      // the entry at the top of the box
    QString current;  // the entry with the focus
    QStringList chosen;
};

Place PlaceOf(ListBox& box)
{
    Place place{box.indexAt(QPoint(0, 0)).data().toString(), box.currentIndex().data().toString(), {}};
    for (int row : box.SelectedRows())
        place.chosen.append(box.text(row));
    return place;
}

void ExpectPlace(ListBox& box, const Place& want)
{
    const Place got = PlaceOf(box);
    EXPECT_EQ(got.top, want.top);
    EXPECT_EQ(got.current, want.current);
    EXPECT_EQ(got.chosen, want.chosen);
}

// Every change a model announces, and a check at each removal that the model
// already reads as it must once the rows have gone (against a copy that
// follows the announcements): views read it between the removals.
struct Removals {
    Removals(AddressListModel& model, bool follow) : model(model)
    {
        if (follow) {
            for (int row = 0; row < model.Count(); ++row)
                shadow.append(QString::fromUtf8(model.Address(row)));
        }
        QObject::connect(&model, &QAbstractItemModel::rowsAboutToBeRemoved,
                         [this, follow](const QModelIndex&, int first, int last) {
                             ++announced;
                             if (follow && Read() != shadow)
                                 ++misread;
                             if (follow)
                                 shadow.remove(first, last - first + 1);
                         });
        QObject::connect(&model, &QAbstractItemModel::rowsRemoved,
                         [this, follow](const QModelIndex&, int first, int last) {
                             runs.emplace_back(first, last);
                             if (follow && Read() != shadow)
                                 ++misread;
                         });
    }
    QStringList Read() const
    {
        QStringList rows;
        for (int row = 0; row < model.rowCount(); ++row)
            rows.append(model.data(model.index(row), Qt::DisplayRole).toString());
        return rows;
    }

    AddressListModel& model;
    QStringList shadow;
    int announced = 0;
    int misread = 0;
    std::vector<std::pair<int, int>> runs;  // as announced, first and last row
    QSignalSpy resets{&model, &QAbstractItemModel::modelReset};
    QSignalSpy layouts{&model, &QAbstractItemModel::layoutChanged};
};

struct PlaceCase {
    const char* name;
    int entries;
    int top;       // scrolled so that this row is at the top
    int current;   // the row with the focus
    std::vector<int> chosen;
    std::vector<int> removed;
    // Afterwards, by the rows the entries had when filled:
    int wantTop;
    int wantCurrent;
    std::vector<int> wantChosen;
    std::vector<std::pair<int, int>> wantRuns;  // the removals, as announced
};

void PrintTo(const PlaceCase& c, std::ostream* os) { *os << c.name; }

class KeepsThePlace : public ::testing::TestWithParam<PlaceCase> {
protected:
    KeepsThePlace()
    {
        box.resize(240, 200);
        FillNumbered(box.Model(), GetParam().entries);
        box.show();
    }
    ListBox box{nullptr};
};

TEST_P(KeepsThePlace, AfterRowsAreRemoved)
{
    const PlaceCase& c = GetParam();
    ASSERT_TRUE(LaidOut(box));
    box.selectionModel()->setCurrentIndex(box.Model().index(c.current), QItemSelectionModel::NoUpdate);
    for (int row : c.chosen)
        box.SetSelected(row, true);
    box.scrollTo(box.Model().index(c.top), QAbstractItemView::PositionAtTop);
    ASSERT_EQ(PlaceOf(box).top, Entry(c.top));
    Removals removals(box.Model(), c.entries <= 1000);
    QSignalSpy focusMoves(box.selectionModel(), &QItemSelectionModel::currentChanged);

    box.Model().RemoveRows(c.removed);
    ASSERT_TRUE(LaidOut(box));

    std::vector<int> left;
    for (int row = 0; row < c.entries; ++row) {
        if (!std::binary_search(c.removed.begin(), c.removed.end(), row))
            left.push_back(row);
    }
    EXPECT_EQ(FilledRows(box), left);
    EXPECT_EQ(removals.resets.count(), 0);
    EXPECT_EQ(removals.layouts.count(), 0);
    EXPECT_EQ(removals.runs, c.wantRuns);
    EXPECT_EQ(removals.announced, int(c.wantRuns.size()));
    EXPECT_EQ(removals.misread, 0);
    QStringList chosen;
    for (int row : c.wantChosen)
        chosen.append(Entry(row));
    ExpectPlace(box, {Entry(c.wantTop), Entry(c.wantCurrent), chosen});
    // The focus moved once if its entry went, else not at all.
    EXPECT_EQ(focusMoves.count(), c.current == c.wantCurrent ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KeepsThePlace,
    ::testing::Values(
        // Three chosen below the top, the focus on the last one clicked.
        PlaceCase{"ChosenInTheMiddle", 1000, 500, 507, {503, 504, 507}, {503, 504, 507},
                  500, 508, {}, {{507, 507}, {503, 504}}},
        // The server refused one: it stays, and stays chosen.
        PlaceCase{"OneRefused", 1000, 500, 507, {503, 504, 507}, {503, 507},
                  500, 508, {504}, {{507, 507}, {503, 503}}},
        PlaceCase{"FocusNotOnARemovedEntry", 1000, 500, 510, {503, 504, 507}, {503, 504, 507},
                  500, 510, {}, {{507, 507}, {503, 504}}},
        // Entries chosen above the top go: the entries shown stay shown.
        PlaceCase{"RemovedAboveTheTop", 1000, 500, 505, {10, 11, 12, 505}, {10, 11, 12, 505},
                  500, 506, {}, {{505, 505}, {10, 12}}},
        // The top entry goes: the one that moves up into its place is the top.
        PlaceCase{"TopEntryRemoved", 1000, 500, 501, {499, 500, 501}, {499, 500, 501},
                  502, 502, {}, {{499, 501}}},
        // The last entries go: the focus goes to the one before them.
        PlaceCase{"FocusOnTheLastEntry", 1000, 970, 999, {997, 998, 999}, {997, 998, 999},
                  970, 996, {}, {{997, 999}}},
        // Far beyond the first slice of a long list's layout.
        PlaceCase{"BeyondTheFirstLayoutSlice", 3 * ListBox::kLayoutBatch, 20000, 20004, {20003, 20004, 20010},
                  {20003, 20004, 20010}, 20000, 20005, {}, {{20010, 20010}, {20003, 20004}}}),
    [](const auto& info) { return std::string(info.param.name); });

// The model alone: which rows go, and how the views hear of it.
struct RowsCase {
    const char* name;
    std::vector<int> given;
    std::vector<int> left;                      // of 10 entries, by their first rows
    std::vector<std::pair<int, int>> runs;      // as announced
};

void PrintTo(const RowsCase& c, std::ostream* os) { *os << c.name; }

class RemoveRows : public ::testing::TestWithParam<RowsCase> {};

TEST_P(RemoveRows, AnnouncesEachRunBottomFirstAndReadsRightBetween)
{
    AddressListModel model;
    FillNumbered(model, 10);
    Removals removals(model, true);
    QSignalSpy before(&model, &AddressListModel::AboutToRemove);
    QSignalSpy after(&model, &AddressListModel::Removed);
    model.RemoveRows(GetParam().given);
    std::vector<int> left;
    for (int row = 0; row < model.Count(); ++row)
        left.push_back(QString::fromLatin1(model.Address(row)).mid(1, 6).toInt());
    EXPECT_EQ(left, GetParam().left);
    EXPECT_EQ(removals.runs, GetParam().runs);
    EXPECT_EQ(removals.misread, 0);
    EXPECT_EQ(removals.resets.count(), 0);
    const int told = GetParam().runs.empty() ? 0 : 1;
    EXPECT_EQ(before.count(), told);
    EXPECT_EQ(after.count(), told);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RemoveRows,
    ::testing::Values(RowsCase{"None", {}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, {}},
                      RowsCase{"Every", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, {}, {{0, 9}}},
                      RowsCase{"FirstAndLast", {0, 9}, {1, 2, 3, 4, 5, 6, 7, 8}, {{9, 9}, {0, 0}}},
                      RowsCase{"EveryOther", {1, 3, 5, 7, 9}, {0, 2, 4, 6, 8},
                               {{9, 9}, {7, 7}, {5, 5}, {3, 3}, {1, 1}}},
                      RowsCase{"Runs", {2, 3, 4, 6, 7}, {0, 1, 5, 8, 9}, {{6, 7}, {2, 4}}},
                      // Out of order, twice, or not in the list: put right first.
                      RowsCase{"OutOfOrder", {7, 3, -1, 3, 42, 4}, {0, 1, 2, 5, 6, 8, 9}, {{7, 7}, {3, 4}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Every entry of a list at the largest size chosen (Ctrl+A), every other one
// removed (the server refused the rest): one removal a run, and the selection
// and the focus change once or twice in all, not once a run. Done the other
// way, each run costs as much as the entries or the chosen ranges, and this
// test runs for hours.
TEST(KeepsThePlaceAtTheBound, EveryOtherEntryOfTheLargestList)
{
    constexpr int kEntries = 333333;
    ListBox box(nullptr);
    box.resize(240, 200);
    FillNumbered(box.Model(), kEntries);
    box.show();
    ASSERT_TRUE(LaidOut(box));
    box.selectAll();
    std::vector<int> removed;
    for (int row = 1; row < kEntries; row += 2)
        removed.push_back(row);
    box.scrollTo(box.Model().index(200000), QAbstractItemView::PositionAtTop);
    box.selectionModel()->setCurrentIndex(box.Model().index(200001), QItemSelectionModel::NoUpdate);
    Removals removals(box.Model(), false);
    QSignalSpy selectionChanges(box.selectionModel(), &QItemSelectionModel::selectionChanged);
    QSignalSpy focusMoves(box.selectionModel(), &QItemSelectionModel::currentChanged);

    box.Model().RemoveRows(removed);
    ASSERT_TRUE(LaidOut(box));

    ASSERT_EQ(box.count(), (kEntries + 1) / 2);
    for (int row : {0, 1, 99999, 100000, 100001, 166666})
        EXPECT_EQ(box.text(row), Entry(2 * row));
    EXPECT_EQ(removals.resets.count(), 0);
    EXPECT_EQ(removals.announced, kEntries / 2);
    ASSERT_EQ(removals.runs.size(), size_t(kEntries / 2));
    EXPECT_EQ(removals.runs.front(), std::make_pair(kEntries - 2, kEntries - 2));
    EXPECT_EQ(removals.runs.back(), std::make_pair(1, 1));
    EXPECT_LE(selectionChanges.count(), 2);
    EXPECT_EQ(focusMoves.count(), 1);
    EXPECT_EQ(PlaceOf(box).top, Entry(200000));
    EXPECT_EQ(PlaceOf(box).current, Entry(200002));
    // What stays is still chosen, as one range.
    EXPECT_EQ(box.SelectedCount(), box.count());
    EXPECT_EQ(box.selectionModel()->selection().size(), 1);
}

// The same through the window, as Delete Selected does it: a long allow list
// scrolled to its middle, three entries chosen there.
using PlaceInTheWindow = ListsFixture;

TEST_F(PlaceInTheWindow, DeleteSelectedKeepsTheTopEntryAndTheFocus)
{
    std::vector<Contact> account;
    for (const QByteArray& address : Numbered(400))
        account.push_back({address, 2});
    Analyse(account);
    Form().findChild<QRadioButton*>(QStringLiteral("optAL"))->click();
    ListBox* box = Form().findChild<ListBox*>(QStringLiteral("lstAL"));
    ASSERT_TRUE(box->isVisible());
    ASSERT_TRUE(LaidOut(*box));
    box->scrollTo(box->Model().index(200), QAbstractItemView::PositionAtTop);
    const int top = box->indexAt(QPoint(0, 0)).row();
    ASSERT_EQ(top, 200);
    const int below = box->indexAt(QPoint(0, box->viewport()->height() - 1)).row();
    ASSERT_GE(below, top + 4) << "the box shows too few rows for this test";
    // The first and the last clicked: the focus ends on the last.
    for (int row : {top + 1, top + 2, top + 4}) {
        box->SetSelected(row, true);
        box->selectionModel()->setCurrentIndex(box->Model().index(row), QItemSelectionModel::NoUpdate);
    }
    Removals removals(box->Model(), true);

    Click(Form().findChild<QPushButton*>(QStringLiteral("cmdALSel")));
    ASSERT_EQ(h.ui.Titles(), QStringList{"Done"});
    ASSERT_TRUE(LaidOut(*box));

    EXPECT_EQ(h.sock.wire.count("REM "), 3);
    EXPECT_EQ(box->count(), 397);
    EXPECT_EQ(removals.resets.count(), 0);
    EXPECT_EQ(removals.runs, (std::vector<std::pair<int, int>>{{top + 4, top + 4}, {top + 1, top + 2}}));
    EXPECT_EQ(removals.misread, 0);
    ExpectPlace(*box, {Entry(top), Entry(top + 5), {}});
}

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
