// SPDX-FileCopyrightText: 2026 Brisvane developers
// SPDX-License-Identifier: MIT

// Pieces of the service checked without starting it.
#include "Accounts.h"
#include "Challenge.h"
#include "HttpSession.h"
#include "Options.h"

#include "support/LocalService.h"

#include <gtest/gtest.h>

using namespace localservice;

// A fixed twenty-digit input against a fixed 32-character expected answer; any change to how
// ChallengeAnswer builds its result shows up here first.
TEST(ChallengeAnswer, PublishedVector)
{
    EXPECT_EQ(ChallengeAnswer("15570131571988941333"), QByteArray("8f2f5a91b72102cd28355e9fc9000d6e"));
}

// Only the shape is checked, twenty characters that are all ASCII digits, since the value differs
// on each call.
TEST(ChallengeAnswer, RandomDigits)
{
    const QByteArray d = RandomChallengeDigits();
    ASSERT_EQ(d.size(), 20);
    for (char c : d)
        EXPECT_TRUE(c >= '0' && c <= '9');
}

// The password carries an escaped comma (%2C), which must not end it; the first raw comma after
// the pwd value does, and everything after that comma, commas included, is kept whole as the
// challenge text.
TEST(LoginHeader, SplitsAtTheFirstCommaAfterThePassword)
{
    Credentials c;
    QString why;
    ASSERT_TRUE(ParseLoginAuthorization(
        "Passport1.4 OrgVerb=GET,OrgURL=http%3A%2F%2Fmessenger%2Emsn%2Ecom,sign-in=%61%40%62,"
        "pwd=%70%2C%20%C3%B6,lc=1033,id=507,tw=40",
        &c, &why))
        << why.toStdString();
    EXPECT_EQ(c.address, QByteArray("a@b"));
    EXPECT_EQ(c.password, QByteArray("p, \xC3\xB6"));
    EXPECT_EQ(c.challenge, QByteArray("lc=1033,id=507,tw=40"));
}

// DecodeEveryByteEscaped accepts only input in which every byte is a %XX escape with upper-case
// hex: a bare byte ("." or "A") or lower-case hex ("%2e") fails the whole decode.
TEST(LoginHeader, RejectsPartialOrLowerCaseEscapes)
{
    QByteArray out;
    EXPECT_TRUE(DecodeEveryByteEscaped("%41%2E", &out));
    EXPECT_FALSE(DecodeEveryByteEscaped("%41.", &out));
    EXPECT_FALSE(DecodeEveryByteEscaped("%2e", &out));
    EXPECT_FALSE(DecodeEveryByteEscaped("A", &out));
    Credentials c;
    QString why;
    // The three rejections are: a sign-in written without escapes, an OrgVerb other than GET, and
    // a header that ends at the password with no challenge after it.
    EXPECT_FALSE(ParseLoginAuthorization(
        "Passport1.4 OrgVerb=GET,OrgURL=http%3A%2F%2Fmessenger%2Emsn%2Ecom,sign-in=a@b,pwd=%70,lc=1", &c, &why));
    EXPECT_FALSE(ParseLoginAuthorization(
        "Passport1.4 OrgVerb=POST,OrgURL=http%3A%2F%2Fmessenger%2Emsn%2Ecom,sign-in=%61,pwd=%70,lc=1", &c, &why));
    EXPECT_FALSE(ParseLoginAuthorization(
        "Passport1.4 OrgVerb=GET,OrgURL=http%3A%2F%2Fmessenger%2Emsn%2Ecom,sign-in=%61,pwd=%70", &c, &why));
}

TEST(AccountFiles, ShippedFilesLoad)
{
    AccountBook book;
    QString error;
    // Both shipped files load into one book, and the lookup below uses mixed case, so Find matches
    // addresses without regard to ASCII case.
    ASSERT_TRUE(book.LoadFile(LocalService::AccountsDir() + "/demo.txt", &error)) << error.toStdString();
    ASSERT_TRUE(book.LoadFile(LocalService::AccountsDir() + "/test.txt", &error)) << error.toStdString();
    Account* demo = book.Find("Demo@Brisvane.Test");
    ASSERT_NE(demo, nullptr);
    EXPECT_EQ(demo->password, QByteArray("brisvane"));
    EXPECT_EQ(demo->LiveContacts(), 26);
    // The "stale" counts are contacts on FL without RL, and on AL or BL with neither FL nor RL;
    // the numbers 5, 4 and 3 are tied to the shipped demo file and must follow any edit to it.
    int staleFl = 0, staleAl = 0, staleBl = 0;
    for (const Contact& c : demo->contacts) {
        staleFl += (c.bits & kForward) && !(c.bits & kReverse);
        staleAl += (c.bits & kAllow) && !(c.bits & (kForward | kReverse));
        staleBl += (c.bits & kBlock) && !(c.bits & (kForward | kReverse));
    }
    EXPECT_EQ(staleFl, 5);
    EXPECT_EQ(staleAl, 4);
    EXPECT_EQ(staleBl, 3);
    Account* tester = book.Find("tester@brisvane.test");
    ASSERT_NE(tester, nullptr);
    EXPECT_EQ(tester->password, QByteArray("pa ss:w\xC3\xB6rd"));
    // An account with no contacts must still load and be found, with a live count of zero.
    ASSERT_NE(book.Find("nobody@brisvane.test"), nullptr);
    EXPECT_EQ(book.Find("nobody@brisvane.test")->LiveContacts(), 0);
}

