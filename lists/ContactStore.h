// SPDX-FileCopyrightText: 2026 Brisvane developers
// SPDX-License-Identifier: MIT

// The contact store: every downloaded address filed into its lists, and the
// sets the analysis looks addresses up in.
#pragma once

#include "lists/clsContact.h"

#include <QByteArray>
#include <QSet>
#include <cstdint>
#include <deque>
#include <vector>

// The bits of a record's flag byte.
enum ListFlag : uint8_t { kForward = 1, kAllow = 2, kBlock = 4, kReverse = 8 };

// The three lists that can be cleaned.
enum class ListId { FL, AL, BL };
inline constexpr ListId kCleanableLists[] = {ListId::FL, ListId::AL, ListId::BL};
// The code a removal names the list by: "FL", "AL" or "BL".
const char* ListCode(ListId list);

// The boxes' order, the same on every machine whatever its locale: letter
// case ignored, ties broken by the exact text.
bool AddressBefore(const QByteArray& a, const QByteArray& b);

// A set of addresses; membership compares whole addresses, ignoring letter case.
class AddressSet {
public:
    void Add(const QByteArray& address) { keys_.insert(Key(address)); }
    bool Contains(const QByteArray& address) const { return keys_.contains(Key(address)); }
    qsizetype Size() const { return keys_.size(); }

private:
    // The address with its letters folded: ASCII directly on the bytes, other
    // UTF-8 text through Unicode case folding; bytes that are not UTF-8 are
    // compared as they are, with only their ASCII letters folded.
    static QByteArray Key(const QByteArray& address);
    QSet<QByteArray> keys_;
};

// Filled once per process by the list download, read afterwards.
class ContactStore {
public:
    // Records 1 to N live at Contacts[0] to Contacts[N - 1]. Made as they
    // come (the announced number is the server's word only), in blocks that
    // never move, so a long download never stops to copy what it has.
    std::deque<clsContact> Contacts;
    int32_t Announced = 0;  // N, from the SYN line; 0 until it came
    int32_t ContactsReceived = 0;
    std::vector<QByteArray> colFL, colAL, colBL;
    AddressSet FLAddresses, RLAddresses;

    bool Sized() const { return Announced > 0; }

    // Files an address into the lists whose bits are set.
    void File(const QByteArray& address, uint8_t flags);
    const std::vector<QByteArray>& Collection(ListId list) const;
    // Whether an entry of that list is stale: a contact-list entry not on the
    // reverse list, an allow- or block-list entry on neither the reverse list
    // nor the contact list.
    bool IsStale(ListId list, const QByteArray& address) const;
};
