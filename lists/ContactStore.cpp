// SPDX-FileCopyrightText: 2026 Brisvane developers
// SPDX-License-Identifier: MIT

#include "lists/ContactStore.h"

#include <QChar>
#include <algorithm>
#include <cstring>

const char* ListCode(ListId list)
{
    static const char* const codes[] = {"FL", "AL", "BL"};
    return codes[int(list)];
}

namespace {

// A byte that is not part of UTF-8 text compares as this plus its value:
// after every character.
constexpr char32_t kLoneByte = 0x110000;

unsigned char FoldAscii(unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }

// Characters compare as Qt compares text, by UTF-16 units: those past U+FFFF
// sort between U+D7FF and U+E000.
char32_t InTextOrder(char32_t c)
{
    if (c < 0xE000)
        return c;
    if (c < 0x10000)
        return c + 0x100000;
    return c - 0x10000 + 0xD800;
}

// An address as the sequence its order compares: characters folded, or lone
// bytes.
class Folded {
public:
    Folded(QByteArrayView address, AddressKind kind)
        : p_(address.data()), end_(p_ + address.size()), text_(kind == AddressKind::Utf8)
    {
    }
    bool AtEnd() const { return p_ == end_; }
    char32_t Next()
    {
        const auto lead = static_cast<unsigned char>(*p_++);
        if (lead < 0x80)
            return FoldAscii(lead);
        if (!text_)
            return kLoneByte + lead;
        int more = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : 1;
        char32_t c = lead & (0x3F >> more);
        for (; more > 0 && p_ != end_; --more)
            c = (c << 6) | (static_cast<unsigned char>(*p_++) & 0x3F);
        return InTextOrder(QChar::toCaseFolded(c));
    }

private:
    const char* p_;
    const char* end_;
    bool text_;
};

int CompareSequences(Folded a, Folded b)
{
    while (!a.AtEnd() && !b.AtEnd()) {
        const char32_t x = a.Next();
        const char32_t y = b.Next();
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.AtEnd() ? (b.AtEnd() ? 0 : -1) : 1;
}

}  // namespace

AddressKind KindOf(QByteArrayView address)
{
    for (const char c : address) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return address.isValidUtf8() ? AddressKind::Utf8 : AddressKind::Bytes;
    }
    return AddressKind::Ascii;
}

int CompareFolded(QByteArrayView a, AddressKind ka, QByteArrayView b, AddressKind kb)
{
    const bool text = ka == AddressKind::Utf8 || kb == AddressKind::Utf8;
    // Text against bytes that are not text: no shortcut, the two fold apart.
    if (text && (ka == AddressKind::Bytes || kb == AddressKind::Bytes))
        return CompareSequences(Folded(a, ka), Folded(b, kb));
    // Otherwise equal bytes are equal characters, and a first difference
    // between two ASCII bytes is decided by their folding alone.
    const qsizetype common = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < common; ++i) {
        const auto ca = static_cast<unsigned char>(a[i]);
        const auto cb = static_cast<unsigned char>(b[i]);
        if (ca == cb)
            continue;
        if (!text || (ca < 0x80 && cb < 0x80)) {
            const unsigned char fa = FoldAscii(ca);
            const unsigned char fb = FoldAscii(cb);
            if (fa != fb)
                return fa < fb ? -1 : 1;
            continue;
        }
        // A difference inside a longer character: the characters from the
        // one it starts decide.
        while (i > 0 && (static_cast<unsigned char>(a[i]) & 0xC0) == 0x80)
            --i;
        return CompareSequences(Folded(a.sliced(i), ka), Folded(b.sliced(i), kb));
    }
    return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

bool AddressBefore(QByteArrayView a, AddressKind ka, QByteArrayView b, AddressKind kb)
{
    const int folded = CompareFolded(a, ka, b, kb);
    return folded != 0 ? folded < 0 : a < b;
}