TEST(AccountFiles, RejectsMistakes)
{
    AccountBook book;
    QString error;
    // Rejections in order: a contact before any account, FL bit 1 with no group, bit 8 with a
    // group but no FL, a group number never declared, and a second contact that differs from the
    // first only in case.
    EXPECT_FALSE(book.LoadText("contact a@b.c A 8\n", "t", &error));
    EXPECT_FALSE(book.LoadText("account a@b.c p A\ncontact x@y.z X 1\n", "t", &error));  // FL without group
    EXPECT_FALSE(book.LoadText("account a@b.c p A\ncontact x@y.z X 8 0\n", "t", &error)); // group without FL
    EXPECT_FALSE(book.LoadText("account a@b.c p A\ngroup 0 G\ncontact x@y.z X 1 1\n", "t", &error));
    EXPECT_FALSE(book.LoadText("account a@b.c p A\ncontact x@y.z X 8\ncontact X@Y.Z X 2\n", "t", &error));
    // Comment lines, blank lines, a trailing "#" comment, an escaped password and a bpr line are
    // all accepted.
    EXPECT_TRUE(book.LoadText("# c\n\naccount a@b.c p%20q A  # x\ngroup 0 G\ncontact x@y.z X 9 0\nbpr PHH 1\n",
                              "t", &error))
        << error.toStdString();
}

TEST(AccountFiles, Synthetic)
{
    AccountBook book;
    QString error;
    // The password "sec:ret" holds a colon, so the address ends at the first colon and the count
    // starts after the last one; a count of 100 yields 300 live contacts.
    ASSERT_TRUE(book.AddSynthetic("big@brisvane.test:sec:ret:100", &error)) << error.toStdString();
    Account* big = book.Find("big@brisvane.test");
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(big->password, QByteArray("sec:ret"));
    EXPECT_EQ(big->LiveContacts(), 300);
    ASSERT_NE(big->Find("fl00100@synthetic.test"), nullptr);
    // The generated block-list contacts carry the kBlock bit alone.
    EXPECT_EQ(big->Find("bl00001@synthetic.test")->bits, kBlock);
}

TEST(CommandLine, Moments)
{
    Options o;
    QString error, help;
    // "lst:3" becomes Moment::Lst with k 3, and "chg+250" becomes Moment::ChgDelay with k 250;
    // --close-at is stored as a second fails entry whose reply is Close.
    ASSERT_TRUE(ParseOptions({"--chl-at", "lst:3", "--chl-at", "chg+250", "--fail", "ns-usr-s:OUT-OTH",
                              "--close-at", "rem", "--split", "1", "--passport", "redirect2"},
                             &o, &error, &help))
        << error.toStdString();
    ASSERT_EQ(o.challenges.size(), 2);
    EXPECT_EQ(o.challenges[0].at, Moment::Lst);
    EXPECT_EQ(o.challenges[0].k, 3);
    EXPECT_EQ(o.challenges[1].at, Moment::ChgDelay);
    EXPECT_EQ(o.challenges[1].k, 250);
    ASSERT_EQ(o.fails.size(), 2);
    EXPECT_EQ(o.fails[0].when.at, Moment::NsUsrS);
    EXPECT_EQ(o.fails[0].reply, FailReply::OutOth);
    EXPECT_EQ(o.fails[1].when.at, Moment::Rem);
    EXPECT_EQ(o.fails[1].reply, FailReply::Close);
    EXPECT_EQ(o.passport, PassportMode::Redirect2);
    // Each bad call below fails on its own, with the same Options object reused after the
    // successful parse.
    EXPECT_FALSE(ParseOptions({"--fail", "syn:500"}, &o, &error, &help));
    EXPECT_FALSE(ParseOptions({"--chl-at", "rem"}, &o, &error, &help));
    EXPECT_FALSE(ParseOptions({"--cert", "bad"}, &o, &error, &help));
}

