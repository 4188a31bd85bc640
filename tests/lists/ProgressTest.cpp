// SPDX-FileCopyrightText: 2026 Brisvane developers
// SPDX-License-Identifier: MIT

// The analysis's progress as the window reads it: from another thread, again
// and again while the worker is past its first batch, and into the progress
// dialog's bar.
#include "lists/StaleAnalysis.h"
#include "lists/frmProg.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>

namespace {

// Entries on each list: several hundred thousand in all, so that the worker
// is at work for many reads.
constexpr int kPerList = 100000;

// Every entry stale: no address is on the reverse list, and the allow and
// block lists hold none of the contact list's.
std::unique_ptr<ContactStore> AllStale()
{
    auto store = std::make_unique<ContactStore>();
    const uint8_t bits[] = {kForward, kAllow, kBlock};
    for (ListId list : kCleanableLists)
        for (int i = 0; i < kPerList; ++i)
            store->Add(QByteArray(ListCode(list)) + '-' + QByteArray::number(i) + "@x.test", bits[int(list)]);
    store->Add("elsewhere@x.test", kReverse);
    return store;
}

// The share of the work the dialog announces to a screen reader.
int AnnouncedPercent(const frmProg& dialog)
{
    static const QRegularExpression percent(QStringLiteral("^Progress (\\d+)%$"));
    const QRegularExpressionMatch m = percent.match(dialog.lblProg->accessibleName());
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// The bar lies inside its track's frame.
bool InsideTrack(const frmProg& dialog)
{
    const QRect track = dialog.lblBack->contentsRect().translated(dialog.lblBack->pos());
    return track.contains(dialog.lblProg->geometry());
}

// Read from the window's thread while the worker runs, the count never passes
// the number of entries, never goes back, and ends there; the dialog shown
// from it keeps its bar inside the track and never announces more of the work
// than the count says is done, 100% only at the end.
TEST(ProgressReadWhileTheWorkerRuns, NeverRunsAheadOfTheWork)
{
    const std::unique_ptr<ContactStore> store = AllStale();
    const qint64 total = qint64(kPerList) * 3;

    std::optional<mdlContact::StaleLists> result;
    StaleAnalysis job(*store, [&](mdlContact::StaleLists stale) { result = std::move(stale); });
    frmProg dialog({}, nullptr);
    dialog.SetTotal(total);

    qint64 reads = 0, midway = 0, last = 0;
    const QDeadlineTimer deadline(60000);
    job.Start();
    while (!result && !deadline.hasExpired()) {
        const qint64 examined = job.Examined();
        ++reads;
        midway += examined > 0 && examined < total;
        ASSERT_LE(examined, total) << "the count passes the entries (read " << reads << ")";
        ASSERT_GE(examined, last) << "the count went back (read " << reads << ")";
        last = examined;

        dialog.SetExamined(examined);
        ASSERT_TRUE(InsideTrack(dialog)) << "the bar passes its track at " << examined << " of " << total;
        const int percent = AnnouncedPercent(dialog);
        ASSERT_GE(percent, 0) << dialog.lblProg->accessibleName().toStdString();
        ASSERT_LE(qint64(percent) * total, 100 * examined)
            << percent << "% announced with " << examined << " of " << total << " entries examined";
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(result.has_value()) << "no result within a minute";
    // Without reads past the first batch the checks above prove nothing.
    EXPECT_GT(midway, 0) << "no read while the worker was under way, of " << reads;
    RecordProperty("reads", int(reads));
    RecordProperty("readsMidway", int(midway));

    EXPECT_EQ(job.Examined(), total);
    // Lists longer than one sorted run: the runs are merged into the boxes' order.
    for (ListId list : kCleanableLists) {
        const std::vector<RecordNo>& stale = (*result)[size_t(list)];
        EXPECT_EQ(stale.size(), size_t(kPerList));
        EXPECT_TRUE(std::is_sorted(stale.begin(), stale.end(),
                                   [&store](RecordNo a, RecordNo b) { return store->Before(a, b); }))
            << ListCode(list);
    }
    dialog.SetExamined(job.Examined());
    EXPECT_EQ(AnnouncedPercent(dialog), 100);
    EXPECT_TRUE(InsideTrack(dialog));
}

}  // namespace
