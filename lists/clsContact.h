// SPDX-FileCopyrightText: 2026 Brisvane developers
// SPDX-License-Identifier: MIT

// One contact record of the list download.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <cstdint>

class ContactStore;

class clsContact {
public:
    explicit clsContact(ContactStore& store) : store_(&store) {}

    QByteArray Email() const { return email_; }
    void SetEmail(const QByteArray& sMail) { email_ = sMail; }

    // The flag byte as decimal text.
    QByteArray Lists() const { return QByteArray::number(flags_); }
    // Takes the flags as decimal text (0 to 255) and files the record's
    // current address into every list whose bit is set. False, and nothing
    // filed, when the text is not such a number.
    bool SetLists(QByteArrayView sLists);

    // The flag byte from its decimal text; false when it is not a number from 0 to 255.
    static bool ParseFlags(QByteArrayView text, uint8_t* flags);

private:
    ContactStore* store_;
    QByteArray email_;
    uint8_t flags_ = 0;
};