TEST(CommandLine, NewSwitches)
{
    Options o;
    QString error, help;
    // Switch values are percent-decoded, and "%0d" here shows that lower-case hex is allowed in
    // these switches.
    ASSERT_TRUE(ParseOptions({"--silent-at", "chg+40", "--fail", "chg+5:911", "--inject", "usr-ok=a%3Db%0d%0A",
                              "--inject", "lst:0=%FF", "--lst-raw", "2=%01", "--lst-raw", "1=", "--ticket", "t=%27",
                              "--dalogin", "%01", "--location", "x", "--twn-challenge", "lc=1%7F",
                              "--extra-contact", "a@b.c:1:%FF", "--passport", "no-ticket"},
                             &o, &error, &help))
        << error.toStdString();
    // --silent-at is stored as a fails entry with reply Silent, after the --fail entry, because
    // the entries follow the command-line order.
    ASSERT_EQ(o.fails.size(), 2);
    EXPECT_EQ(o.fails[0].when.at, Moment::ChgDelay);
    EXPECT_EQ(o.fails[0].when.k, 5);
    EXPECT_EQ(o.fails[1].when.k, 40);
    EXPECT_EQ(o.fails[1].reply, FailReply::Silent);
    ASSERT_EQ(o.injections.size(), 2);
    EXPECT_EQ(o.injections[0].when.at, Moment::UsrOk);
    EXPECT_EQ(o.injections[0].bytes, QByteArray("a=b\r\n"));
    EXPECT_EQ(o.injections[1].when.at, Moment::Lst);
    EXPECT_EQ(o.injections[1].bytes, QByteArray("\xFF"));
    EXPECT_EQ(o.lstRaw.value(2), QByteArray("\x01"));
    // "1=" with an empty value still creates key 1 in lstRaw.
    EXPECT_TRUE(o.lstRaw.contains(1));
    EXPECT_EQ(o.ticket, QByteArray("t='"));
    EXPECT_EQ(o.daLogin, QByteArray("\x01"));
    EXPECT_EQ(o.location, QByteArray("x"));
    EXPECT_EQ(o.twnChallenge, QByteArray("lc=1\x7F"));
    // --extra-contact is kept as its raw text; decoding happens later, in AddExtraContact.
    EXPECT_EQ(o.extraContacts, QStringList{"a@b.c:1:%FF"});
    EXPECT_EQ(o.passport, PassportMode::NoTicket);

    const QStringList bad[] = {
        {"--silent-at", "usr-ok"},       // no reply to withhold there
        {"--silent-at", "chg+"},
        {"--fail", "chg+x:close"},
        {"--inject", "syn"},
        {"--inject", "syn="},
        {"--inject", "nowhere=x"},
        {"--inject", "syn=%G0"},
        {"--inject", "syn=%0"},
        {"--lst-raw", "0=x"},
        {"--lst-raw", "x"},
        {"--lst-raw", "1=a", "--lst-raw", "1=b"},
        {"--ticket", "%"},
        {"--twn-challenge", "a%zz"},
        {"--passport", "empty"},
    };
    for (const QStringList& args : bad)
        EXPECT_FALSE(ParseOptions(args, &o, &error, &help)) << args.join(' ').toStdString();
}

TEST(AccountFiles, ExtraContact)
{
    AccountBook book;
    QString error;
    ASSERT_TRUE(book.LoadFile(LocalService::AccountsDir() + "/test.txt", &error)) << error.toStdString();
    // The address is everything after the second colon, so it may itself hold colons; "%01:%0a@X"
    // decodes and folds to "\x01:\n@x".
    ASSERT_TRUE(book.AddExtraContact("Tester@brisvane.test:5:%01:%0a@X", &error)) << error.toStdString();
    ASSERT_TRUE(book.AddExtraContact("nobody@brisvane.test:1:%C9", &error)) << error.toStdString();
    Account* tester = book.Find("tester@brisvane.test");
    EXPECT_EQ(tester->LiveContacts(), 7);
    const Contact* c = tester->Find("\x01:\n@x");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->friendly, QByteArray("x"));
    EXPECT_EQ(c->bits, 5);
    // Bits 5 include FL (bit 1), and the account has group 0, so the contact is put into group 0.
    EXPECT_EQ(c->groups, QList<int>{0});
    // No groups on the account: none on the contact either, FL or not.
    const Contact* d = book.Find("nobody@brisvane.test")->Find("\xC9");
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(d->groups.isEmpty());
    EXPECT_EQ(book.Find("nobody@brisvane.test")->Find("\xE9"), nullptr);  // only ASCII is folded

    // Rejected: an unknown account, bits 0 or 16 (outside 1 to 15), an empty or missing address,
    // an unfinished escape, an address matching one the account already has apart from case, and
    // non-numeric bits.
    for (const char* bad : {"who@x.test:1:a@b", "tester@brisvane.test:0:a@b", "tester@brisvane.test:16:a@b",
                            "tester@brisvane.test:1:", "tester@brisvane.test:1:%2", "tester@brisvane.test:1",
                            "tester@brisvane.test:1:ONE@example.com", "tester@brisvane.test:x:a@b"})
        EXPECT_FALSE(book.AddExtraContact(bad, &error)) << bad;
}

