// The board's rules as tables: names, option-set keys, the length of play,
// the order of equal scores and the work queue's leases (on both databases).
#include <gtest/gtest.h>

#include <vector>

#include "bride.h"
#include "bstore.h"
#include "fixture.h"
#include "options.h"

TEST(BoardName, Table) {
  struct Case {
    std::string raw;
    bool taken;
    std::string name;  // as stored when taken
  };
  const std::vector<Case> cases = {
      {"Ann", true, "Ann"},
      {"  Ann Lee  ", true, "Ann Lee"},  // trimmed, inner space kept
      {"", false, ""},
      {"    ", false, ""},
      {"abcdefghijklmnop", true, "abcdefghijklmnop"},  // 16
      {"abcdefghijklmnopq", false, ""},                // 17
      {"  abcdefghijklmnop  ", true, "abcdefghijklmnop"},
      {"Zoë", true, "Zoë"},
      {"ÅÅÅÅÅÅÅÅÅÅÅÅÅÅÅÅ", true, "ÅÅÅÅÅÅÅÅÅÅÅÅÅÅÅÅ"},  // 16 characters, 32 bytes
      {"日本語の名前", true, "日本語の名前"},
      {"<b>bold</b>", true, "<b>bold</b>"},  // markup is text: the page shows it as such
      {"Robert'); --", true, "Robert'); --"},
      {"a\tb", false, ""},
      {"a\nb", false, ""},
      {std::string("a\0b", 3), false, ""},
      {"\x7f", false, ""},
      {"\xc2\x85", false, ""},          // NEL, a C1 control
      {"\xff", false, ""},              // not UTF-8
      {"\xc0\x80", false, ""},          // overlong
      {"\xed\xa0\x80", false, ""},      // a surrogate
      {"\xe2\x80\xae" "abc", false, ""},  // right-to-left override
      {"\xe2\x80\x8b", false, ""},      // zero-width space
      {"\xef\xbb\xbf" "x", false, ""},  // byte order mark
      {"caf\xc3", false, ""},           // cut inside a character
  };
  for (const Case &c : cases) {
    std::string name = "unchanged", reason;
    EXPECT_EQ(BRIDEName(c.raw, &name, &reason), c.taken ? 1 : 0) << "name \"" << c.raw << "\"";
    if (c.taken) {
      EXPECT_EQ(name, c.name);
    } else {
      EXPECT_FALSE(reason.empty()) << c.raw;
    }
  }
}

TEST(BoardOptionKey, FromTheRide) {
  struct Case {
    std::vector<const char *> argv;
    std::string key;
  };
  const std::vector<Case> cases = {
      {{}, ""},
      {{"--lives", "3"}, ""},  // a default is no option
      {{"--lives", "1", "--emax", "130"}, "emax=130,lives=1"},
      {{"--emax", "130", "--lives", "1"}, "emax=130,lives=1"},
      {{"--lives", "1", "--lives", "2"}, "lives=1"},  // the game reads the first
      {{"--lives"}, ""},                              // no value: the default
      {{"--colour", "3"}, ""},                        // the game ignores it
      {{"--lives", "01"}, "lives=1"},
      {{"--lives", " +1x"}, "lives=1"},  // atoi's reading
      {{"--speed", "abc"}, "speed=0"},
      {{"--speed", "99999999999"}, "speed=2147483647"},
      {{"-lives", "1"}, ""},
      {{"--lives=1"}, ""},
      {{"--xscreen", "640", "--yscreen", "480", "--depth", "32"}, "depth=32,xscreen=640,yscreen=480"},
      {{"--level", "--lives", "--lives", "2"}, "level=0,lives=0"},  // a value may start with dashes
  };
  for (const Case &c : cases) {
    RIDEINFO info = {};
    info.argc = static_cast<int>(c.argv.size());
    for (size_t i = 0; i < c.argv.size(); i++) info.argv[i] = c.argv[i];
    std::string shown;
    for (const char *arg : c.argv) shown += std::string(arg) + " ";
    EXPECT_EQ(BRIDEOptionKey(info), c.key) << shown;
  }
}

