// SPDX-FileCopyrightText: 2026 Brisvane developers
// SPDX-License-Identifier: MIT

#include "ListsFixture.h"
#include "lists/frmProg.h"

#include <QApplication>
#include <QCloseEvent>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <ostream>
#include <string>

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
const QStringList kStaleFL = {"Fake1@x.org", "fake2@x.org", "fake3@x.org", "ne@x.org", "Zeta@x.org"};

using Analysis = ListsFixture;

TEST_F(Analysis, FillsTheBoxesWithTheStaleEntriesInOrder)
{
    Analyse(kAccount);
    // "ne@x.org" is only a part of a reverse-list address ("one@x.org"): still stale.
    EXPECT_EQ(Entries(Form().Control<ListBox>("lstFL")), kStaleFL);
    EXPECT_EQ(Entries(Form().Control<ListBox>("lstAL")), (QStringList{"allowonly@x.org", "both@x.org", "xone@x.org"}));
    EXPECT_EQ(Entries(Form().Control<ListBox>("lstBL")), (QStringList{"blockonly@x.org", "both@x.org"}));
    EXPECT_EQ(Form().Control<QGroupBox>("fraFL")->title(), "Contact List (5/13)");
    EXPECT_EQ(Form().Control<QGroupBox>("fraAL")->title(), "Allow List (3/6)");
    EXPECT_EQ(Form().Control<QGroupBox>("fraBL")->title(), "Block List (2/3)");
    EXPECT_EQ(Status(), " Login completed! Sorting Lists...");
    EXPECT_TRUE(h.ui.messages.empty());
}

TEST_F(Analysis, EndsWithTheListPanelShown)
{
    Analyse(kAccount);
    EXPECT_TRUE(Form().isEnabled());
    EXPECT_TRUE(Form().Control<QGroupBox>("fraLogin")->isHidden());
    EXPECT_FALSE(Form().Control<QWidget>("picAll")->isHidden());
    EXPECT_FALSE(Form().Control<QGroupBox>("fraFL")->isHidden());
    EXPECT_TRUE(Form().Control<QGroupBox>("fraAL")->isHidden());
    EXPECT_TRUE(Form().Control<QGroupBox>("fraBL")->isHidden());
    EXPECT_EQ(Progress(), nullptr);
    // Nobody sees the password field any more: it holds the password no longer.
    EXPECT_TRUE(Form().Control<QLineEdit>("txtPassword")->text().isEmpty());
}

TEST_F(Analysis, EmptyListsShowZeroOfZero)
{
    Analyse({{"rl@x.org", 8}, {"friend@x.org", 9}});
    EXPECT_EQ(Form().Control<QGroupBox>("fraFL")->title(), "Contact List (0/1)");
    EXPECT_EQ(Form().Control<QGroupBox>("fraAL")->title(), "Allow List (0/0)");
    EXPECT_EQ(Form().Control<QGroupBox>("fraBL")->title(), "Block List (0/0)");
}

TEST_F(Analysis, NothingToExamineStillShowsThePanel)
{
    Analyse({{"rl@x.org", 8}});
    EXPECT_EQ(Form().Control<QGroupBox>("fraFL")->title(), "Contact List (0/0)");
    EXPECT_EQ(Form().Control<QGroupBox>("fraAL")->title(), "Allow List (0/0)");
    EXPECT_EQ(Form().Control<QGroupBox>("fraBL")->title(), "Block List (0/0)");
    EXPECT_FALSE(Form().Control<QWidget>("picAll")->isHidden());
}

TEST_F(Analysis, RunsOnlyOnceAProcess)
{
    Analyse(kAccount);
    // A second analysis would take the window's input and bring up the
    // progress dialog at once.
    h.sock.Receive("CHG 9 HDN 0\r\n");
    EXPECT_TRUE(Form().isEnabled());
    EXPECT_EQ(Progress(), nullptr);
    fakes::Settle();
    EXPECT_EQ(Entries(Form().Control<ListBox>("lstFL")), kStaleFL);
}

TEST(ProgressStep, RoundsHalfToEven)
{
    const std::pair<qint64, int32_t> cases[] = {{1, 4435}, {2, 2218}, {3, 1478}, {4, 1109}, {10, 444},
                                                {1774, 2}, {8870, 0}, {10000, 0}, {0, 0}};
    for (const auto& [total, step] : cases)
        EXPECT_EQ(frmProg::ProgressStep(4635, total), step) << total;
}

// The bar's width in pixels at 96 dpi (15 twips a pixel, rounded to the
// nearest) after so many of so many entries: drawn 15 twips wide, it grows a
// step per entry, or by the exact share of each entry where the step rounds
// to 0 (8870 entries or more), so that a long analysis still fills the track.
struct BarCase {
    qint64 total, examined;
    int pixels;
};

