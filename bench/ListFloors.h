// SPDX-FileCopyrightText: 2026 Brisvane developers
// SPDX-License-Identifier: MIT

// What the list floors keep of a download. Two of them:
// - the Qt-containers floor, the store as it stood before the compact one:
//   every address a QByteArray of its own in each list it is on, the contact
//   and reverse lists' sets QSets of folded copies, the stale entries found
//   by set lookups and sorted as QByteArrays;
// - the arena floor, the least the work needs: each address copied once into
//   one arena sized for the whole download, an index of where each lies, one
//   array of entries per list; sorted once, walked once against the sorted
//   reverse and contact lists.
#pragma once

#include "lists/ContactStore.h"

#include <QAbstractListModel>
#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringDecoder>
#include <algorithm>
#include <cstring>
#include <vector>

namespace bench {

// ---- The Qt-containers floor ----------------------------------------------------

class QtAddressSet {
public:
    void Add(const QByteArray& address) { keys_.insert(Key(address)); }
    bool Contains(const QByteArray& address) const { return keys_.contains(Key(address)); }

private:
    // A folded copy of every address that has a capital letter.
    static QByteArray Key(const QByteArray& address)
    {
        for (const char c : address) {
            if (static_cast<unsigned char>(c) >= 0x80) {
                if (!QByteArrayView(address).isValidUtf8())
                    return address.toLower();
                QStringDecoder decode(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
                return QString(decode(address)).toCaseFolded().toUtf8();
            }
        }
        return address.toLower();
    }
    QSet<QByteArray> keys_;
};

struct QtStore {
    std::vector<QByteArray> lists[3];
    QtAddressSet contacts, reverse;

    void File(QByteArrayView bytes, uint8_t flags)
    {
        const QByteArray address = bytes.toByteArray();
        if (flags & kForward) {
            lists[0].push_back(address);
            contacts.Add(address);
        }
        if (flags & kAllow)
            lists[1].push_back(address);
        if (flags & kBlock)
            lists[2].push_back(address);
        if (flags & kReverse)
            reverse.Add(address);
    }
    bool IsStale(ListId list, const QByteArray& address) const
    {
        return !reverse.Contains(address) && (list == ListId::FL || !contacts.Contains(address));
    }
};

// Rows of addresses, each its own QByteArray.
class PlainListModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(rows_.size()); }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role != Qt::DisplayRole || !index.isValid())
            return {};
        return QString::fromUtf8(rows_[size_t(index.row())]);
    }
    void Fill(std::vector<QByteArray> sorted)
    {
        beginResetModel();
        rows_ = std::move(sorted);
        endResetModel();
    }

private:
    std::vector<QByteArray> rows_;
};

// ---- The arena floor ----------------------------------------------------------

struct ArenaStore {
    struct Entry {
        uint32_t at;
        uint16_t size;
        AddressKind kind;
    };
    std::vector<char> arena;
    std::vector<Entry> index;
    std::vector<uint32_t> lists[4];  // FL, AL, BL, RL: positions in the index

    explicit ArenaStore(size_t downloadBytes) { arena.reserve(downloadBytes); }

    void File(QByteArrayView address, uint8_t flags)
    {
        const auto n = uint32_t(index.size());
        index.push_back({uint32_t(arena.size()), uint16_t(address.size()), KindOf(address)});
        arena.insert(arena.end(), address.begin(), address.end());
        const uint8_t bits[] = {kForward, kAllow, kBlock, kReverse};
        for (int list = 0; list < 4; ++list)
            if (flags & bits[list])
                lists[list].push_back(n);
    }
    QByteArrayView Address(uint32_t n) const { return {arena.data() + index[n].at, qsizetype(index[n].size)}; }
    int Compare(uint32_t a, uint32_t b) const
    {
        return CompareFolded(Address(a), index[a].kind, Address(b), index[b].kind);
    }
    bool Before(uint32_t a, uint32_t b) const
    {
        return AddressBefore(Address(a), index[a].kind, Address(b), index[b].kind);
    }
};

// Rows as positions in some store's arena; text made only in data().
template <typename Store>
class IndexListModel : public QAbstractListModel {
public:
    IndexListModel(const Store& store, QObject* parent) : QAbstractListModel(parent), store_(store) {}

    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(rows_.size()); }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role != Qt::DisplayRole || !index.isValid())
            return {};
        return QString::fromUtf8(store_.Address(rows_[size_t(index.row())]));
    }
    void Fill(std::vector<uint32_t> sorted)
    {
        beginResetModel();
        rows_ = std::move(sorted);
        endResetModel();
    }

private:
    const Store& store_;
    std::vector<uint32_t> rows_;
};

// Keeps the stale entries of a sorted list, in their order: one walk against
// the sorted reverse list, and for the allow and block lists the sorted
// contact list. compare as CompareFolded, on entries.
template <typename Compare>
void KeepStale(ListId list, std::vector<uint32_t>& sorted, const std::vector<uint32_t>& reverse,
               const std::vector<uint32_t>& contacts, Compare compare)
{
    size_t r = 0, c = 0, kept = 0;
    const auto holds = [&compare](const std::vector<uint32_t>& in, size_t& at, uint32_t e) {
        while (at < in.size() && compare(in[at], e) < 0)
            ++at;
        return at < in.size() && compare(in[at], e) == 0;
    };
    for (const uint32_t e : sorted)
        if (!holds(reverse, r, e) && (list == ListId::FL || !holds(contacts, c, e)))
            sorted[kept++] = e;
    sorted.resize(kept);
}

}  // namespace bench
