// SPDX-FileCopyrightText: 2026 Brisvane developers
// SPDX-License-Identifier: MIT

#pragma once

#include <QByteArray>

// Escapes every byte as "%" and two upper-case hexadecimal digits, letters and
// digits included. A line break (CR LF, a lone CR or a lone LF) becomes "%0D".
QByteArray URLEncode(const QByteArray& text);
