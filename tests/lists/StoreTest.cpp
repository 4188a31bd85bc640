#include "ListsFixture.h"

namespace {

using ListStore = ListsFixture;

TEST_F(ListStore, FilesEachRecordByItsBits)
{
    Download({{"eleven@x.org", 11}, {"reverse@x.org", 8}, {"none@x.org", 0}, {"high@x.org", 16},
              {"block@x.org", 4}, {"all@x.org", 15}});
    ContactStore& s = Store();
    EXPECT_EQ(s.ContactsReceived, 6);
    EXPECT_EQ(s.colFL, (std::vector<QByteArray>{"eleven@x.org", "all@x.org"}));
    EXPECT_EQ(s.colAL, (std::vector<QByteArray>{"eleven@x.org", "all@x.org"}));
    EXPECT_EQ(s.colBL, (std::vector<QByteArray>{"block@x.org", "all@x.org"}));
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
    EXPECT_EQ(Store().colFL, (std::vector<QByteArray>{"zed@x.org", "amy@x.org", "zed@x.org"}));
    EXPECT_EQ(Store().FLAddresses.Size(), 2);
}

TEST(AddressSetMembership, WholeAddressIgnoringCase)
{
    AddressSet set;
    set.Add("Some.One@Example.COM");
    EXPECT_TRUE(set.Contains("some.one@example.com"));
    EXPECT_TRUE(set.Contains("SOME.ONE@EXAMPLE.COM"));
    EXPECT_FALSE(set.Contains("one@example.com"));
    EXPECT_FALSE(set.Contains("xsome.one@example.com"));
    EXPECT_FALSE(set.Contains("some.one@example.co"));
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
TEST_F(ListStore, IgnoresMalformedLines)
{
    for (const char* line : {"LST early@x 1 1 0", "SYN 3", "SYN 3 12", "SYN 3 12 -1 0", "SYN 3 12 x 0",
                             "SYN 3 12 99999999999 0", "SYN 3 12 +2 0"}) {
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
    EXPECT_EQ(Store().colFL, std::vector<QByteArray>{"a@x"});
    EXPECT_EQ(Store().colAL, std::vector<QByteArray>{"b@x"});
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
    EXPECT_EQ(Store().colFL, std::vector<QByteArray>{"good@x"});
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
                      MalformedCase{"Tab", QByteArray("LST a\t@x x 11 0")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ListStore, AHugeAnnouncementReservesNothingUpFront)
{
    h.app->Protocol().ProcessLine("SYN 3 12 2147483647 0");
    EXPECT_EQ(Store().Announced, 2147483647);
    h.app->Protocol().ProcessLine("LST a@x 1 1 0");
    EXPECT_EQ(Status(), " Receiving Lists: 0%");
    EXPECT_LT(Store().Contacts.capacity(), 100000u);
}

}  // namespace