TEST(BoardOptionKey, FromTheAddress) {
  struct Case {
    std::string list;
    bool taken;
    std::string key;
  };
  const std::vector<Case> cases = {
      {"", true, ""},
      {"lives=1,emax=130", true, "emax=130,lives=1"},
      {"emax=130,lives=1", true, "emax=130,lives=1"},
      {"lives=3", true, ""},
      {"lives=-5", true, "lives=-5"},
      {"speed=2147483647", true, "speed=2147483647"},
      {"lives=1,lives=2", false, ""},
      {"colour=1", false, ""},
      {"lives=", false, ""},
      {"lives", false, ""},
      {"lives=01", false, ""},
      {"lives=1,", false, ""},
      {",lives=1", false, ""},
      {"lives=99999999999", false, ""},
      {"lives=1;DROP TABLE rides", false, ""},
  };
  for (const Case &c : cases) {
    std::string key = "unchanged";
    EXPECT_EQ(BRIDECanonicalKey(c.list, &key), c.taken ? 1 : 0) << c.list;
    if (c.taken) EXPECT_EQ(key, c.key) << c.list;
  }
}

// The key reads the game's own table of options, the one its start-up and
// help listing read: each option off its default is named, from a ride's
// command line and from an address alike.
TEST(BoardOptionKey, NamesEveryOptionTheGameReads) {
  for (const OPTION &option : OPTTable) {
    const std::string flag = std::string("--") + option.key;
    const std::string value = std::to_string(option.defaultValue + 1);
    const std::string pair = std::string(option.key) + "=" + value;
    RIDEINFO info = {};
    info.argc = 2;
    info.argv[0] = flag.c_str();
    info.argv[1] = value.c_str();
    EXPECT_EQ(BRIDEOptionKey(info), pair);
    std::string key;
    EXPECT_EQ(BRIDECanonicalKey(pair, &key), 1) << pair;
    EXPECT_EQ(key, pair);
  }
}

TEST(BoardPlayMillis, Table) {
  struct Case {
    std::vector<uint8_t> entries;
    uint64_t millis;
  };
  const std::vector<Case> cases = {
      {{0x05, 0x81}, 0},                                // one reading
      {{0x05, 0x0a, 0x81, 0x7f}, 137},                  // 5, 15, 142
      {{0x80, 0x10, 0x27, 0, 0, 0x82, 3, 0x14}, 20},    // 10000 then 10020
      {{0x80, 0xf0, 0xff, 0xff, 0xff, 0x20}, 32},       // the clock wraps
      {{0x84, 1, 0, 0, 0, 0x01, 0x83, 3, 0x80, 0xe8, 0x03, 0, 0}, 1000},
      {{0x81, 0x82, 1}, 0},                             // no clock at all
  };
  for (const Case &c : cases) {
    std::vector<uint8_t> ride(RIDE_HEADER + c.entries.size());
    const uint8_t noOptions[1] = {};
    const size_t at = RIDEStart(ride.data(), noOptions, 0);
    std::copy(c.entries.begin(), c.entries.end(), ride.begin() + at);
    RIDESeal(ride.data(), ride.size(), 0, 0);
    RIDEINFO info;
    char error[128];
    ASSERT_EQ(RIDECheck(ride.data(), ride.size(), &info, error, sizeof error), 1) << error;
    EXPECT_EQ(BRIDEPlayMillis(ride.data(), info), c.millis);
  }
}

class BoardStore : public testing::TestWithParam<Database> {
 protected:
  void SetUp() override {
    if (GetParam() == Database::kPostgres && PostgresUrl().empty())
      GTEST_SKIP() << "no PostgreSQL (./dev board-test starts one)";
    database_ = std::make_unique<TestDatabase>(GetParam());
    store_ = BSTOREOpen(database_->url(), 2);
  }
  static BSTORENEW Ride(const std::string &bytes, const std::string &options = "", long long submitted = 0) {
    BSTORENEW ride;
    ride.sha256 = BRIDESha256(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());
    ride.name = "rider " + bytes;
    ride.options = options;
    ride.address = ride.submitter = "127.0.0.1";
    ride.bytes = bytes;
    ride.submitted = submitted;
    return ride;
  }
  long long Add(const std::string &bytes, const std::string &options, long long submitted) {
    return store_->Add(Ride(bytes, options, submitted), BSTOREBOUNDS()).id;
  }
  std::unique_ptr<TestDatabase> database_;
  std::unique_ptr<BSTORE> store_;
};

