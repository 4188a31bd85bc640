// SPDX-FileCopyrightText: 2026 Brisvane developers
// SPDX-License-Identifier: MIT

// The contact store: every downloaded address, kept once, filed into its lists
// by record number.
#pragma once

#include "lists/clsContact.h"

#include <QByteArray>
#include <QByteArrayView>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// The bits of a record's flag byte.
enum ListFlag : uint8_t { kForward = 1, kAllow = 2, kBlock = 4, kReverse = 8 };

// The three lists that can be cleaned.
enum class ListId { FL, AL, BL };
inline constexpr ListId kCleanableLists[] = {ListId::FL, ListId::AL, ListId::BL};
// The code a removal names the list by: "FL", "AL" or "BL".
const char* ListCode(ListId list);

// How an address's letters fold, told by its bytes: ASCII alone; UTF-8 text
// with letters beyond ASCII, folded as Unicode folds them; or bytes that are
// not UTF-8, of which only the ASCII letters fold.
enum class AddressKind : uint8_t { Ascii, Utf8, Bytes };
AddressKind KindOf(QByteArrayView address);

// Compares two addresses with their letters folded: below zero, zero (the
// same address for membership) or above zero. Defined on any bytes: every
// byte of an address that is not UTF-8 sorts after every character.
int CompareFolded(QByteArrayView a, AddressKind ka, QByteArrayView b, AddressKind kb);
// The boxes' order, the same on every machine whatever its locale: letters
// folded, ties broken by the bytes. A strict order on any bytes.
bool AddressBefore(QByteArrayView a, AddressKind ka, QByteArrayView b, AddressKind kb);
bool AddressBefore(QByteArrayView a, QByteArrayView b);

// A growing array in blocks that never move: a long download never stops to
// copy what it has, and holds no room it has not used beyond one block.
template <typename T, unsigned Shift = 14>
class BlockVector {
public:
    static constexpr size_t kBlock = size_t(1) << Shift;

    void push_back(T value)
    {
        if (size_ % kBlock == 0)
            blocks_.push_back(std::make_unique_for_overwrite<T[]>(kBlock));
        blocks_.back()[size_ % kBlock] = value;
        ++size_;
    }
    const T& operator[](size_t i) const { return blocks_[i >> Shift][i & (kBlock - 1)]; }
    T& operator[](size_t i) { return blocks_[i >> Shift][i & (kBlock - 1)]; }
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    void clear()
    {
        blocks_.clear();
        size_ = 0;
    }
    // Appends every element to out.
    void CopyTo(std::vector<T>& out) const
    {
        for (size_t at = 0; at < size_; at += kBlock)
            out.insert(out.end(), blocks_[at >> Shift].get(), blocks_[at >> Shift].get() + std::min(kBlock, size_ - at));
    }

private:
    std::vector<std::unique_ptr<T[]>> blocks_;
    size_t size_ = 0;
};

// A list's entries, as the record numbers of their addresses.
using RecordList = BlockVector<RecordNo>;

// The records of the download: each record's address bytes in one arena, in
// blocks that never move, and beside them where its bytes lie, its flag byte
// and how its letters fold. Records 1 to N are Contacts[0] to Contacts[N - 1].
class ContactStore;

class ContactRecords {
public:
    explicit ContactRecords(ContactStore& store) : store_(store) {}

    // A new record, with no address and no flags.
    clsContact Append();
    clsContact operator[](size_t index) const;
    size_t size() const { return records_.size(); }
    bool empty() const { return records_.empty(); }
    void clear();

    QByteArrayView Address(RecordNo record) const
    {
        const Record& r = records_[record - 1];
        return {arena_[r.at >> kArenaShift].get() + (r.at & (kArenaBlock - 1)), qsizetype(r.size)};
    }
    AddressKind Kind(RecordNo record) const { return records_[record - 1].kind; }
    uint8_t Flags(RecordNo record) const { return records_[record - 1].flags; }
    // The bytes the arena has taken from the system.
    size_t ArenaBytes() const { return arena_.size() * kArenaBlock; }

private:
    friend class clsContact;
    friend class ContactStore;
    // 8 bytes a record.
    struct Record {
        uint32_t at = 0;  // where the address starts in the arena
        uint16_t size = 0;  // 0: no address
        uint8_t flags = 0;
        AddressKind kind = AddressKind::Ascii;
    };
    static constexpr unsigned kArenaShift = 20;
    static constexpr size_t kArenaBlock = size_t(1) << kArenaShift;

    void SetAddress(RecordNo record, QByteArrayView address);

    ContactStore& store_;
    BlockVector<Record> records_;
    // An address never spans two blocks: the blocks' tails are the waste, at
    // most one address a block.
    std::vector<std::unique_ptr<char[]>> arena_;
    size_t arenaUsed_ = 0;  // in the last block
};

// A set of addresses, the members of one of the store's collections;
// membership compares whole addresses, ignoring letter case. The analysis
// does not ask it: it sorts the members once and walks them.
class AddressSet {
public:
    AddressSet(const ContactRecords& records, const RecordList& members) : records_(records), members_(members) {}

    const RecordList& Members() const { return members_; }
    // One pass over the members: for checks, not for the analysis.
    bool Contains(QByteArrayView address) const;
    // The number of different addresses; sorts a copy of the members.
    qsizetype Size() const;

private:
    const ContactRecords& records_;
    const RecordList& members_;
};

// Filled once per process by the list download, read afterwards.
class ContactStore {
public:
    ContactStore() = default;
    ContactStore(const ContactStore&) = delete;
    ContactStore& operator=(const ContactStore&) = delete;

    ContactRecords Contacts{*this};
    int32_t Announced = 0;  // N, from the SYN line; 0 until it came
    int32_t ContactsReceived = 0;
    RecordList colFL, colAL, colBL;
    // The contact list's set is its collection's members; the reverse list's
    // has a collection of its own, which no box shows.
    AddressSet FLAddresses{Contacts, colFL}, RLAddresses{Contacts, colRL_};

    bool Sized() const { return Announced > 0; }

    // Files a record's address into the lists whose bits are set.
    void File(RecordNo record, uint8_t flags);
    // A record made and filed in one step, as the download does it.
    RecordNo Add(QByteArrayView address, uint8_t flags);
    const RecordList& Collection(ListId list) const;
    QByteArrayView Address(RecordNo record) const { return Contacts.Address(record); }
    AddressKind Kind(RecordNo record) const { return Contacts.Kind(record); }
    // The boxes' order on records.
    bool Before(RecordNo a, RecordNo b) const;
    // Whether two records hold the same address, letter case aside: below,
    // at or above zero, as CompareFolded.
    int CompareRecords(RecordNo a, RecordNo b) const;

private:
    RecordList colRL_;
};