void PrintTo(const BarCase& c, std::ostream* os) { *os << c.examined << " of " << c.total; }

class ProgressBar : public ListsFixture, public ::testing::WithParamInterface<BarCase> {};

TEST_P(ProgressBar, FollowsTheExaminedEntries)
{
    ASSERT_EQ(Form().logicalDpiX(), 96) << "the expected pixels are written for 96 dpi";
    frmProg dialog({}, &Form());
    dialog.SetTotal(GetParam().total);
    dialog.SetExamined(GetParam().examined);
    EXPECT_EQ(dialog.lblProg->width(), GetParam().pixels);
}

INSTANTIATE_TEST_SUITE_P(
    Totals, ProgressBar,
    ::testing::Values(
        // 1493, 2971 and 4449 twips are 99.53, 198.07 and 296.6 pixels.
        BarCase{3, 1, 100}, BarCase{3, 2, 198}, BarCase{3, 3, 297},
        // A step of 1 twip: 16 and 8884 twips.
        BarCase{8869, 1, 1}, BarCase{8869, 8869, 592},
        // Shares of 0.4435 twips: 15.44 and 4450 twips.
        BarCase{10000, 1, 1}, BarCase{10000, 10000, 297}),
    [](const auto& info) {
        return "Entry" + std::to_string(info.param.examined) + "Of" + std::to_string(info.param.total);
    });

// While the worker runs the window takes no input, closing included, and the
// progress dialog is up; then the panel replaces the login panel.
TEST_F(Analysis, DisablesTheMainWindowAndShowsTheDialogMeanwhile)
{
    Form().show();
    StartAnalysis(kAccount);
    EXPECT_FALSE(Form().isEnabled());
    ASSERT_NE(Progress(), nullptr);
    EXPECT_TRUE(Progress()->isVisible());
    EXPECT_EQ(Progress()->windowTitle(), "Kelmar's Brisvane");
    EXPECT_EQ(Progress()->Label1->text(), "Loading your lists...");
    EXPECT_TRUE(Form().Control<QGroupBox>("fraLogin")->isVisible());
    EXPECT_FALSE(Form().Control<QWidget>("picAll")->isVisible());
    QCloseEvent close;
    QCoreApplication::sendEvent(&Form(), &close);
    EXPECT_FALSE(close.isAccepted());

    ASSERT_TRUE(WaitForPanel());
    EXPECT_TRUE(Form().isVisible());
    EXPECT_TRUE(Form().isEnabled());
    EXPECT_FALSE(Form().Control<QGroupBox>("fraLogin")->isVisible());
    EXPECT_TRUE(Form().Control<QWidget>("picAll")->isVisible());
    EXPECT_EQ(Progress(), nullptr);
    EXPECT_EQ(h.settings.writes, 0);
}

// The Cancel question is asked while the worker goes on. A result that comes
// while the question is up waits for the answer: No then shows the panel with
// the same results; Yes restarts, and neither that result nor one that comes
// after the answer shows anything.
struct CancelCase {
    const char* name;
    MsgAnswer answer;
    bool escape;          // Escape in the dialog instead of its Cancel
    bool resultMeanwhile;  // the worker's result comes while the question is up
};

void PrintTo(const CancelCase& c, std::ostream* os) { *os << c.name; }

class CancelDuringTheAnalysis : public ListsFixture, public ::testing::WithParamInterface<CancelCase> {
protected:
    // The event loop runs until the worker's result has come and waits for
    // the question's answer: the latch the result meanwhile is held at.
    void WaitForTheWorker() { ASSERT_TRUE(QTest::qWaitFor([&] { return h.app->Lists().OutcomeWaiting(); })); }
};

