// SPDX-FileCopyrightText: 2026 Brisvane developers
// SPDX-License-Identifier: MIT

#include "ListsFixture.h"
#include "lists/frmProg.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>

namespace {

using platform::MsgAnswer;
using platform::MsgButtons;
using platform::MsgIcon;

// 13 contact-list entries, 5 of them stale; allow and block lists with every case.
const std::vector<Contact> kAccount = {
    {"Mutual@x.org", 1 | 8},       {"mutual2@x.org", 9},     {"mutual3@x.org", 9},     {"mutual4@x.org", 9},
    {"mutual5@x.org", 9},          {"mutual6@x.org", 9},     {"fake3@x.org", 1},       {"Fake1@x.org", 1},
    {"fake2@x.org", 1 | 2},        {"ne@x.org", 1},          {"Zeta@x.org", 1},        {"CaseFolded@X.org", 1},
    {"casefolded@x.org", 8},       {"one@x.org", 8 | 2},     {"alsowithfl@x.org", 1 | 8 | 2},
    {"allowonly@x.org", 2},        {"both@x.org", 2 | 4},    {"blockonly@x.org", 4},   {"blockrl@x.org", 4 | 8},
    {"xone@x.org", 2},
};

using Analysis = ListsFixture;

TEST_F(Analysis, FillsTheBoxesWithTheStaleEntriesInOrder)
{
    Analyse(kAccount);
    // "ne@x.org" is only a part of a reverse-list address ("one@x.org"): still stale.
    EXPECT_EQ(Entries(Form().lstFL),
              (QStringList{"Fake1@x.org", "fake2@x.org", "fake3@x.org", "ne@x.org", "Zeta@x.org"}));
    EXPECT_EQ(Entries(Form().lstAL), (QStringList{"allowonly@x.org", "both@x.org", "xone@x.org"}));
    EXPECT_EQ(Entries(Form().lstBL), (QStringList{"blockonly@x.org", "both@x.org"}));
    EXPECT_EQ(Form().fraFL->title(), "Contact List (5/13)");
    EXPECT_EQ(Form().fraAL->title(), "Allow List (3/6)");
    EXPECT_EQ(Form().fraBL->title(), "Block List (2/3)");
    EXPECT_EQ(Status(), " Login completed! Sorting Lists...");
    // One yield per examined entry, and one after the boxes are filled.
    EXPECT_EQ(h.ui.yields, 13 + 6 + 3 + 1);
    EXPECT_TRUE(h.ui.messages.empty());
}

TEST_F(Analysis, EndsWithTheListPanelShown)
{
    Analyse(kAccount);
    EXPECT_TRUE(Form().isEnabled());
    EXPECT_TRUE(Form().fraLogin->isHidden());
    EXPECT_FALSE(Form().picAll->isHidden());
    EXPECT_FALSE(Form().fraFL->isHidden());
    EXPECT_TRUE(Form().fraAL->isHidden());
    EXPECT_TRUE(Form().fraBL->isHidden());
    EXPECT_EQ(Form().findChildren<frmProg*>().size(), 0);
}

TEST_F(Analysis, EmptyListsShowZeroOfZero)
{
    Analyse({{"rl@x.org", 8}, {"friend@x.org", 9}});
    EXPECT_EQ(Form().fraFL->title(), "Contact List (0/1)");
    EXPECT_EQ(Form().fraAL->title(), "Allow List (0/0)");
    EXPECT_EQ(Form().fraBL->title(), "Block List (0/0)");
}

TEST_F(Analysis, NothingToExamineStillShowsThePanel)
{
    Analyse({{"rl@x.org", 8}});
    EXPECT_EQ(Form().fraFL->title(), "Contact List (0/0)");
    EXPECT_EQ(Form().fraAL->title(), "Allow List (0/0)");
    EXPECT_EQ(Form().fraBL->title(), "Block List (0/0)");
    EXPECT_FALSE(Form().picAll->isHidden());
}

TEST_F(Analysis, RunsOnlyOnceAProcess)
{
    Analyse(kAccount);
    h.sock.Arrive("CHG 9 HDN 0\r\n");
    EXPECT_EQ(Form().lstFL->count(), 5);
}

TEST(ProgressStep, RoundsHalfToEven)
{
    const std::pair<qint64, int32_t> cases[] = {{1, 4435}, {2, 2218}, {3, 1478}, {4, 1109}, {10, 444},
                                                {1774, 2}, {8870, 0}, {10000, 0}, {0, 0}};
    for (const auto& [total, step] : cases)
        EXPECT_EQ(mdlContact::ProgressStep(4635, total), step) << total;
}

TEST_F(Analysis, TheBarGrowsOneStepPerEntry)
{
    ASSERT_EQ(Form().logicalDpiX(), 96) << "the expected pixels are written for 96 dpi";
    std::vector<int> widths;
    h.ui.onYield = [&](int) {
        for (frmProg* p : Form().findChildren<frmProg*>())
            widths.push_back(p->lblProg->width());
    };
    Analyse({{"a@x", 1}, {"b@x", 2}, {"c@x", 4}});
    // The bar is drawn 15 twips wide and grows 1478 twips an entry; at 96 dpi
    // (15 twips a pixel, rounded to the nearest) 1493, 2971 and 4449 twips are
    // 99.53, 198.07 and 296.6 pixels.
    // The last yield comes after the boxes are filled, the bar full.
    EXPECT_EQ(widths, (std::vector<int>{100, 198, 297, 297}));
}

TEST_F(Analysis, DisablesTheMainWindowAndShowsTheDialogMeanwhile)
{
    bool checked = false;
    h.ui.onYield = [&](int n) {
        if (n != 1)
            return;
        checked = true;
        EXPECT_FALSE(Form().isEnabled());
        const auto dialogs = Form().findChildren<frmProg*>();
        ASSERT_EQ(dialogs.size(), 1);
        EXPECT_TRUE(dialogs[0]->isVisible());
        EXPECT_EQ(dialogs[0]->windowTitle(), "Kelmar's Brisvane");
        EXPECT_TRUE(Form().fraLogin->isVisible());
        EXPECT_FALSE(Form().picAll->isVisible());
    };
    Form().show();
    Analyse(kAccount);
    EXPECT_TRUE(checked);
}

void PressCancel(ListsFixture& f, int atYield)
{
    f.h.ui.onYield = [&f, atYield](int n) {
        if (n == atYield)
            f.Form().findChildren<frmProg*>().at(0)->cmdCancel->click();
    };
}

TEST_F(Analysis, CancelAnsweredNoChangesNothing)
{
    PressCancel(*this, 4);
    h.ui.answers = {MsgAnswer::No};
    Analyse(kAccount);
    ASSERT_EQ(h.ui.messages.size(), 1u);
    EXPECT_EQ(h.ui.messages[0].text, "Are you sure you want to cancel the process?");
    EXPECT_EQ(h.ui.messages[0].icon, MsgIcon::Question);
    EXPECT_EQ(h.ui.messages[0].buttons, MsgButtons::YesNo);
    EXPECT_EQ(h.ui.messages[0].title, "");
    EXPECT_EQ(h.process.ends, 0);
    EXPECT_EQ(Form().lstFL->count(), 5);
    EXPECT_EQ(Form().fraFL->title(), "Contact List (5/13)");
    EXPECT_EQ(h.ui.yields, 22 + 1);
}

TEST_F(Analysis, CancelAnsweredYesRestarts)
{
    PressCancel(*this, 4);
    h.ui.answers = {MsgAnswer::Yes};
    Analyse(kAccount);
    EXPECT_EQ(h.process.ends, 1);
    EXPECT_EQ(h.ui.yields, 4);
    EXPECT_TRUE(Form().picAll->isHidden());
}

TEST_F(Analysis, EscapeInTheDialogAsksToo)
{
    h.ui.answers = {MsgAnswer::No};
    h.ui.onYield = [this](int n) {
        if (n == 2)
            QTest::keyClick(Form().findChildren<frmProg*>().at(0), Qt::Key_Escape);
    };
    Analyse(kAccount);
    ASSERT_EQ(h.ui.messages.size(), 1u);
    EXPECT_EQ(h.ui.messages[0].text, "Are you sure you want to cancel the process?");
}

TEST_F(Analysis, ChallengeDuringTheAnalysisIsAnsweredAtOnce)
{
    h.ui.onYield = [this](int n) {
        if (n == 5)
            h.sock.Arrive("CHL 0 15570131571988941333\r\n");
        if (n == 6) {
            EXPECT_EQ(h.sock.wire, "QRY 1 msmsgs@msnmsgr.com 32\r\n8f2f5a91b72102cd28355e9fc9000d6e");
        }
    };
    Analyse(kAccount);
    EXPECT_EQ(h.sock.wire, "QRY 1 msmsgs@msnmsgr.com 32\r\n8f2f5a91b72102cd28355e9fc9000d6e");
}

TEST(AddressOrder, IgnoresCaseAndBreaksTiesByTheExactText)
{
    QListWidget box;
    box.setSortingEnabled(true);
    for (const char* a : {"b@x", "B@x", "a@x", "C@x", "A@x", "_@x", "ä@x"})
        box.addItem(new AddressItem(QByteArray(a)));
    EXPECT_EQ(ListsFixture::Entries(&box),
              (QStringList{"_@x", "A@x", "a@x", "B@x", "b@x", "C@x", QString::fromUtf8("ä@x")}));
}

}  // namespace

namespace {

// A long list goes into its box in slices with a yield between them; a close
// request handled in such a yield is refused, and the panel follows.
TEST_F(Analysis, LongListsFillTheirBoxInSlicesAndTheWindowStaysOpen)
{
    constexpr int kEntries = 5000;
    std::vector<Contact> account;
    for (int i = 0; i < kEntries; ++i)
        account.push_back({"c" + QByteArray::number(10000 + i) + "@x", 1});
    int closeTries = 0;
    h.ui.onYield = [&](int n) {
        if (n > kEntries) {
            ++closeTries;
            Form().close();
        }
    };
    Form().show();
    Analyse(account);
    // One yield per entry, one after each full slice of 2048, one at the end.
    EXPECT_EQ(h.ui.yields, kEntries + 2 + 1);
    EXPECT_EQ(closeTries, 3);
    EXPECT_TRUE(Form().isVisible());
    EXPECT_FALSE(Form().picAll->isHidden());
    EXPECT_EQ(Form().lstFL->count(), kEntries);
}

}  // namespace
