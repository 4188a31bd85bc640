// SPDX-FileCopyrightText: 2026 Brisvane developers
// SPDX-License-Identifier: MIT

// Reading what the server sends: its lines' fields, and the checks that keep
// server text from reaching the wire in a harmful shape.
#pragma once

#include <QByteArrayView>
#include <QVarLengthArray>
#include <cstdint>

// The fields of a server line: the pieces between single spaces, from 0.
// Every line the server sends has few; they are kept without an allocation.
using Fields = QVarLengthArray<QByteArrayView, 8>;
Fields SplitFields(QByteArrayView line);

// True when the text holds a byte below 0x20 or the byte 0x7F. Such text from
// the server must never reach the wire: it could end a line or a header early.
bool HasControlByte(QByteArrayView text);

// A whole number written in decimal digits only (no sign, no spaces), up to
// max; false for anything else.
bool ParseDecimal(QByteArrayView text, int64_t max, int64_t* value);
