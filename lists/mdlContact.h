// SPDX-FileCopyrightText: 2026 Brisvane developers
// SPDX-License-Identifier: MIT

// The list download, the stale-entry analysis and the removal of an entry,
// on the contact store.
#pragma once

#include "lists/ContactStore.h"
#include "session/Wire.h"

#include <QByteArray>
#include <QString>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

struct Sent;
class mdlProtocol;

class mdlContact {
public:
    // The most records a download may announce; more would let a server fill
    // the memory with the records it promises.
    static constexpr int64_t kMaxRecords = 1000000;
    // The longest address taken; a longer one makes the record malformed.
    static constexpr qsizetype kMaxAddress = 320;

    struct Events {
        std::function<void(const QString& text)> status;
        // The presence change is confirmed: the lists are ready for the analysis.
        std::function<void()> listsReady;
    };

    // The stale entries of the contact, allow and block lists, each in the
    // boxes' order, as their records.
    using StaleLists = std::array<std::vector<RecordNo>, 3>;

    mdlContact(mdlProtocol& protocol, Events events);
    // For an owner that makes the handlers of its events after the module.
    void SetEvents(Events events) { events_ = std::move(events); }

    ContactStore& Store() { return store_; }
    const ContactStore& Store() const { return store_; }

    // The address of an LST line's fields when the record can be read: four
    // fields at least, and an address of 1 to kMaxAddress bytes with no
    // control byte, which could end a removal's command line early.
    static std::optional<QByteArrayView> RecordAddress(const Fields& fields);

    // Server lines.
    void OnSyn(const Fields& fields);
    void OnLst(const Fields& fields);
    void OnPresenceConfirmed();

    // The stale entries of the three lists of a complete store, sorted for
    // the boxes: each list and the reverse list sorted once in the boxes'
    // order, then one walk over each against the sorted reverse and contact
    // lists. Reads the store only, so it may run on a worker while the store
    // no longer changes. examined counts the entries whose verdict is in;
    // when stop is set the analysis gives up, with nothing.
    static std::optional<StaleLists> SortLists(const ContactStore& store, std::atomic<qint64>* examined,
                                               const std::atomic<bool>* stop);
    // The number of entries the analysis examines.
    qint64 AnalysisSize() const;

    // The percentage after record n of N, as the status line shows it.
    static int ReceivedPercent(int32_t n, int32_t total);

    // One REM naming the list and the address; what the send did, with the
    // transaction id the answer will name.
    Sent RemoveContact(const QByteArray& address, const QByteArray& listCode);

private:
    mdlProtocol& protocol_;
    Events events_;
    ContactStore store_;
    bool presenceSent_ = false;  // CHG HDN went out; its reply starts the analysis
    bool analysisStarted_ = false;
    int shownPercent_ = -1;  // the download's last percentage on the status line
};
