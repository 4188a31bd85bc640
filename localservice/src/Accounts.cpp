// SPDX-FileCopyrightText: 2026 Brisvane developers
// SPDX-License-Identifier: MIT

#include "Accounts.h"
#include "Text.h"

#include <QFile>

namespace localservice {

namespace {

// Maps one hex digit of either case to 0..15 and any other byte to -1, so a caller can reject a
// broken escape with one test; 'b' and 'B' both give 11.
int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

}  // namespace

// Addresses go on the wire unchanged, so they must be one plain token.
bool PlausibleAddress(const QByteArray& address)
{
    const qsizetype at = address.indexOf('@');
    // at <= 0 rejects both a missing '@' (-1) and one in first place, the lastIndexOf test rejects
    // a second '@', and the size - 1 test rejects one in last place: "a@b" passes, while "@b",
    // "a@" and "a@b@c" fail.
    if (at <= 0 || at != address.lastIndexOf('@') || at == address.size() - 1)
        return false;
    // Casting to unsigned char makes every byte from DEL upward fail the second test, so only
    // printable ASCII with no space gets through.
    for (char c : address)
        if (static_cast<unsigned char>(c) <= ' ' || static_cast<unsigned char>(c) >= 0x7f)
            return false;
    return true;
}

// Removed contacts stay in the vector with bits 0 and are skipped here, so the result can be
// smaller than contacts.size().
int Account::LiveContacts() const
{
    int live = 0;
    for (const Contact& c : contacts)
        if (c.bits != 0)
            ++live;
    return live;
}

Contact* Account::Find(const QByteArray& address)
{
    // The index is keyed by the lower-case address, so the argument is lowered too: "Ann@X" finds
    // a contact loaded as "ann@x".
    const auto it = index.constFind(address.toLower());
    if (it == index.constEnd())
        return nullptr;
    Contact* c = &contacts[it.value()];
    // A removed contact (bits 0) reads as not found, while its index entry and slot stay, so no
    // other position shifts.
    return c->bits != 0 ? c : nullptr;
}

bool PercentDecodeLoose(const QByteArray& in, QByteArray* out)
{
    // out is cleared first, so after a failure it holds only the bytes decoded before the broken
    // escape.
    out->clear();
    out->reserve(in.size());
    for (qsizetype i = 0; i < in.size(); ++i) {
        if (in[i] != '%') {
            out->append(in[i]);
            continue;
        }
        // An escape needs two bytes after the '%'. With in = "a%4", i is 1 and i + 2 is 3, which
        // is not below the size of 3, so the call fails instead of reading past the end.
        if (i + 2 >= in.size())
            return false;
        const int hi = HexValue(in[i + 1]);
        const int lo = HexValue(in[i + 2]);
        if (hi < 0 || lo < 0)
            return false;
        // hi * 16 + lo lies in 0..255, and "%00" yields a NUL byte, so the output may hold any
        // byte at all.
        out->append(char(hi * 16 + lo));
        // This skips the two hex digits, and the loop's ++i then moves past the last of them.
        i += 2;
    }
    return true;
}

bool AccountBook::LoadFile(const QString& path, QString* error)
{
    QFile file(path);
    // On an open failure the message names the path and Qt's error text. Otherwise the whole file
    // is read at once and parsed with the path as its origin.
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return false;
    }
    return LoadText(file.readAll(), path, error);
}