TEST_P(CancelDuringTheAnalysis, AsksAndDoesWhatTheAnswerSays)
{
    const CancelCase& c = GetParam();
    StartAnalysis(kAccount);
    bool panelDuringTheQuestion = false;
    bool barFull = false;
    h.ui.onMessage = [&](const platform::Message&) {
        if (!c.resultMeanwhile)
            return;
        WaitForTheWorker();
        panelDuringTheQuestion = Form().Control<QWidget>("picAll")->isVisibleTo(&Form());
        // Every entry examined: the dialog's next report fills its bar.
        barFull = QTest::qWaitFor([&] {
            return Progress() && Progress()->lblProg->accessibleName() == QStringLiteral("Progress 100%");
        });
    };
    h.ui.answers = {c.answer};
    if (c.escape)
        QTest::keyClick(Progress(), Qt::Key_Escape);
    else
        Progress()->cmdCancel->click();

    ASSERT_EQ(h.ui.messages.size(), 1u);
    EXPECT_EQ(h.ui.messages[0].text, "Are you sure you want to cancel the process?");
    EXPECT_EQ(h.ui.messages[0].icon, MsgIcon::Question);
    EXPECT_EQ(h.ui.messages[0].buttons, MsgButtons::YesNo);
    EXPECT_EQ(h.ui.messages[0].title, "");
    EXPECT_FALSE(panelDuringTheQuestion);
    EXPECT_EQ(barFull, c.resultMeanwhile);
    if (c.answer == MsgAnswer::Yes) {
        EXPECT_EQ(h.process.ends, 1);
        EXPECT_EQ(h.process.started, QStringList{"/opt/brisvane/bin/brisvane"});
        // The result still comes: nothing tells of it once the session is over.
        WaitForTheWorker();
        fakes::Settle();
        EXPECT_TRUE(Form().Control<QWidget>("picAll")->isHidden());
        EXPECT_EQ(Form().Control<ListBox>("lstFL")->count(), 0);
    } else {
        ASSERT_TRUE(WaitForPanel());
        EXPECT_EQ(h.process.ends, 0);
        EXPECT_TRUE(Form().isEnabled());
        EXPECT_EQ(Entries(Form().Control<ListBox>("lstFL")), kStaleFL);
        EXPECT_EQ(Form().Control<QGroupBox>("fraFL")->title(), "Contact List (5/13)");
        EXPECT_EQ(Form().Control<QGroupBox>("fraAL")->title(), "Allow List (3/6)");
        EXPECT_EQ(Progress(), nullptr);
        EXPECT_EQ(h.ui.messages.size(), 1u);
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, CancelDuringTheAnalysis,
                         ::testing::Values(CancelCase{"No", MsgAnswer::No, false, true},
                                           CancelCase{"EscapeThenNo", MsgAnswer::No, true, true},
                                           CancelCase{"YesAfterTheResult", MsgAnswer::Yes, false, true},
                                           CancelCase{"YesBeforeTheResult", MsgAnswer::Yes, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The session ends while the worker runs, its result comes after the
// ending: nothing shows it, neither the boxes nor a panel behind the
// ending's message.
struct EndingCase {
    const char* name;
    std::function<void(fakes::Socket&)> end;
    QString title;
};

void PrintTo(const EndingCase& c, std::ostream* os) { *os << c.name; }

class AnalysisAfterTheEnding : public ListsFixture, public ::testing::WithParamInterface<EndingCase> {};

TEST_P(AnalysisAfterTheEnding, ShowsNothing)
{
    StartAnalysis(kAccount);
    GetParam().end(h.sock);
    ASSERT_TRUE(QTest::qWaitFor([&] { return h.app->Lists().AnalysisResultIn(); }));
    fakes::Settle();
    EXPECT_EQ(h.ui.Titles(), QStringList{GetParam().title});
    EXPECT_EQ(h.process.ends, 1);
    EXPECT_TRUE(Form().Control<QWidget>("picAll")->isHidden());
    for (const char* box : {"lstFL", "lstAL", "lstBL"})
        EXPECT_EQ(Form().Control<ListBox>(box)->count(), 0) << box;
}

INSTANTIATE_TEST_SUITE_P(
    Endings, AnalysisAfterTheEnding,
    ::testing::Values(EndingCase{"ConnectionLost", [](fakes::Socket& sock) { sock.Drop(); }, "Connection Closed."},
                      EndingCase{"SignedOutElsewhere", [](fakes::Socket& sock) { sock.Receive("OUT OTH\r\n"); },
                                 "Signed Out"}),
    [](const auto& info) { return std::string(info.param.name); });

// The window's thread serves the connection while the worker runs: a
// challenge is answered on arrival, before the panel shows.
TEST_F(Analysis, ChallengeDuringTheAnalysisIsAnsweredAtOnce)
{
    StartAnalysis(kAccount);
    ASSERT_TRUE(Form().Control<QWidget>("picAll")->isHidden());
    h.sock.Receive("CHL 0 15570131571988941333\r\n");
    EXPECT_EQ(h.sock.wire, "QRY 1 msmsgs@msnmsgr.com 32\r\n8f2f5a91b72102cd28355e9fc9000d6e");
    EXPECT_TRUE(Form().Control<QWidget>("picAll")->isHidden());
    ASSERT_TRUE(WaitForPanel());
    EXPECT_EQ(Entries(Form().Control<ListBox>("lstFL")), kStaleFL);
    EXPECT_EQ(h.sock.wire, "QRY 1 msmsgs@msnmsgr.com 32\r\n8f2f5a91b72102cd28355e9fc9000d6e");
    EXPECT_TRUE(h.ui.messages.empty());
}

}  // namespace
