// SPDX-FileCopyrightText: 2026 Brisvane developers
// SPDX-License-Identifier: MIT

// Against the local service: removals count when the server has made them,
// the window answers while Passport is slow, and announcements the program
// will not take are told.
#include "Live.h"
#include "lists/frmProg.h"

#include <QTimer>

namespace {

using platform::MsgAnswer;

const QStringList kStaleAL = {"judy.k@example.com", "peggy@example.net", "rupert@example.org", "trent@example.com"};

TEST(LiveRemovals, ARefusedRemovalStaysAndIsCounted)
{
    Live live({QStringLiteral("--rem-refuse"), QStringLiteral("trent@example.com")});
    ASSERT_TRUE(live.StartAndLogIn(kDemo, kDemoPassword));
    ASSERT_TRUE(live.WaitForLists());
    ASSERT_EQ(Live::Entries(live.Form().Control<ListBox>("lstAL")), kStaleAL);
    const QString caption = live.Form().Control<QGroupBox>("fraAL")->title();
    ASSERT_TRUE(caption.startsWith("Allow List (4/"));
    live.ui.answers = {MsgAnswer::Yes};
    live.Form().Control<QPushButton>("cmdAL")->click();
    ASSERT_TRUE(live.WaitForAnswers());
    ASSERT_EQ(live.ui.Titles(), (QStringList{"Clean List?", "Done"}));
    EXPECT_EQ(live.ui.messages[1].text, "The allow list has been cleaned.\r\n\r\n3 users have been removed.\r\n"
                                        "1 could not be removed: the server refused them.");
    EXPECT_EQ(Live::Entries(live.Form().Control<ListBox>("lstAL")), QStringList{"trent@example.com"});
    EXPECT_EQ(live.Form().Control<QGroupBox>("fraAL")->title(), QString(caption).replace("(4/", "(1/"));
    EXPECT_TRUE(live.service.Received("rem.log").contains("trent@example.com"));
}

// Answers that take a while: the window waits, disabled, the progress dialog
// says how far the server has come, and "Done" follows the last answer.
TEST(LiveRemovals, LateAnswersAreWaitedFor)
{
    Live live({QStringLiteral("--rem-delay"), QStringLiteral("1200")});
    ASSERT_TRUE(live.StartAndLogIn(kDemo, kDemoPassword));
    ASSERT_TRUE(live.WaitForLists());
    QStringList seen;
    bool disabled = false;
    QTimer probe;
    probe.callOnTimeout([&] {
        disabled = disabled || !live.Form().isEnabled();
        if (auto* progress = live.Form().findChild<frmProg*>(); progress && !progress->isHidden())
            if (seen.isEmpty() || seen.back() != progress->Label1->text())
                seen.append(progress->Label1->text());
    });
    probe.start(20);
    live.ui.answers = {MsgAnswer::Yes};
    live.Form().Control<QPushButton>("cmdAL")->click();
    ASSERT_TRUE(live.WaitForAnswers());
    probe.stop();
    EXPECT_TRUE(disabled);
    ASSERT_FALSE(seen.isEmpty());
    EXPECT_TRUE(seen.front().endsWith("of 4 removals confirmed...")) << seen.front().toStdString();
    EXPECT_EQ(live.ui.messages.back().text, "The allow list has been cleaned.\r\n\r\n4 users have been removed.");
    EXPECT_EQ(live.Form().Control<ListBox>("lstAL")->count(), 0);
    EXPECT_TRUE(live.Form().isEnabled());
}

// Answers owed and not coming: the session ends after the server wait; no
// "Done" claims the removals.
TEST(LiveRemovals, AnswersThatNeverComeEndInATimeOut)
{
    Live live({QStringLiteral("--rem-silent")}, 2);
    ASSERT_TRUE(live.StartAndLogIn(kDemo, kDemoPassword));
    ASSERT_TRUE(live.WaitForLists());
    for (int row : {0, 1})
        live.Form().Control<ListBox>("lstBL")->SetSelected(row, true);
    live.Form().Control<QPushButton>("cmdBLSel")->click();
    ASSERT_TRUE(live.WaitForRestart());
    EXPECT_EQ(live.ui.Titles(), QStringList{"Connection Timed Out"});
    EXPECT_EQ(live.ui.messages[0].text, "The server has not answered for 2 seconds.\r\nThe session has been closed.");
}

// A Passport answer held for longer than the server wait: the window keeps
// answering meanwhile, and the fetch ends as unreachable after the wait.
TEST(LivePassport, SlowerThanTheWaitIsUnreachableAndTheWindowAnswers)
{
    Live live({QStringLiteral("--passport-hold"), QStringLiteral("8000")}, 2);
    ASSERT_TRUE(live.Start());
    int ticks = 0;
    QTimer probe;
    probe.callOnTimeout([&] {
        if (live.Form().Control<QLabel>("lblProgress")->text() == " SSL Authentication Started")
            ++ticks;
    });
    probe.start(100);
    QElapsedTimer clock;
    clock.start();
    live.LogIn(kDemo, kDemoPassword);
    ASSERT_TRUE(live.WaitForRestart());
    probe.stop();
    EXPECT_LT(clock.elapsed(), 6000);
    // The window's event loop ran all through the fetch.
    EXPECT_GE(ticks, 10);
    ASSERT_EQ(live.ui.messages.size(), 1u);
    EXPECT_EQ(live.ui.messages[0].title, "Passport Unreachable");
    EXPECT_FALSE(live.service.Received("ns-1.bin").contains("TWN S "));
}

// A second challenge while the first is being answered is ignored: one
// login request, one ticket sent, and the sign-in goes on.
TEST(LivePassport, ASecondChallengeDuringTheFetchIsIgnored)
{
    Live live({QStringLiteral("--twn-twice"), QStringLiteral("at-login"), QStringLiteral("--passport-hold"),
               QStringLiteral("300")});
    ASSERT_TRUE(live.StartAndLogIn(kDemo, kDemoPassword));
    ASSERT_TRUE(live.WaitForLists());
    EXPECT_TRUE(live.ui.messages.empty());
    EXPECT_EQ(live.service.Received("ns-1.bin").count("TWN S "), 1);
    EXPECT_EQ(live.service.Received("https.log").count("Authorization: Passport1.4"), 1);
}

struct CountCase {
    const char* name;
    QString count;
    QString title;
};

void PrintTo(const CountCase& c, std::ostream* os) { *os << c.name; }

class LiveCounts : public ::testing::TestWithParam<CountCase> {};

// An announced count that is not a number, or too large, ends the session at
// once rather than in a wait the server never ends.
TEST_P(LiveCounts, AreToldAtOnce)
{
    Live live({QStringLiteral("--syn-count"), GetParam().count});
    ASSERT_TRUE(live.StartAndLogIn(kDemo, kDemoPassword));
    ASSERT_TRUE(live.WaitForRestart());
    ASSERT_EQ(live.ui.messages.size(), 1u);
    EXPECT_EQ(live.ui.messages[0].title, GetParam().title);
    EXPECT_TRUE(live.ui.messages[0].text.contains(GetParam().count)) << live.ui.messages[0].text.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Cases, LiveCounts,
                         ::testing::Values(CountCase{"Negative", QStringLiteral("-1"), QStringLiteral("Lists Unreadable")},
                                           CountCase{"Word", QStringLiteral("x"), QStringLiteral("Lists Unreadable")},
                                           CountCase{"PastInt32", QStringLiteral("2147483648"),
                                                     QStringLiteral("Lists Too Large")},
                                           CountCase{"OverTheLimit", QStringLiteral("1000001"),
                                                     QStringLiteral("Lists Too Large")}),
                         [](const auto& info) { return std::string(info.param.name); });

// An address longer than 320 bytes is a malformed record: counted, never shown.
TEST(LiveLongAddress, Over320BytesIsNeverShown)
{
    const QString longest = QString(316, QLatin1Char('l')) + QStringLiteral("@x.y");
    const QString tooLong = QString(317, QLatin1Char('t')) + QStringLiteral("@x.y");
    Live live({QStringLiteral("--extra-contact"), kDemo + QStringLiteral(":2:") + longest,
               QStringLiteral("--extra-contact"), kDemo + QStringLiteral(":2:") + tooLong});
    ASSERT_TRUE(live.StartAndLogIn(kDemo, kDemoPassword));
    ASSERT_TRUE(live.WaitForLists());
    const QStringList shown = Live::Entries(live.Form().Control<ListBox>("lstAL"));
    EXPECT_TRUE(shown.contains(longest));
    EXPECT_FALSE(shown.contains(tooLong));
    EXPECT_TRUE(live.Form().Control<QGroupBox>("fraAL")->title().startsWith("Allow List (5/")) << live.Form().Control<QGroupBox>("fraAL")->title().toStdString();
}

}  // namespace
