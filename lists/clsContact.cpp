// SPDX-FileCopyrightText: 2026 Brisvane developers
// SPDX-License-Identifier: MIT

#include "lists/clsContact.h"

#include "lists/ContactStore.h"
#include "session/Wire.h"

bool clsContact::ParseFlags(QByteArrayView text, uint8_t* flags)
{
    int64_t value = 0;
    if (!ParseDecimal(text, 255, &value))
        return false;
    *flags = uint8_t(value);
    return true;
}

// Returns the record's bytes from the store's arena as a QByteArray of their own, so the result
// holds no reference into the arena.
QByteArray clsContact::Email() const { return store_->Address(record_).toByteArray(); }

void clsContact::SetEmail(QByteArrayView sMail) { store_->Contacts.SetAddress(record_, sMail); }

QByteArray clsContact::Lists() const { return QByteArray::number(store_->Contacts.Flags(record_)); }

// The flags are checked before anything is stored: text that is not a decimal number leaves the
// record's flag byte and every list untouched.
bool clsContact::SetLists(QByteArrayView sLists)
{
    uint8_t flags = 0;
    if (!ParseFlags(sLists, &flags))
        return false;
    // File both stores the flag byte and appends the record to each matching collection, so
    // calling this twice for one record files it twice.
    store_->File(record_, flags);
    return true;
}
