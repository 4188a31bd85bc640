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

namespace {

bool IsAscii(const QByteArray& text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

bool AddressBefore(const QByteArray& a, const QByteArray& b)
{
    // Most addresses are ASCII: compared as bytes, with the same result as
    // the comparison of their text, and without making any.
    int folded;
    if (IsAscii(a) && IsAscii(b)) {
        folded = qstrnicmp(a.constData(), a.size(), b.constData(), b.size());
        if (folded == 0)
            return a < b;
        return folded < 0;
    }
    const QString ta = QString::fromUtf8(a);
    const QString tb = QString::fromUtf8(b);
    folded = ta.compare(tb, Qt::CaseInsensitive);
    return folded != 0 ? folded < 0 : ta < tb;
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