TEST(CommandLine, RemPassportAndSynSwitches)
{
    Options o;
    QString error, help;
    ASSERT_TRUE(ParseOptions({"--rem-refuse", "A@B.c", "--rem-refuse", "x%3D@y=911", "--rem-refuse", "%FF@z=000",
                              "--rem-delay", "250", "--passport-hold", "0", "--twn-twice", "at-login",
                              "--syn-count", "-1 x"},
                             &o, &error, &help))
        << error.toStdString();
    EXPECT_EQ(o.remRefuse.size(), 3);
    EXPECT_EQ(o.remRefuse.value("a@b.c"), QByteArray("216"));
    EXPECT_EQ(o.remRefuse.value("x=@y"), QByteArray("911"));
    // The code is kept as its three characters of text, so "000" stays "000" rather than becoming
    // zero.
    EXPECT_EQ(o.remRefuse.value("\xFF@z"), QByteArray("000"));
    EXPECT_EQ(o.remDelay, 250);
    EXPECT_FALSE(o.remSilent);
    EXPECT_EQ(o.passportHold, 0);
    EXPECT_EQ(o.twnTwice, TwnTwice::AtLogin);
    // --syn-count takes any text verbatim, spaces included.
    EXPECT_EQ(o.synCount, QByteArray("-1 x"));

    ASSERT_TRUE(ParseOptions({"--rem-silent", "--twn-twice", "at-once", "--syn-count", ""}, &o, &error, &help));
    EXPECT_TRUE(o.remSilent);
    EXPECT_EQ(o.twnTwice, TwnTwice::AtOnce);
    // An empty --syn-count is a set value, distinct from the absent state checked below.
    EXPECT_EQ(o.synCount, QByteArray(""));
    // Parsing an empty argument list resets a reused Options object to its defaults.
    ASSERT_TRUE(ParseOptions({}, &o, &error, &help));
    EXPECT_TRUE(o.remRefuse.isEmpty());
    EXPECT_EQ(o.twnTwice, TwnTwice::No);
    EXPECT_FALSE(o.synCount.has_value());

    // A refuse code must be exactly three digits and the address non-empty, correctly escaped and
    // given once ignoring case; --rem-delay must be a whole number from 0 to 600000 and cannot be
    // combined with --rem-silent.
    const QStringList bad[] = {
        {"--rem-refuse", "a@b=21"},
        {"--rem-refuse", "a@b=2160"},
        {"--rem-refuse", "a@b=x16"},
        {"--rem-refuse", "a@b="},
        {"--rem-refuse", "=216"},
        {"--rem-refuse", "a%G0@b"},
        {"--rem-refuse", "a@b", "--rem-refuse", "A@B=911"},
        {"--rem-delay", "-1"},
        {"--rem-delay", "600001"},
        {"--rem-delay", "1s"},
        {"--rem-silent", "--rem-delay", "5"},
        {"--passport-hold", "x"},
        {"--twn-twice", "twice"},
    };
    for (const QStringList& args : bad)
        EXPECT_FALSE(ParseOptions(args, &o, &error, &help)) << args.join(' ').toStdString();
}

TEST(CommandLine, HelpNamesEverySwitch)
{
    Options o;
    QString error, help;
    ASSERT_TRUE(ParseOptions({"--help"}, &o, &error, &help));
    // Each usage string must appear exactly as written, placeholder included, so renaming a
    // placeholder in the help text breaks this test.
    for (const char* name : {"--rem-refuse <address[=code]>", "--rem-delay <ms>", "--rem-silent",
                             "--passport-hold <ms>", "--twn-twice <at-once|at-login>", "--syn-count <text>",
                             "--extra-contact <account:bits:address>"})
        EXPECT_TRUE(help.contains(QLatin1String(name))) << name;
}