bool AccountBook::LoadText(const QByteArray& text, const QString& origin, QString* error)
{
    // The account being built stays here, outside the book, until the next account line or the end
    // of the text passes it to Add. A failure before that drops it, while accounts already added
    // stay in the book.
    std::unique_ptr<Account> current;
    // This lets a following bpr line reach the contact just read. It is set only after push_back
    // and reset on each account line, so it always points into the current account's vector.
    Contact* lastContact = nullptr;
    int lineNumber = 0;
    // The reason gets the origin and the 1-based line number as a prefix, e.g. "book.txt:7: bad
    // address". The lambda returns false, so each check can simply return fail(...).
    auto fail = [&](const QString& why) {
        *error = QStringLiteral("%1:%2: %3").arg(origin).arg(lineNumber).arg(why);
        return false;
    };

    // Lines are split on LF alone, and the CR that CR LF files leave is chopped next. The empty
    // piece after a final LF is skipped as a blank line.
    for (QByteArray line : text.split('\n')) {
        ++lineNumber;
        if (line.endsWith('\r'))
            line.chop(1);
        // '#' starts a comment anywhere on a line, so no field can hold a literal '#'.
        const qsizetype hash = line.indexOf('#');
        if (hash >= 0)
            line.truncate(hash);
        // simplified() trims the line and collapses runs of whitespace into one space, so fields
        // may be separated by any spaces or tabs. A blank or comment-only line splits into one
        // empty field and is skipped.
        const QList<QByteArray> f = line.simplified().split(' ');
        if (f.isEmpty() || f[0].isEmpty())
            continue;
        const QByteArray& keyword = f[0];

        if (keyword == "account") {
            if (f.size() != 4)
                return fail(QStringLiteral("account needs <address> <password> <friendly name>"));
            // Each account line first files the account before it. Add fails if that address is
            // already in the book.
            if (current && !Add(std::move(current), error))
                return false;
            current = std::make_unique<Account>();
            lastContact = nullptr;
            if (!PlausibleAddress(f[1]))
                return fail(QStringLiteral("bad address"));
            current->address = f[1];
            // The password is percent-decoded so that it can carry a space or '#' as an escape.
            // The friendly name is kept still encoded.
            if (!PercentDecodeLoose(f[2], &current->password))
                return fail(QStringLiteral("bad escape in the password"));
            current->friendly = f[3];
            continue;
        }
        // Every other keyword belongs to the latest account line above it.
        if (!current)
            return fail(QStringLiteral("%1 before any account").arg(QString::fromUtf8(keyword)));

        if (keyword == "listversion") {
            if (f.size() != 2 || !IsDecimal(f[1], 9))
                return fail(QStringLiteral("listversion needs a number"));
            current->listVersion = f[1].toLongLong();
        } else if (keyword == "group") {
            if (f.size() != 3 || !IsDecimal(f[1], 9))
                return fail(QStringLiteral("group needs <id> <name>"));
            const int id = f[1].toInt();
            // Group ids must be unique within one account. The check is a linear scan of the
            // groups read so far.
            for (const Group& g : current->groups)
                if (g.id == id)
                    return fail(QStringLiteral("group %1 twice").arg(id));
            current->groups.append(Group{id, f[2]});
        } else if (keyword == "contact") {
            if (f.size() != 4 && f.size() != 5)
                return fail(QStringLiteral("contact needs <address> <friendly> <bits> [<groups>]"));
            Contact c;
            if (!PlausibleAddress(f[1]))
                return fail(QStringLiteral("bad address"));
            c.address = f[1];
            c.friendly = f[2];
            // The bits combine the four list flags 1, 2, 4 and 8, so 1..15 means at least one
            // list; 5, for example, is forward plus block.
            if (!IsDecimal(f[3], 9) || f[3].toInt() < 1 || f[3].toInt() > 15)
                return fail(QStringLiteral("list bits must be 1..15"));
            c.bits = f[3].toInt();
            const bool onForward = (c.bits & kForward) != 0;
            // The groups field is required with the forward bit and refused without it: bits 3
            // with no groups fails, and bits 2 with groups fails too.
            if (onForward != (f.size() == 5))
                return fail(QStringLiteral("groups are given exactly when the FL bit is set"));
            if (onForward) {
                // Groups are comma-separated ids, and each must already be declared by a group
                // line above; "0,3" needs both groups 0 and 3.
                for (const QByteArray& g : f[4].split(',')) {
                    if (!IsDecimal(g, 9))
                        return fail(QStringLiteral("bad group list"));
                    bool known = false;
                    for (const Group& group : current->groups)
                        known = known || group.id == g.toInt();
                    if (!known)
                        return fail(QStringLiteral("unknown group %1").arg(QString::fromUtf8(g)));
                    c.groups.append(g.toInt());
                }
            }
            // Duplicate detection ignores case, while the address itself is kept as written.
            const QByteArray key = c.address.toLower();
            if (current->index.contains(key))
                return fail(QStringLiteral("address listed twice in one account"));
            // The position is taken before push_back, so it equals the new contact's slot.
            current->index.insert(key, current->contacts.size());
            current->contacts.push_back(std::move(c));
            lastContact = &current->contacts.back();
        } else if (keyword == "bpr") {
            if (f.size() != 3 || !lastContact)
                return fail(QStringLiteral("bpr needs <type> <value> and a contact before it"));
            // The stored line is "BPR <type> <value>", attached to the latest contact of the
            // current account.
            lastContact->after.append("BPR " + f[1] + ' ' + f[2]);
        } else {
            return fail(QStringLiteral("unknown keyword %1").arg(QString::fromUtf8(keyword)));
        }
    }
    // The last account has no account line after it, so it is filed here.
    if (current && !Add(std::move(current), error))
        return false;
    return true;
}