bool AddressBefore(QByteArrayView a, QByteArrayView b)
{
    // While both are ASCII, every kind compares alike: the kinds are looked
    // for only once a byte beyond ASCII comes.
    const qsizetype common = std::min(a.size(), b.size());
    int tie = 0;  // the first difference in letter case alone
    for (qsizetype i = 0; i < common; ++i) {
        const auto ca = static_cast<unsigned char>(a[i]);
        const auto cb = static_cast<unsigned char>(b[i]);
        if (ca >= 0x80 || cb >= 0x80)
            return AddressBefore(a, KindOf(a), b, KindOf(b));
        if (ca == cb)
            continue;
        const unsigned char fa = FoldAscii(ca);
        const unsigned char fb = FoldAscii(cb);
        if (fa != fb)
            return fa < fb;
        if (tie == 0)
            tie = ca < cb ? -1 : 1;
    }
    if (a.size() != b.size())
        return a.size() < b.size();
    return tie < 0;
}

clsContact ContactRecords::Append()
{
    records_.push_back({});
    return clsContact(store_, RecordNo(records_.size()));
}

clsContact ContactRecords::operator[](size_t index) const { return clsContact(store_, RecordNo(index + 1)); }

void ContactRecords::clear()
{
    records_.clear();
    arena_.clear();
    arenaUsed_ = 0;
}

void ContactRecords::SetAddress(RecordNo record, QByteArrayView address)
{
    Record& r = records_[record - 1];
    r.size = 0;
    const auto size = size_t(address.size());
    if (size == 0 || size > UINT16_MAX)
        return;
    if (arena_.empty() || arenaUsed_ + size > kArenaBlock) {
        // Offsets are 32 bits: 4 GiB of addresses, far past the bound.
        if (arena_.size() == (size_t(1) << (32 - kArenaShift)))
            return;
        // Pages the addresses have not reached yet cost nothing.
        arena_.push_back(std::make_unique_for_overwrite<char[]>(kArenaBlock));
        arenaUsed_ = 0;
    }
    std::memcpy(arena_.back().get() + arenaUsed_, address.data(), size);
    r.at = uint32_t(((arena_.size() - 1) << kArenaShift) | arenaUsed_);
    r.size = uint16_t(size);
    r.kind = KindOf(address);
    arenaUsed_ += size;
}

bool AddressSet::Contains(QByteArrayView address) const
{
    const AddressKind kind = KindOf(address);
    for (size_t i = 0; i < members_.size(); ++i) {
        const RecordNo m = members_[i];
        if (CompareFolded(records_.Address(m), records_.Kind(m), address, kind) == 0)
            return true;
    }
    return false;
}

qsizetype AddressSet::Size() const
{
    std::vector<RecordNo> sorted;
    members_.CopyTo(sorted);
    const auto compare = [this](RecordNo a, RecordNo b) {
        return CompareFolded(records_.Address(a), records_.Kind(a), records_.Address(b), records_.Kind(b));
    };
    std::sort(sorted.begin(), sorted.end(), [&](RecordNo a, RecordNo b) { return compare(a, b) < 0; });
    return std::unique(sorted.begin(), sorted.end(), [&](RecordNo a, RecordNo b) { return compare(a, b) == 0; }) -
           sorted.begin();
}

void ContactStore::File(RecordNo record, uint8_t flags)
{
    Contacts.records_[record - 1].flags = flags;
    if (flags & kForward)
        colFL.push_back(record);
    if (flags & kAllow)
        colAL.push_back(record);
    if (flags & kBlock)
        colBL.push_back(record);
    if (flags & kReverse)
        colRL_.push_back(record);
}

RecordNo ContactStore::Add(QByteArrayView address, uint8_t flags)
{
    const RecordNo record = Contacts.Append().Record();
    Contacts.SetAddress(record, address);
    File(record, flags);
    return record;
}

const RecordList& ContactStore::Collection(ListId list) const
{
    const RecordList* const collections[] = {&colFL, &colAL, &colBL};
    return *collections[int(list)];
}

bool ContactStore::Before(RecordNo a, RecordNo b) const
{
    return AddressBefore(Address(a), Kind(a), Address(b), Kind(b));
}

int ContactStore::CompareRecords(RecordNo a, RecordNo b) const
{
    return CompareFolded(Address(a), Kind(a), Address(b), Kind(b));
}
