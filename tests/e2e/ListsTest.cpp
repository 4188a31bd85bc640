// SPDX-FileCopyrightText: 2026 Brisvane developers
// SPDX-License-Identifier: MIT

#include "Live.h"

#include "lists/frmProg.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <string>

namespace {

using platform::MsgAnswer;

// The demo account's stale entries, as its account file describes them.
const QStringList kStaleFL = {"dave@example.com", "EVE.STONE@EXAMPLE.COM", "frank.o@example.net",
                              "Nick.Old@Hotmail.com", "Sybil.Ward@example.com"};
const QStringList kStaleAL = {"judy.k@example.com", "peggy@example.net", "rupert@example.org", "trent@example.com"};
const QStringList kStaleBL = {"Mallory@Example.com", "peggy@example.net", "yolanda@EXAMPLE.NET"};

// Keeps Live behind a unique_ptr so that each test can build it with its own arguments, either
// through SignIn or directly, as the synthetic-account tests do.
struct LiveLists : ::testing::Test {
    // Signs in the demo account and waits until the list panel is up; ends counts restarts, so 0
    // means the session reached the lists without a restart.
    void SignIn(QStringList args = {})
    {
        live = std::make_unique<Live>(std::move(args));
        ASSERT_TRUE(live->StartAndLogIn(kDemo, kDemoPassword));
        ASSERT_TRUE(live->WaitForLists());
        ASSERT_EQ(live->process.ends, 0);
    }
    // The connection number picks the record, so Ns(2) reads "ns-2.bin"; the default reads the
    // first notification-server connection.
    QByteArray Ns(int connection = 1) { return live->service.Received(QStringLiteral("ns-%1.bin").arg(connection)); }
    std::unique_ptr<Live> live;
};

// Each frame title reads stale/total, so "Contact List (5/13)" means five of the thirteen
// contact-list entries are stale.
TEST_F(LiveLists, ShowsTheStaleEntriesWithCounts)
{
    SignIn();
    frmMain& f = live->Form();
    EXPECT_EQ(Live::Entries(f.Control<ListBox>("lstFL")), kStaleFL);
    EXPECT_EQ(Live::Entries(f.Control<ListBox>("lstAL")), kStaleAL);
    EXPECT_EQ(Live::Entries(f.Control<ListBox>("lstBL")), kStaleBL);
    EXPECT_EQ(f.Control<QGroupBox>("fraFL")->title(), "Contact List (5/13)");
    EXPECT_EQ(f.Control<QGroupBox>("fraAL")->title(), "Allow List (4/14)");
    EXPECT_EQ(f.Control<QGroupBox>("fraBL")->title(), "Block List (3/7)");
    EXPECT_EQ(f.Control<QLabel>("lblEmail")->text(), kDemo);
    EXPECT_TRUE(f.Control<QRadioButton>("optFL")->isChecked());
    EXPECT_TRUE(live->ui.messages.empty());
}

// Message 0 is the "Clean List?" question answered Yes; message 1 is the "Done" report counting
// the four removals.
TEST_F(LiveLists, CleanTheAllowList)
{
    SignIn();
    live->ui.answers = {MsgAnswer::Yes};
    live->Form().Control<QPushButton>("cmdAL")->click();
    ASSERT_TRUE(live->WaitForAnswers());
    // Waiting for the last removal, REM 8, makes sure all four have arrived before the endsWith
    // check; the ids run 5 to 8 because CHG took 4.
    ASSERT_TRUE(live->service.WaitForReceived("ns-1.bin", "REM 8 AL trent@example.com\r\n", 5000));
    EXPECT_TRUE(Ns().endsWith("CHG 4 HDN\r\nREM 5 AL judy.k@example.com\r\nREM 6 AL peggy@example.net\r\n"
                              "REM 7 AL rupert@example.org\r\nREM 8 AL trent@example.com\r\n"));
    EXPECT_EQ(live->Form().Control<ListBox>("lstAL")->count(), 0);
    EXPECT_EQ(live->Form().Control<QGroupBox>("fraAL")->title(), "Allow List (0/14)");
    ASSERT_EQ(live->ui.messages.size(), 2u);
    EXPECT_EQ(live->ui.messages[1].title, "Done");
    EXPECT_EQ(live->ui.messages[1].text, "The allow list has been cleaned.\r\n\r\n4 users have been removed.");
}

// Rows 0 and 2 of the block list are Mallory and yolanda, so they take ids 5 and 6, and only peggy
// stays, which gives "Block List (1/7)".
TEST_F(LiveLists, DeleteASelectionOfTheBlockList)
{
    SignIn();
    live->Form().Control<QRadioButton>("optBL")->click();
    live->Form().Control<ListBox>("lstBL")->SetSelected(0, true);
    live->Form().Control<ListBox>("lstBL")->SetSelected(2, true);
    live->Form().Control<QPushButton>("cmdBLSel")->click();
    ASSERT_TRUE(live->WaitForAnswers());
    ASSERT_TRUE(live->service.WaitForReceived("ns-1.bin", "REM 6 BL yolanda@EXAMPLE.NET\r\n", 5000));
    EXPECT_TRUE(Ns().endsWith("REM 5 BL Mallory@Example.com\r\nREM 6 BL yolanda@EXAMPLE.NET\r\n"));
    EXPECT_EQ(Live::Entries(live->Form().Control<ListBox>("lstBL")), QStringList{"peggy@example.net"});
    EXPECT_EQ(live->Form().Control<QGroupBox>("fraBL")->title(), "Block List (1/7)");
    EXPECT_EQ(live->process.ends, 0);
}

// Cleaning the contact list ends the process, whereas cleaning the allow or block list does not;
// the three messages are the question, "Done" and "Contact List Changes".
TEST_F(LiveLists, CleaningTheContactListRestartsIntoAFreshDownload)
{
    SignIn();
    live->ui.answers = {MsgAnswer::Yes};
    live->Form().Control<QPushButton>("cmdFL")->click();
    ASSERT_TRUE(live->WaitForRestart());
    EXPECT_EQ(live->process.ends, 1);
    ASSERT_EQ(live->ui.messages.size(), 3u);
    EXPECT_EQ(live->ui.messages[2].title, "Contact List Changes");
    ASSERT_TRUE(live->service.WaitForReceived("ns-1.bin", "REM 9 FL Sybil.Ward@example.com\r\n", 5000));
    // The saved address is what fills txtEmail and moves focus to the password box in the next
    // process.
    EXPECT_EQ(live->settings.values[fakes::Settings::Key()], kDemo);

    // The new process signs in again and downloads the changed lists.
    live->NewProcess();
    EXPECT_EQ(live->Form().Control<QLineEdit>("txtEmail")->text(), kDemo);
    EXPECT_EQ(live->Form().focusWidget(), live->Form().Control<QLineEdit>("txtPassword"));
    live->LogIn(kDemo, kDemoPassword);
    ASSERT_TRUE(live->WaitForLists());
    frmMain& f = live->Form();
    // The second download has 8 contacts, 13 less the five removed, and none of them are stale.
    EXPECT_EQ(f.Control<ListBox>("lstFL")->count(), 0);
    EXPECT_EQ(f.Control<QGroupBox>("fraFL")->title(), "Contact List (0/8)");
    // What was only on the contact list besides is stale on the other lists now.
    EXPECT_EQ(Live::Entries(f.Control<ListBox>("lstAL")), QStringList({"dave@example.com", "EVE.STONE@EXAMPLE.COM"}) + kStaleAL);
    EXPECT_EQ(f.Control<QGroupBox>("fraBL")->title(), "Block List (4/7)");
}

// A long analysis runs beside the connection: a challenge that comes while
// it runs is answered at once, and the panel shows afterwards.
TEST_F(LiveLists, ChallengeDuringTheAnalysisIsAnsweredAtOnce)
{
    // The 100000-entry synthetic account makes the analysis long enough for a challenge to arrive
    // while it still runs.
    live = std::make_unique<Live>(QStringList{"--synthetic", "big@synthetic.test:pw:100000", "--chl-at", "chg+30",
                                              "--chl-text", "15570131571988941333"});
    ASSERT_TRUE(live->Start());
    live->LogIn(QStringLiteral("big@synthetic.test"), QStringLiteral("pw"));
    // CHG took id 4: the answer takes 5.
    bool answeredDuringAnalysis = false;
    // The flag is set only when a transaction id above 5 is seen while a frmProg still exists, so
    // the challenge was answered during the analysis; the wait ends once the panel shows or the
    // process ends.
    ASSERT_TRUE(live->WaitUntil([&] {
        if (live->app->Protocol().TrID() > 5 && !live->Form().findChildren<frmProg*>().isEmpty())
            answeredDuringAnalysis = true;
        return !live->Form().Control<QWidget>("picAll")->isHidden() || live->process.ends > 0;
    }, 60000));
    EXPECT_TRUE(answeredDuringAnalysis);
    // Checks the start of the answer: id 5, a declared length of 32, then the 32 bytes.
    ASSERT_TRUE(live->service.WaitForReceived(
        "ns-1.bin", "QRY 5 msmsgs@msnmsgr.com 32\r\n8f2f5a91b72102cd28355e9fc9000d6e", 5000));
    EXPECT_EQ(live->Form().Control<ListBox>("lstBL")->count(), 100000);
    EXPECT_EQ(live->process.ends, 0);
}

// One answer a test: the service of the second would start while the
// first's threads run (see LocalService::Start).
class LiveCancelDuringTheAnalysis : public LiveLists, public ::testing::WithParamInterface<MsgAnswer> {};

// The answer in ui.answers is the one given to the cancel confirmation that the Cancel click
// raises.
TEST_P(LiveCancelDuringTheAnalysis, DoesWhatTheAnswerSays)
{
    const MsgAnswer answer = GetParam();
    live = std::make_unique<Live>(QStringList{"--synthetic", "big@synthetic.test:pw:100000"});
    ASSERT_TRUE(live->Start());
    live->ui.answers = {answer};
    live->LogIn(QStringLiteral("big@synthetic.test"), QStringLiteral("pw"));
    // The progress window only exists while the analysis runs, so clicking its Cancel button lands
    // during the analysis.
    ASSERT_TRUE(live->WaitUntil([&] { return !live->Form().findChildren<frmProg*>().isEmpty(); }, 60000));
    // The window takes no input meanwhile, closing included.
    EXPECT_FALSE(live->Form().isEnabled());
    live->Form().findChildren<frmProg*>()[0]->cmdCancel->click();
    ASSERT_TRUE(live->WaitUntil([&] { return !live->Form().Control<QWidget>("picAll")->isHidden() || live->process.ends > 0; }, 60000));
    ASSERT_EQ(live->ui.messages.size(), 1u);
    EXPECT_EQ(live->ui.messages[0].text, "Are you sure you want to cancel the process?");
    // Yes ends the process before the panel shows; No lets the analysis finish, so all 100000
    // entries appear and every block-list entry is stale.
    if (answer == MsgAnswer::Yes) {
        EXPECT_EQ(live->process.ends, 1);
        EXPECT_TRUE(live->Form().Control<QWidget>("picAll")->isHidden());
    } else {
        EXPECT_EQ(live->process.ends, 0);
        EXPECT_EQ(live->Form().Control<ListBox>("lstFL")->count(), 100000);
        EXPECT_EQ(live->Form().Control<QGroupBox>("fraBL")->title(), "Block List (100000/100000)");
    }
}

// Names the two instances "Yes" and "No" after the answer they give.
INSTANTIATE_TEST_SUITE_P(Answers, LiveCancelDuringTheAnalysis, ::testing::Values(MsgAnswer::No, MsgAnswer::Yes),
                         [](const auto& info) { return std::string(info.param == MsgAnswer::Yes ? "Yes" : "No"); });

// An account with no contacts is reported and then restarted, and no CHG is ever sent, so the
// presence change never goes out.
TEST_F(LiveLists, NoContactsIsReported)
{
    live = std::make_unique<Live>();
    ASSERT_TRUE(live->StartAndLogIn(QStringLiteral("nobody@brisvane.test"), QStringLiteral("nobody")));
    ASSERT_TRUE(live->WaitForRestart());
    ASSERT_EQ(live->ui.messages.size(), 1u);
    EXPECT_EQ(live->ui.messages[0].text, "You have no contacts! Your lists are as clean as they get :)");
    EXPECT_FALSE(live->service.Received("ns-1.bin").contains("CHG"));
}

}  // namespace
