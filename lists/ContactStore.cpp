// SPDX-FileCopyrightText: 2026 Brisvane developers
// SPDX-License-Identifier: MIT

#include "lists/ContactStore.h"

#include <QString>
#include <algorithm>
#include <QStringDecoder>

const char* ListCode(ListId list)
{
    static const char* const codes[] = {"FL", "AL", "BL"};
    return codes[int(list)];
}

bool AddressBefore(const QByteArray& a, const QByteArray& b)
{
    // One pass over the bytes, with the result of comparing the text: equal
    // bytes are equal characters, and ASCII letters fold as the text's do. A
    // first difference that involves a byte of a longer character is left to
    // the comparison of the text itself.
    const qsizetype common = std::min(a.size(), b.size());
    int tie = 0;  // the first difference in letter case alone, for equal texts
    for (qsizetype i = 0; i < common; ++i) {
        const auto ca = static_cast<unsigned char>(a[i]);
        const auto cb = static_cast<unsigned char>(b[i]);
        if (ca == cb)
            continue;
        if (ca >= 0x80 || cb >= 0x80) {
            const QString ta = QString::fromUtf8(a);
            const QString tb = QString::fromUtf8(b);
            const int folded = ta.compare(tb, Qt::CaseInsensitive);
            return folded != 0 ? folded < 0 : ta < tb;
        }
        const int la = ca >= 'A' && ca <= 'Z' ? ca + 32 : ca;
        const int lb = cb >= 'A' && cb <= 'Z' ? cb + 32 : cb;
        if (la != lb)
            return la < lb;
        if (tie == 0)
            tie = ca < cb ? -1 : 1;
    }
    if (a.size() != b.size())
        return a.size() < b.size();
    return tie < 0;
}

QByteArray AddressSet::Key(const QByteArray& address)
{
    for (const char c : address) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            // Decoding text that is not UTF-8 would turn every bad byte into
            // the same replacement character and make different addresses
            // equal: such an address keeps its bytes, ASCII letters folded.
            if (!QByteArrayView(address).isValidUtf8())
                return address.toLower();
            // A leading byte-order mark is part of the address, not a mark
            // to drop: the decoder is told to keep it.
            QStringDecoder decode(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
            return QString(decode(address)).toCaseFolded().toUtf8();
        }
    }
    return address.toLower();
}

void ContactStore::File(const QByteArray& address, uint8_t flags)
{
    if (flags & kForward) {
        colFL.push_back(address);
        FLAddresses.Add(address);
    }
    if (flags & kAllow)
        colAL.push_back(address);
    if (flags & kBlock)
        colBL.push_back(address);
    if (flags & kReverse)
        RLAddresses.Add(address);
}

const std::vector<QByteArray>& ContactStore::Collection(ListId list) const
{
    const std::vector<QByteArray>* const collections[] = {&colFL, &colAL, &colBL};
    return *collections[int(list)];
}

bool ContactStore::IsStale(ListId list, const QByteArray& address) const
{
    if (list == ListId::FL)
        return !RLAddresses.Contains(address);
    return !RLAddresses.Contains(address) && !FLAddresses.Contains(address);
}