bool AccountBook::AddSynthetic(const QString& description, QString* error)
{
    const QByteArray text = description.toUtf8();
    const qsizetype first = text.indexOf(':');
    const qsizetype last = text.lastIndexOf(':');
    // The address ends at the first ':' and N starts after the last one, so the password may
    // itself hold colons: "a@b:x:y:10" gives the password "x:y". first <= 0 rejects a missing or
    // leading colon, and last == first rejects a lone colon.
    if (first <= 0 || last == first) {
        *error = QStringLiteral("--synthetic wants address:password:N");
        return false;
    }
    const QByteArray countText = text.mid(last + 1);
    if (!IsDecimal(countText, 9)) {
        *error = QStringLiteral("--synthetic: N must be a number");
        return false;
    }
    auto account = std::make_unique<Account>();
    account->address = text.left(first);
    // Unlike passwords in account files, this one is taken raw, with no percent-decoding.
    account->password = text.mid(first + 1, last - first - 1);
    account->friendly = account->address;
    if (!PlausibleAddress(account->address)) {
        *error = QStringLiteral("--synthetic: bad address");
        return false;
    }
    account->groups.append(Group{0, "Other%20Contacts"});
    const int n = countText.toInt();
    // Each i makes three contacts, one on each of FL, AL and BL.
    account->contacts.reserve(size_t(n) * 3);
    const struct { const char* prefix; int bits; } kinds[] = {
        {"fl", kForward}, {"al", kAllow}, {"bl", kBlock}};
    for (const auto& kind : kinds) {
        for (int i = 1; i <= n; ++i) {
            Contact c;
            c.address = kind.prefix + QByteArray::number(i).rightJustified(5, '0') + "@synthetic.test";
            c.friendly = c.address;
            c.bits = kind.bits;
            if (kind.bits == kForward)
                c.groups.append(0);
            // These addresses are already lower case and never repeat across the three prefixes,
            // so they serve as index keys with no duplicate check.
            account->index.insert(c.address, account->contacts.size());
            account->contacts.push_back(std::move(c));
        }
    }
    return Add(std::move(account), error);
}

bool AccountBook::AddExtraContact(const QString& description, QString* error)
{
    const QByteArray text = description.toUtf8();
    const qsizetype first = text.indexOf(':');
    // The split is at the first two colons only: everything after the second colon is the address,
    // which may contain further colons.
    const qsizetype second = first < 0 ? -1 : text.indexOf(':', first + 1);
    auto fail = [&](const QString& why) {
        *error = QStringLiteral("--extra-contact %1: %2").arg(description, why);
        return false;
    };
    if (second < 0)
        return fail(QStringLiteral("wants account:bits:address"));
    // The account must already be in the book when this is called.
    Account* account = Find(text.left(first));
    if (!account)
        return fail(QStringLiteral("no such account"));
    const QByteArray bits = text.mid(first + 1, second - first - 1);
    if (!IsDecimal(bits, 2) || bits.toInt() < 1 || bits.toInt() > 15)
        return fail(QStringLiteral("list bits must be 1..15"));
    Contact c;
    // Unlike contacts from files, the decoded address skips PlausibleAddress, so it may hold
    // spaces, control bytes or any number of '@'. Only an empty address is refused.
    if (!PercentDecodeLoose(text.mid(second + 1), &c.address) || c.address.isEmpty())
        return fail(QStringLiteral("bad or empty address"));
    c.friendly = "x";
    c.bits = bits.toInt();
    // The contact joins group id 0 only when it is on FL and the account has at least one group.
    if ((c.bits & kForward) && !account->groups.isEmpty())
        c.groups.append(0);
    const QByteArray key = c.address.toLower();
    if (account->index.contains(key))
        return fail(QStringLiteral("address already on that account"));
    account->index.insert(key, account->contacts.size());
    account->contacts.push_back(std::move(c));
    return true;
}

Account* AccountBook::Find(const QByteArray& address)
{
    // An unknown address yields nullptr, the default value passed to value().
    return byAddress_.value(address.toLower(), nullptr);
}

bool AccountBook::Add(std::unique_ptr<Account> account, QString* error)
{
    // Account keys are lower case, so two accounts that differ only in case count as defined
    // twice.
    const QByteArray key = account->address.toLower();
    if (byAddress_.contains(key)) {
        *error = QStringLiteral("account %1 defined twice").arg(QString::fromUtf8(account->address));
        return false;
    }
    // The raw pointer stays valid after the move because the unique_ptr keeps the same heap
    // object, now held in accounts_.
    byAddress_.insert(key, account.get());
    accounts_.push_back(std::move(account));
    return true;
}

}  // namespace localservice
