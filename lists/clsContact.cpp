#include "lists/clsContact.h"

#include "lists/mdlContact.h"

bool clsContact::ParseFlags(QByteArrayView text, uint8_t* flags)
{
    if (text.isEmpty() || text.size() > 3)
        return false;
    int value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    if (value > 255)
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