TEST_P(BoardStore, EqualScoresRankTheEarlierSubmissionFirst) {
  struct Case {
    std::string bytes;
    std::string options;
    long long submitted;
    bool verified;
    int score;
    int rank;  // 0: not on the default board
  };
  const std::vector<Case> cases = {
      {"a", "", 1000, true, 10, 3},
      {"b", "", 2000, true, 20, 1},
      {"c", "", 500, true, 10, 2},          // same score, earlier
      {"d", "", 1000, true, 10, 4},         // same score and time, later id
      {"e", "", 100, false, 99, 0},         // rejected
      {"f", "lives=1", 100, true, 99, 0},   // another board
      {"g", "", 3000, true, -5, 5},
  };
  std::vector<long long> ids;
  for (const Case &c : cases) ids.push_back(Add(c.bytes, c.options, c.submitted));
  for (size_t i = 0; i < cases.size(); i++) store_->Finish(ids[i], cases[i].verified, cases[i].score, "", 0);

  const std::vector<BSTORERIDE> board = store_->Board("", 100);
  std::vector<long long> expected(5);
  for (size_t i = 0; i < cases.size(); i++) {
    if (cases[i].rank) expected[cases[i].rank - 1] = ids[i];
    BSTORERIDE found;
    ASSERT_EQ(store_->Find(ids[i], &found), 1);
    EXPECT_EQ(found.rank, cases[i].options.empty() ? cases[i].rank : 1) << cases[i].bytes;
  }
  std::vector<long long> listed;
  for (const BSTORERIDE &ride : board) listed.push_back(ride.id);
  EXPECT_EQ(listed, expected);
  EXPECT_EQ(store_->Board("", 2).size(), 2u);
  ASSERT_EQ(store_->Board("lives=1", 100).size(), 1u);
}

TEST_P(BoardStore, LeasesRunOutAndTheRideIsTakenAgain) {
  const long long first = Add("one", "", 0), second = Add("two", "", 0);
  struct Step {
    long long now;
    long long taken;  // 0: nothing to take
    int attempts;
    bool finish;  // record a verdict for what was taken
  };
  const std::vector<Step> steps = {
      {0, first, 1, false},      // leased until 1000
      {500, second, 1, false},   // the first is leased: the next one
      {999, 0, 0, false},        // both leased
      {1000, first, 2, false},   // the first's lease ran out: its worker died
      {1499, 0, 0, false},
      {1500, second, 2, true},   // taken again and finished
      {5000, first, 3, true},
      {9000, 0, 0, false},       // finished rides are not taken again
  };
  for (const Step &step : steps) {
    BSTOREWORK work;
    const int taken = store_->Claim(step.now, 1000, &work);
    ASSERT_EQ(taken, step.taken ? 1 : 0) << "at " << step.now;
    if (!taken) continue;
    EXPECT_EQ(work.id, step.taken) << "at " << step.now;
    EXPECT_EQ(work.attempts, step.attempts) << "at " << step.now;
    EXPECT_EQ(work.bytes, work.id == first ? "one" : "two");
    if (step.finish) store_->Finish(work.id, true, 1, "", step.now);
  }
}

TEST_P(BoardStore, TheSameBytesAreStoredOnce) {
  const long long id = Add("same", "", 1);
  BSTORENEW again;
  again.sha256 = BRIDESha256(reinterpret_cast<const uint8_t *>("same"), 4);
  again.name = "someone else";
  again.address = "127.0.0.2";
  again.bytes = "same";
  const BSTOREADDED added = store_->Add(again, BSTOREBOUNDS());
  EXPECT_EQ(added.id, id);
  EXPECT_EQ(added.outcome, BSTORE_DUPLICATE);
  BSTORERIDE found;
  ASSERT_EQ(store_->Find(id, &found), 1);
  EXPECT_EQ(found.name, "rider same");
}

TEST_P(BoardStore, AFinishedRideKeepsItsFirstVerdict) {
  const long long id = Add("x", "", 1);
  store_->Finish(id, false, 0, "differs", 2);
  store_->Finish(id, true, 50, "", 3);  // a second worker whose lease had run out
  BSTORERIDE found;
  ASSERT_EQ(store_->Find(id, &found), 1);
  EXPECT_EQ(found.status, "rejected");
  EXPECT_EQ(found.reason, "differs");
  std::string bytes;
  EXPECT_EQ(store_->Bytes(id, &bytes), 0);  // only listed rides are served
}

INSTANTIATE_TEST_SUITE_P(Both, BoardStore, testing::Values(Database::kSqlite, Database::kPostgres),
                         [](const testing::TestParamInfo<Database> &info) { return DatabaseName(info.param); });
