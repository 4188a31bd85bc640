#include "lists/clsContact.h"

#include "lists/mdlContact.h"

bool ParseDecimal(QByteArrayView text, int64_t max, int64_t* value)
{
    if (text.isEmpty() || text.size() > 18)
        return false;
    int64_t number = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
        number = number * 10 + (c - '0');
    }
    if (number > max)
        return false;
    *value = number;
    return true;
}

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
