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
#include <optional>

namespace {

// Entries on each list: several hundred thousand in all, so that the worker
// is at work for many reads.
constexpr int kPerList = 100000;

// Every entry stale: no address is on the reverse list, and the allow and
// block lists hold none of the contact list's. The analysis then keeps every
// entry it has looked at, and a kept entry shares its bytes with the store's
// (implicit sharing): the entry itself tells whether the worker has been there.
ContactStore AllStale()
{
    ContactStore store;
    for (ListId list : kCleanableLists) {
        std::vector<QByteArray>& collection =
            list == ListId::FL ? store.colFL : list == ListId::AL ? store.colAL : store.colBL;
        collection.reserve(kPerList);
        for (int i = 0; i < kPerList; ++i)
            collection.push_back(QByteArray(ListCode(list)) + '-' + QByteArray::number(i) + "@x.test");
    }
    for (const QByteArray& address : store.colFL)
        store.FLAddresses.Add(address);
    store.RLAddresses.Add("elsewhere@x.test");
    return store;
}

// How many entries the worker has certainly looked at: it goes through each
// list from the front, so on each list the entries it has kept are a run at
// the front, whose end a bisection finds. The run only grows, so what this
// finds is at least what had been looked at when it was called.
qint64 LookedAt(const ContactStore& store)
{
    qint64 n = 0;
    for (ListId list : kCleanableLists) {
        const std::vector<QByteArray>& collection = store.Collection(list);
        n += std::partition_point(collection.begin(), collection.end(),
                                  [](const QByteArray& address) { return !address.isDetached(); }) -
             collection.begin();
    }
    return n;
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

// Read from the window's thread while the worker runs, the count never runs
// ahead of the entries looked at, never goes back, and ends at the number of
// entries; the dialog shown from it keeps its bar inside the track and never
// announces more of the work than is done, 100% only at the end.
TEST(ProgressReadWhileTheWorkerRuns, NeverRunsAheadOfTheWork)
{
    const ContactStore store = AllStale();
    const qint64 total = qint64(kPerList) * 3;
    for (ListId list : kCleanableLists)
        for (const QByteArray& address : store.Collection(list))
            ASSERT_TRUE(address.isDetached()) << "an entry shares its bytes before the analysis";

    std::optional<mdlContact::StaleLists> result;
    StaleAnalysis job(store, [&](mdlContact::StaleLists stale) { result = std::move(stale); });
    frmProg dialog({}, nullptr);
    dialog.SetTotal(total);

    qint64 reads = 0, midway = 0, last = 0;
    const QDeadlineTimer deadline(60000);
    job.Start();
    while (!result && !deadline.hasExpired()) {
        const qint64 examined = job.Examined();
        const qint64 lookedAt = LookedAt(store);
        ++reads;
        midway += examined > 0 && examined < total;
        ASSERT_LE(examined, lookedAt) << "the count runs ahead of the entries looked at (read " << reads << ")";
        ASSERT_GE(examined, last) << "the count went back (read " << reads << ")";
        last = examined;

        dialog.SetExamined(examined);
        ASSERT_TRUE(InsideTrack(dialog)) << "the bar passes its track at " << examined << " of " << total;
        const int percent = AnnouncedPercent(dialog);
        ASSERT_GE(percent, 0) << dialog.lblProg->accessibleName().toStdString();
        ASSERT_LE(qint64(percent) * total, 100 * lookedAt)
            << percent << "% announced with " << lookedAt << " of " << total << " entries looked at";
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(result.has_value()) << "no result within a minute";
    // Without reads past the first batch the checks above prove nothing.
    EXPECT_GT(midway, 0) << "no read while the worker was under way, of " << reads;
    RecordProperty("reads", int(reads));
    RecordProperty("readsMidway", int(midway));

    EXPECT_EQ(job.Examined(), total);
    EXPECT_EQ(LookedAt(store), total) << "the analysis no longer keeps the bytes of the entries it finds stale: "
                                         "this test needs another way to see how far it has come";
    for (ListId list : kCleanableLists)
        EXPECT_EQ((*result)[size_t(list)].size(), size_t(kPerList));
    dialog.SetExamined(job.Examined());
    EXPECT_EQ(AnnouncedPercent(dialog), 100);
    EXPECT_TRUE(InsideTrack(dialog));
}

}  // namespace
