// SPDX-FileCopyrightText: 2026 Brisvane developers
// SPDX-License-Identifier: MIT

#include "ListsFixture.h"

#include <QRandomGenerator>
#include <QStringDecoder>
#include <algorithm>
#include <map>
#include <ostream>
#include <string>

namespace {

using ListStore = ListsFixture;

TEST_F(ListStore, FilesEachRecordByItsBits)
{
    Download({{"eleven@x.org", 11}, {"reverse@x.org", 8}, {"none@x.org", 0}, {"high@x.org", 16},
              {"block@x.org", 4}, {"all@x.org", 15}});
    ContactStore& s = Store();
    EXPECT_EQ(s.ContactsReceived, 6);
    EXPECT_EQ(Addresses(s.colFL), (std::vector<QByteArray>{"eleven@x.org", "all@x.org"}));
    EXPECT_EQ(Addresses(s.colAL), (std::vector<QByteArray>{"eleven@x.org", "all@x.org"}));
    EXPECT_EQ(Addresses(s.colBL), (std::vector<QByteArray>{"block@x.org", "all@x.org"}));
    EXPECT_TRUE(s.FLAddresses.Contains("eleven@x.org"));
    EXPECT_FALSE(s.FLAddresses.Contains("reverse@x.org"));
    EXPECT_TRUE(s.RLAddresses.Contains("reverse@x.org"));
    EXPECT_TRUE(s.RLAddresses.Contains("eleven@x.org"));
    EXPECT_FALSE(s.RLAddresses.Contains("none@x.org"));
    EXPECT_FALSE(s.RLAddresses.Contains("high@x.org"));
    ASSERT_EQ(s.Contacts.size(), 6u);
    EXPECT_EQ(s.Contacts[0].Email(), "eleven@x.org");
    EXPECT_EQ(s.Contacts[0].Lists(), "11");
    EXPECT_EQ(s.Contacts[3].Lists(), "16");
}

TEST_F(ListStore, KeepsArrivalOrderAndDuplicates)
{
    Download({{"zed@x.org", 1}, {"amy@x.org", 1}, {"zed@x.org", 1}});
    EXPECT_EQ(Addresses(Store().colFL), (std::vector<QByteArray>{"zed@x.org", "amy@x.org", "zed@x.org"}));
    EXPECT_EQ(Store().FLAddresses.Size(), 2);
}

TEST(AddressSetMembership, WholeAddressIgnoringCase)
{
    ContactStore store;
    store.Add("Some.One@Example.COM", kReverse);
    const AddressSet& set = store.RLAddresses;
    EXPECT_TRUE(set.Contains("some.one@example.com"));
    EXPECT_TRUE(set.Contains("SOME.ONE@EXAMPLE.COM"));
    EXPECT_FALSE(set.Contains("one@example.com"));
    EXPECT_FALSE(set.Contains("xsome.one@example.com"));
    EXPECT_FALSE(set.Contains("some.one@example.co"));
}

// Letters outside ASCII fold too; bytes that are not UTF-8 are never decoded,
// so two such addresses are equal only when their bytes are, ASCII case aside.
TEST(AddressSetMembership, NonAsciiAndInvalidUtf8)
{
    struct Case {
        QByteArray member, probe;
        bool equal;
    };
    const Case cases[] = {
        {"J\xc3\x96rg@x.de", "j\xc3\xb6RG@X.DE", true},  // Ö and ö
        {"\xff" "a@x", "\xfe" "a@x", false},
        {"\xff" "a@x", "\xff" "A@X", true},
        {"\xc3\x28@x", "\xc3\x29@x", false},
        {"\xff@x", "\xef\xbf\xbd@x", false},  // the bad byte, and the replacement character itself
        {"\xef\xbb\xbf" "a@x.org", "a@x.org", false},  // a leading byte-order mark is part of the address
        {"\xef\xbb\xbf" "\xc3\x96@x", "\xef\xbb\xbf" "\xc3\xb6@X", true},
    };
    for (const Case& c : cases) {
        ContactStore store;
        store.Add(c.member, kReverse);
        EXPECT_EQ(store.RLAddresses.Contains(c.probe), c.equal) << c.member.toHex().toStdString() << " " << c.probe.toHex().toStdString();
    }
}

TEST_F(ListStore, ProgressAfterEveryRecordThenThePresenceCommand)
{
    QStringList statuses;
    h.sock.Arrive("SYN 3 12 3 1\r\n");
    statuses.append(Status());
    for (const char* line : {"LST a@x 1 1 0\r\n", "LST b@x 1 1 0\r\n"}) {
        h.sock.Arrive(line);
        statuses.append(Status());
        EXPECT_TRUE(h.sock.wire.isEmpty());
    }
    h.sock.Arrive("LST c@x 1 1 0\r\n");
    statuses.append(Status());
    EXPECT_EQ(statuses, (QStringList{" Receiving Lists: 0%", " Receiving Lists: 33%", " Receiving Lists: 66%",
                                     " Receiving Lists: 100%"}));
    EXPECT_EQ(h.sock.wire, "CHG 0 HDN\r\n");
}

TEST(ReceivedPercent, IsTheFloorOfTheDoubleProduct)
{
    const std::tuple<int32_t, int32_t, int> cases[] = {
        {28, 100, 28}, {29, 100, 28}, {57, 100, 56}, {58, 100, 57}, {100, 100, 100},
        {1, 1, 100},   {1, 3, 33},    {2, 3, 66},    {1, 32767, 0},  {32767, 32767, 100},
    };
    for (const auto& [n, total, percent] : cases)
        EXPECT_EQ(mdlContact::ReceivedPercent(n, total), percent) << n << "/" << total;
}

// The percentage texts as the download shows them. The expected records were
// worked out apart from the client: the percentage is the floor of
// (n / total) * 100 in double arithmetic, so a few records fall just short of
// the whole number (29 / 100 * 100 = 28.999...) and show the one before.
struct Shown {
    int32_t record;  // 0: the announcement
    int percent;
    bool operator==(const Shown&) const = default;
};

void PrintTo(const Shown& s, std::ostream* os) { *os << s.percent << "% at " << s.record; }

// Percentage p first shown at record p * recordsPerPercent, except where
// `moved` names another record for it (0: never shown on its own).
std::vector<Shown> EveryPercent(int32_t recordsPerPercent, const std::map<int, int32_t>& moved)
{
    std::vector<Shown> out{{0, 0}};
    for (int p = 1; p <= 100; ++p) {
        const auto it = moved.find(p);
        const int32_t record = it == moved.end() ? p * recordsPerPercent : it->second;
        if (record > 0)
            out.push_back({record, p});
    }
    std::sort(out.begin(), out.end(), [](const Shown& a, const Shown& b) { return a.record < b.record; });
    return out;
}

struct PercentCase {
    const char* name;
    int32_t total;
    std::vector<Shown> shown;       // every text shown, with the record it came at
    std::vector<Shown> labelAfter;  // what the label reads after a given record
};

// Test lists and failure reports name a case by its name, not its bytes.
void PrintTo(const PercentCase& c, std::ostream* os) { *os << c.name; }

class ReceivingPercent : public ListsFixture, public ::testing::WithParamInterface<PercentCase> {};

TEST_P(ReceivingPercent, ShownOncePerChangeThroughTheListLines)
{
    const PercentCase& c = GetParam();
    int32_t record = 0;
    std::vector<Shown> shown;
    QObject::connect(&Form(), &frmMain::StatusShown, [&](const QString& text) {
        const QString prefix = QStringLiteral(" Receiving Lists: ");
        ASSERT_TRUE(text.startsWith(prefix) && text.endsWith(QLatin1Char('%'))) << text.toStdString();
        shown.push_back({record, text.mid(prefix.size()).chopped(1).toInt()});
    });
    std::vector<Shown> labelAfter;
    auto check = c.labelAfter.begin();
    h.app->Protocol().ProcessLine("SYN 3 12 " + QByteArray::number(c.total) + " 0");
    for (record = 1; record <= c.total; ++record) {
        h.app->Protocol().ProcessLine("LST c" + QByteArray::number(record) + "@x F 1 0");
        if (check != c.labelAfter.end() && check->record == record) {
            EXPECT_EQ(Status().toStdString(), " Receiving Lists: " + std::to_string(check->percent) + "%")
                << "after " << record;
            ++check;
        }
    }
    EXPECT_EQ(check, c.labelAfter.end());
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(Store().ContactsReceived, c.total);
}

INSTANTIATE_TEST_SUITE_P(
    Totals, ReceivingPercent,
    ::testing::Values(
        PercentCase{"One", 1, {{0, 0}, {1, 100}}, {{1, 100}}},
        PercentCase{"Hundred", 100, EveryPercent(1, {{29, 0}, {57, 58}, {58, 0}}),
                    {{28, 28}, {29, 28}, {57, 56}, {58, 57}, {100, 100}}},
        PercentCase{"TenThousand", 10000, EveryPercent(100, {{29, 2901}, {57, 5701}, {58, 5801}}),
                    {{2900, 28}, {2901, 29}, {5700, 56}, {5701, 57}, {5800, 57}, {5801, 58}, {10000, 100}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ListStore, NoContactsIsReportedAndRestarts)
{
    h.sock.Arrive("SYN 3 12 0 0\r\n");
    ASSERT_EQ(h.ui.messages.size(), 1u);
    EXPECT_EQ(h.ui.messages[0].text, "You have no contacts! Your lists are as clean as they get :)");
    EXPECT_EQ(h.ui.messages[0].title, "");
    EXPECT_EQ(h.ui.messages[0].icon, platform::MsgIcon::None);
    EXPECT_EQ(h.process.ends, 1);
    EXPECT_TRUE(h.sock.wire.isEmpty());
}

// Malformed lines are ignored and leave the store as it was.
// Leading zeros change no value, however many there are.
TEST_F(ListStore, FlagsWithManyLeadingZerosAreTheirValue)
{
    h.app->Protocol().ProcessLine("SYN 3 12 1 0");
    h.app->Protocol().ProcessLine("LST a@x 1 0000000000000000000000003 0");
    EXPECT_EQ(Addresses(Store().colFL), std::vector<QByteArray>{"a@x"});
    EXPECT_EQ(Addresses(Store().colAL), std::vector<QByteArray>{"a@x"});
}

// The longest address taken is 320 bytes.
TEST_F(ListStore, AnAddressOf320BytesIsFiled)
{
    const QByteArray address = QByteArray(316, 'a') + "@x.y";
    h.app->Protocol().ProcessLine("SYN 3 12 1 0");
    h.app->Protocol().ProcessLine("LST " + address + " 1 3 0");
    EXPECT_EQ(Addresses(Store().colFL), std::vector<QByteArray>{address});
    EXPECT_EQ(Addresses(Store().colAL), std::vector<QByteArray>{address});
}

TEST_F(ListStore, IgnoresMalformedLines)
{
    for (const char* line : {"LST early@x 1 1 0", "SYN 3", "SYN 3 12"}) {
        h.app->Protocol().ProcessLine(line);
        EXPECT_FALSE(Store().Sized()) << line;
    }
    h.app->Protocol().ProcessLine("SYN 3 12 2 0");
    h.app->Protocol().ProcessLine("SYN 3 12 5 0");
    EXPECT_EQ(Store().Announced, 2);
    h.app->Protocol().ProcessLine("LST a@x 1 9 0");
    h.app->Protocol().ProcessLine("LST b@x 1 2");
    h.app->Protocol().ProcessLine("LST extra@x 1 1 0");
    EXPECT_EQ(Store().ContactsReceived, 2);
    EXPECT_EQ(Store().Contacts.size(), 2u);
    EXPECT_EQ(Addresses(Store().colFL), std::vector<QByteArray>{"a@x"});
    EXPECT_EQ(Addresses(Store().colAL), std::vector<QByteArray>{"b@x"});
    EXPECT_EQ(h.sock.wire, "CHG 0 HDN\r\n");
    EXPECT_TRUE(h.ui.messages.empty());
}

// A malformed record counts as one record filed in no list: the download still
// ends after record N with the presence change, and the record is never shown
// or named in a removal.
struct MalformedCase {
    const char* name;
    QByteArray line;
};

class MalformedRecord : public ListStore, public ::testing::WithParamInterface<MalformedCase> {};

TEST_P(MalformedRecord, CountsButIsFiledNowhere)
{
    h.app->Protocol().ProcessLine("SYN 3 12 2 0");
    h.app->Protocol().ProcessLine(GetParam().line);
    EXPECT_EQ(Store().ContactsReceived, 1);
    EXPECT_TRUE(Store().colFL.empty() && Store().colAL.empty() && Store().colBL.empty());
    EXPECT_EQ(Store().RLAddresses.Size(), 0);
    EXPECT_EQ(Store().FLAddresses.Size(), 0);
    EXPECT_EQ(Status(), " Receiving Lists: 50%");
    EXPECT_TRUE(h.sock.wire.isEmpty());
    h.app->Protocol().ProcessLine("LST good@x 1 1 0");
    EXPECT_EQ(Addresses(Store().colFL), std::vector<QByteArray>{"good@x"});
    EXPECT_EQ(h.sock.wire, "CHG 0 HDN\r\n");
}

INSTANTIATE_TEST_SUITE_P(
    Lines, MalformedRecord,
    ::testing::Values(MalformedCase{"ThreeFields", "LST short@x 1"}, MalformedCase{"FlagsOver255", "LST bad@x 1 256 0"},
                      MalformedCase{"NegativeFlags", "LST bad@x 1 -1 0"}, MalformedCase{"WordFlags", "LST bad@x 1 x 0"},
                      MalformedCase{"EmptyFlags", "LST bad@x 1  0"}, MalformedCase{"EmptyAddress", "LST  x 11 0"},
                      MalformedCase{"ControlByte", QByteArray("LST a\x01@x x 11 0")},
                      MalformedCase{"LoneLineFeed", QByteArray("LST a\n@x x 11 0")},
                      MalformedCase{"DeleteByte", QByteArray("LST a\x7f@x x 11 0")},
                      MalformedCase{"Tab", QByteArray("LST a\t@x x 11 0")},
                      // Flags that would wrap onto a list if cut to a byte.
                      MalformedCase{"Flags257", "LST bad@x 1 257 0"}, MalformedCase{"Flags300", "LST bad@x 1 300 0"},
                      MalformedCase{"Flags65537", "LST bad@x 1 65537 0"},
                      MalformedCase{"Flags256AfterManyZeros", "LST bad@x 1 00000000000000000000256 0"},
                      MalformedCase{"AddressOf321Bytes", "LST " + QByteArray(317, 'a') + "@x.y 1 11 0"}),
    [](const auto& info) { return std::string(info.param.name); });

// The announced number is the server's word only: the records are made as
// they come.
TEST_F(ListStore, ALargeAnnouncementMakesNoRecordsAhead)
{
    h.app->Protocol().ProcessLine("SYN 3 12 1000000 0");
    EXPECT_EQ(Store().Announced, 1000000);
    EXPECT_TRUE(Store().Contacts.empty());
    h.app->Protocol().ProcessLine("LST a@x 1 1 0");
    EXPECT_EQ(Status(), " Receiving Lists: 0%");
    EXPECT_EQ(Store().Contacts.size(), 1u);
}

// An announcement the program will not take ends the session with a message
// that says what the server sent, instead of a wait that ends as silence.
struct CountCase {
    const char* name;
    QByteArray count;
    QString title;
    QString text;
};

void PrintTo(const CountCase& c, std::ostream* os) { *os << c.name; }

class AnnouncedCount : public ListStore, public ::testing::WithParamInterface<CountCase> {};

TEST_P(AnnouncedCount, EndsTheSessionSayingWhatCame)
{
    h.sock.wire.clear();
    h.sock.Arrive("SYN 3 12 " + GetParam().count + " 0\r\n");
    EXPECT_FALSE(Store().Sized());
    ASSERT_EQ(h.ui.messages.size(), 1u);
    EXPECT_EQ(h.ui.messages[0].title, GetParam().title);
    EXPECT_EQ(h.ui.messages[0].text, GetParam().text);
    EXPECT_EQ(h.process.ends, 1);
    h.sock.Arrive("LST a@x 1 1 0\r\n");
    EXPECT_EQ(Store().ContactsReceived, 0);
    EXPECT_TRUE(h.sock.wire.isEmpty());
}

const QString kCountClosed = QStringLiteral("\r\nThe session has been closed.");

INSTANTIATE_TEST_SUITE_P(
    Counts, AnnouncedCount,
    ::testing::Values(
        CountCase{"Negative", "-1", "Lists Unreadable",
                  "The server announced the number of list records as \"-1\", which is not a number." + kCountClosed},
        CountCase{"Word", "x", "Lists Unreadable",
                  "The server announced the number of list records as \"x\", which is not a number." + kCountClosed},
        CountCase{"Plus", "+2", "Lists Unreadable",
                  "The server announced the number of list records as \"+2\", which is not a number." + kCountClosed},
        CountCase{"ControlBytesShown", QByteArray("1\x01\x7f"), "Lists Unreadable",
                  "The server announced the number of list records as \"1??\", which is not a number." + kCountClosed},
        CountCase{"LongTextShortened", QByteArray(50, 'y'), "Lists Unreadable",
                  "The server announced the number of list records as \"" + QString(40, QLatin1Char('y')) +
                      "...\", which is not a number." + kCountClosed},
        CountCase{"PastInt32", "2147483648", "Lists Too Large",
                  "The server announced 2147483648 list records, more than this program takes (1000000)." + kCountClosed},
        CountCase{"OneOverTheLimit", "1000001", "Lists Too Large",
                  "The server announced 1000001 list records, more than this program takes (1000000)." + kCountClosed},
        // Digits alone are a number however many there are, past any integer type too.
        CountCase{"PastInt64", "9223372036854775808", "Lists Too Large",
                  "The server announced 9223372036854775808 list records, more than this program takes (1000000)." +
                      kCountClosed},
        CountCase{"NineteenNines", "9999999999999999999", "Lists Too Large",
                  "The server announced 9999999999999999999 list records, more than this program takes (1000000)." +
                      kCountClosed},
        CountCase{"TwentyThreeDigits", "99999999999999999999999", "Lists Too Large",
                  "The server announced 99999999999999999999999 list records, more than this program takes "
                  "(1000000)." + kCountClosed},
        CountCase{"TwentyFiveDigits", "1234567890123456789012345", "Lists Too Large",
                  "The server announced 1234567890123456789012345 list records, more than this program takes "
                  "(1000000)." + kCountClosed},
        CountCase{"LeadingZerosDropped", "0000000000000000000001000001", "Lists Too Large",
                  "The server announced 1000001 list records, more than this program takes (1000000)." + kCountClosed},
        CountCase{"TwentyFiveDigitsAfterZeros", "0000000001234567890123456789012345", "Lists Too Large",
                  "The server announced 1234567890123456789012345 list records, more than this program takes "
                  "(1000000)." + kCountClosed},
        CountCase{"LongNumberShortened", QByteArray(50, '7'), "Lists Too Large",
                  "The server announced " + QString(40, QLatin1Char('7')) +
                      "... list records, more than this program takes (1000000)." + kCountClosed},
        CountCase{"NoContacts", "0", "", "You have no contacts! Your lists are as clean as they get :)"},
        CountCase{"NoContactsWithZeroes", "00", "", "You have no contacts! Your lists are as clean as they get :)"}),
    [](const auto& info) { return std::string(info.param.name); });

// The boxes' order compares bytes where it can; it must give the order of
// the addresses' text: letter case ignored, ties broken by the exact text.
TEST(AddressOrder, AgreesWithTheTextsOrder)
{
    const auto reference = [](const QByteArray& a, const QByteArray& b) {
        const QString ta = QString::fromUtf8(a);
        const QString tb = QString::fromUtf8(b);
        const int folded = ta.compare(tb, Qt::CaseInsensitive);
        return folded != 0 ? folded < 0 : ta < tb;
    };
    // Few pieces, so that long shared starts, case-only differences and
    // letters beyond ASCII meet often.
    const QByteArrayList pieces = {"a", "A", "b", "B", "z", "Z", "_", ".", "@", "0", "\xc3\xa4", "\xc3\x84",
                                   "\xc3\x9f", "\xc3\xa9", "\xc3\x89", "\xe2\x82\xac"};
    QRandomGenerator random(20261213);
    const auto make = [&] {
        QByteArray address;
        for (int n = int(random.bounded(1, 7)); n > 0; --n)
            address += pieces[int(random.bounded(pieces.size()))];
        return address;
    };
    for (int i = 0; i < 20000; ++i) {
        const QByteArray a = make();
        const QByteArray b = make();
        ASSERT_EQ(AddressBefore(a, b), reference(a, b)) << a.toStdString() << " vs " << b.toStdString();
    }
}

// Addresses the server may send that are not UTF-8 still take part in one
// order: these three went round in a circle when the order decoded bad bytes
// into replacement characters.
TEST(AddressOrder, SortsTheAddressesThatWentRoundInACircle)
{
    std::vector<QByteArray> addresses = {"a\xc3", "a\xc3\x80", "A\x80"};
    std::sort(addresses.begin(), addresses.end(), [](const QByteArray& a, const QByteArray& b) {
        return AddressBefore(a, b);
    });
    for (size_t i = 0; i < addresses.size(); ++i)
        for (size_t j = i + 1; j < addresses.size(); ++j)
            EXPECT_FALSE(AddressBefore(addresses[j], addresses[i]))
                << addresses[j].toHex().toStdString() << " before " << addresses[i].toHex().toStdString();
}

// Random bytes, text and not, with letters in both cases: pieces few enough
// that the same starts and case-only differences meet often.
QByteArray RandomBytes(QRandomGenerator& random)
{
    static const QByteArrayList pieces = {"a", "A", "b", "B", "@", "\x80", "\xc3", "\xc3\x80", "\xc3\xa0", "\xff",
                                          "\xe2\x82\xac", "\xe2\x84\xaa", "\xf0\x90\x90\x80", "\xef\xbc\xa1"};
    QByteArray address;
    for (int n = int(random.bounded(1, 5)); n > 0; --n)
        address += pieces[int(random.bounded(pieces.size()))];
    return address;
}

// The boxes' order is a strict weak order on any bytes: never before itself,
// never both ways, and both being before and being tied carry over.
TEST(AddressOrder, IsAStrictWeakOrderOnAnyBytes)
{
    QRandomGenerator random(20261214);
    std::vector<QByteArray> addresses;
    for (int i = 0; i < 400; ++i)
        addresses.push_back(RandomBytes(random));
    const auto before = [](const QByteArray& a, const QByteArray& b) { return AddressBefore(a, b); };
    for (const QByteArray& a : addresses) {
        ASSERT_FALSE(before(a, a)) << a.toHex().toStdString();
        for (const QByteArray& b : addresses)
            ASSERT_FALSE(before(a, b) && before(b, a)) << a.toHex().toStdString() << " " << b.toHex().toStdString();
    }
    for (int i = 0; i < 200000; ++i) {
        const QByteArray& a = addresses[size_t(random.bounded(int(addresses.size())))];
        const QByteArray& b = addresses[size_t(random.bounded(int(addresses.size())))];
        const QByteArray& c = addresses[size_t(random.bounded(int(addresses.size())))];
        const auto text = [&] { return (a.toHex() + " " + b.toHex() + " " + c.toHex()).toStdString(); };
        if (before(a, b) && before(b, c)) {
            ASSERT_TRUE(before(a, c)) << text();
        }
        const auto tied = [&](const QByteArray& x, const QByteArray& y) { return !before(x, y) && !before(y, x); };
        if (tied(a, b) && tied(b, c)) {
            ASSERT_TRUE(tied(a, c)) << text();
        }
    }
}

// Two addresses are the same member exactly when they were before the store
// kept its bytes once: UTF-8 text folded as Unicode folds it, other bytes
// with only their ASCII letters folded.
TEST(AddressSetMembership, SameAsTheFoldedCopies)
{
    const auto key = [](const QByteArray& address) {
        if (!QByteArrayView(address).isValidUtf8())
            return address.toLower();
        QStringDecoder decode(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
        return QString(decode(address)).toCaseFolded().toUtf8();
    };
    QRandomGenerator random(20261215);
    for (int i = 0; i < 50000; ++i) {
        const QByteArray a = RandomBytes(random);
        const QByteArray b = random.bounded(2) ? RandomBytes(random) : a.toUpper();
        ASSERT_EQ(CompareFolded(a, KindOf(a), b, KindOf(b)) == 0, key(a) == key(b))
            << a.toHex().toStdString() << " " << b.toHex().toStdString();
    }
    // Every character beyond ASCII folds alone as it does in its text.
    for (char32_t c = 0x80; c < 0x110000; ++c) {
        if (c >= 0xD800 && c < 0xE000)
            continue;
        const QByteArray one = QString::fromUcs4(&c, 1).toUtf8();
        const QByteArray folded = QString::fromUcs4(&c, 1).toCaseFolded().toUtf8();
        ASSERT_EQ(CompareFolded(one, KindOf(one), folded, KindOf(folded)), 0) << uint32_t(c);
    }
}

}  // namespace
