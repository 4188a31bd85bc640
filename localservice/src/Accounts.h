// SPDX-FileCopyrightText: 2026 Brisvane developers
// SPDX-License-Identifier: MIT

// Accounts the local service knows: password, friendly name, groups and the
// four lists, loaded from text files or made up for benchmarks.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <memory>
#include <vector>

namespace localservice {

inline constexpr int kForward = 1;  // FL
inline constexpr int kAllow = 2;    // AL
inline constexpr int kBlock = 4;    // BL
inline constexpr int kReverse = 8;  // RL

struct Group {
    int id = 0;
    QByteArray name;  // URL-encoded, sent as is
};

struct Contact {
    QByteArray address;      // as written in the file; sent as is
    QByteArray friendly;     // URL-encoded, sent as is
    int bits = 0;            // 0: removed, no longer sent
    QList<int> groups;       // only while the FL bit is set
    QList<QByteArray> after; // lines (without CR LF) sent right after this contact's LST
};

struct Account {
    QByteArray address;
    QByteArray password;  // raw bytes (UTF-8 in the files)
    QByteArray friendly;  // URL-encoded
    qint64 listVersion = 1;
    QList<Group> groups;
    std::vector<Contact> contacts;  // removed ones stay with bits 0, so indexes hold
    QHash<QByteArray, size_t> index;  // lower-case address -> position in contacts

    int LiveContacts() const;
    Contact* Find(const QByteArray& address);
};

class AccountBook {
public:
    // Adds the accounts of a file; false with a message on any error.
    bool LoadFile(const QString& path, QString* error);
    // Parses the text of an account file; `origin` names it in messages.
    bool LoadText(const QByteArray& text, const QString& origin, QString* error);
    // "address:password:N": N contacts on FL only, N on AL only, N on BL only.
    bool AddSynthetic(const QString& description, QString* error);
    // "account:bits:address": one more contact, its address percent-decoded to
    // any bytes at all, friendly name "x", in group 0 when on FL and the
    // account has groups.
    bool AddExtraContact(const QString& description, QString* error);

    Account* Find(const QByteArray& address);  // case-insensitive
    int Count() const { return int(accounts_.size()); }

private:
    bool Add(std::unique_ptr<Account> account, QString* error);

    std::vector<std::unique_ptr<Account>> accounts_;
    QHash<QByteArray, Account*> byAddress_;  // lower-case
};

// One '@' with something on both sides, nothing at or below space, no DEL.
bool PlausibleAddress(const QByteArray& address);

// Percent-decoding for the account files: %XX in either case, other bytes
// kept. False on a broken escape.
bool PercentDecodeLoose(const QByteArray& in, QByteArray* out);

}  // namespace localservice
