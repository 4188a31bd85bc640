// SPDX-FileCopyrightText: 2026 Brisvane developers
// SPDX-License-Identifier: MIT

// A list-box entry holding one address. The boxes keep one alphabetical order
// on every machine, whatever the user's locale: letter case ignored, ties
// broken by the exact text.
#pragma once

#include <QByteArray>
#include <QListWidgetItem>

class AddressItem : public QListWidgetItem {
public:
    // The address exactly as the server sent it; the removal command sends these bytes.
    static constexpr int kAddressRole = Qt::UserRole + 1;

    explicit AddressItem(const QByteArray& address)
        : QListWidgetItem(QString::fromUtf8(address), nullptr, QListWidgetItem::UserType)
    {
        setData(kAddressRole, address);
    }

    static QByteArray AddressOf(const QListWidgetItem* item)
    {
        const QVariant raw = item->data(kAddressRole);
        return raw.isValid() ? raw.toByteArray() : item->text().toUtf8();
    }

    bool operator<(const QListWidgetItem& other) const override
    {
        const QString a = text();
        const QString b = other.text();
        const int folded = a.compare(b, Qt::CaseInsensitive);
        return folded != 0 ? folded < 0 : a < b;
    }
};
