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

bool clsContact::SetLists(QByteArrayView sLists)
{
    if (!ParseFlags(sLists, &flags_))
        return false;
    store_->File(email_, flags_);
    return true;
}
