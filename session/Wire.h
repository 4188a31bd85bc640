// SPDX-FileCopyrightText: 2026 Brisvane developers
// SPDX-License-Identifier: MIT

// Reading what the server sends: its lines' fields, and the checks that keep
// server text from reaching the wire in a harmful shape.
#pragma once

#include <QByteArrayView>
#include <QVarLengthArray>
#include <cstdint>

// What ends every line, sent or received, and every header line of an HTTP answer.
inline constexpr char kCrLf[] = "\r\n";

// The fields of a server line: the pieces between single spaces, from 0.
// Every line the server sends has few; they are kept without an allocation.
using Fields = QVarLengthArray<QByteArrayView, 8>;
Fields SplitFields(QByteArrayView line);

// A byte below 0x20, or 0x7F. Bytes from 0x80 up are none: they are the
// bytes of UTF-8 text, which addresses and names may hold.
constexpr bool IsControlByte(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
}
// True when the text holds a control byte. Such text from the server must
// never reach the wire: it could end a line or a header early.
bool HasControlByte(QByteArrayView text);

constexpr bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// The digits without the zeros in front, which add nothing to the number;
// "0" stays "0".
QByteArrayView WithoutLeadingZeros(QByteArrayView digits);

// A whole number written in decimal digits only (no sign, no spaces), up to
// max; false for anything else.
bool ParseDecimal(QByteArrayView text, int64_t max, int64_t* value);
