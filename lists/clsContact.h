// SPDX-FileCopyrightText: 2026 Brisvane developers
// SPDX-License-Identifier: MIT

// One contact record of the list download: a handle on the record the store
// keeps, its address in the store's arena.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <cstdint>

class ContactStore;

// Record n of the download, 1 to N.
using RecordNo = uint32_t;

class clsContact {
public:
    clsContact(ContactStore& store, RecordNo record) : store_(&store), record_(record) {}

    // The address exactly as the server sent it.
    QByteArray Email() const;
    // Keeps the address; one longer than 65535 bytes is kept as none.
    void SetEmail(QByteArrayView sMail);

    // The flag byte as decimal text.
    QByteArray Lists() const;
    // Takes the flags as decimal text (0 to 255) and files the record's
    // current address into every list whose bit is set. False, and nothing
    // filed, when the text is not such a number.
    bool SetLists(QByteArrayView sLists);

    RecordNo Record() const { return record_; }

    // The flag byte from its decimal text; false when it is not a number from 0 to 255.
    static bool ParseFlags(QByteArrayView text, uint8_t* flags);

private:
    ContactStore* store_;
    RecordNo record_;
};
