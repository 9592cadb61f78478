// The board's rules as tables: names, option-set keys, the length of play,
// the order of equal scores and the work queue's leases (on both databases),
// the answers kept in memory, and the replay's priority and deadline.
#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <thread>
#include <vector>

#include "bcache.h"
#include "bride.h"
#include "bstore.h"
#include "bverify.h"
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
      // Normalised (NFKC): compatibility forms as plain letters and spaces.
      {"\xef\xbc\xa1nn", true, "Ann"},                  // full-width A
      {"\xef\xac\x81sh", true, "fish"},                 // the fi ligature
      {"Ann\xc2\xa0Lee", true, "Ann Lee"},               // no-break space
      {"\xe3\x80\x80" "Ann\xe3\x80\x80", true, "Ann"},  // ideographic spaces, trimmed
      {"Zoe\xcc\x88", true, "Zo\xc3\xab"},             // e and a combining diaeresis: one letter
      // Names that show nothing.
      {"\xc2\xa0\xc2\xa0\xc2\xa0", false, ""},          // only no-break spaces
      {"\xe3\x80\x80", false, ""},                     // only an ideographic space
      {"\xe3\x85\xa4", false, ""},                     // U+3164 Hangul filler
      {"\xe1\x85\x9f", false, ""},                     // U+115F Hangul choseong filler
      {"\xef\xbe\xa0", false, ""},                     // U+FFA0 half-width Hangul filler
      {"\xe2\xa0\x80\xe2\xa0\x80", false, ""},          // U+2800 Braille blank
      {"\xcc\x81\xcc\x81", false, ""},                // marks alone
      {"Ann\xd8\x9c", false, ""},                       // U+061C Arabic letter mark
      {"Ann\xe2\x80\xa8Lee", false, ""},               // U+2028 line separator
      {"Ann\xe2\x80\xa9", false, ""},                  // U+2029 paragraph separator
      {"A\xc2\xadnn", false, ""},                       // soft hyphen, a format character
      {"Ann\xe3\x85\xa4", false, ""},                  // a filler beside letters is hidden all the same
      {"\xee\x80\x80", false, ""},                     // private use
      // Marks: up to three on a letter.
      {"x\xcc\x81\xcc\x82\xcc\x83", true, "x\xcc\x81\xcc\x82\xcc\x83"},
      {"x\xcc\x81\xcc\x82\xcc\x83\xcc\x84", false, ""},
      {"a\xcc\x81\xcc\x82\xcc\x83\xcc\x84", true, "\xc3\xa1\xcc\x82\xcc\x83\xcc\x84"},  // the first joins the a
      {"Z\xcd\x91\xcd\x92\xcd\x93\xcd\x94\xcd\x95\xcd\x96\xcd\x97\xcd\x98\xcd\x99\xcd\x9a\xcd\x9b\xcd\x9c\xcd\x9d\xcd\x9e\xcd\x9f", false, ""},  // 15
      // One script each; Han goes with the kana and Hangul.
      {"\xd0\x90" "nn", false, ""},                        // Cyrillic A, Latin nn
      {"\xd0\x90\xd0\xbd\xd0\xbd", true, "\xd0\x90\xd0\xbd\xd0\xbd"},  // all Cyrillic
      {"p\xce\xb1ypal", false, ""},                     // a Greek alpha in Latin
      {"\xce\x9d\xce\xaf\xce\xba\xce\xb7 7", true, "\xce\x9d\xce\xaf\xce\xba\xce\xb7 7"},  // Greek and a digit
      {"\xed\x95\x9c\xea\xb5\xad\xe8\xaa\x9e", true, "\xed\x95\x9c\xea\xb5\xad\xe8\xaa\x9e"},  // Hangul and Han
      {"\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d", true, "\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d"},  // Hebrew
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

// An IPv6 sender is counted by its /64; IPv4 by its address.
TEST(BoardSubmitter, Table) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"127.0.0.1", "127.0.0.1"},
      {"203.0.113.9", "203.0.113.9"},
      {"::ffff:203.0.113.9", "203.0.113.9"},
      {"2001:db8:1:2:3:4:5:6", "2001:db8:1:2::/64"},
      {"2001:db8:1:2:ffff:ffff:ffff:ffff", "2001:db8:1:2::/64"},
      {"2001:db8:1:3::1", "2001:db8:1:3::/64"},
      {"::1", "::/64"},
  };
  for (const auto &[address, submitter] : cases) EXPECT_EQ(BRIDESubmitter(address), submitter) << address;
}

// The screens, depths and sheets the board replays.
TEST(BoardOptionsTaken, Table) {
  struct Case {
    std::vector<const char *> argv;
    bool taken;
    std::string reason;  // a part of it
  };
  const std::vector<Case> cases = {
      {{}, true, ""},
      {{"--xscreen", "640", "--yscreen", "480", "--depth", "32", "--scaler", "4"}, true, ""},
      {{"--xscreen", "160", "--yscreen", "120", "--depth", "8", "--scaler", "1"}, true, ""},
      {{"--depth", "24"}, true, ""},
      {{"--xscreen", "2500", "--yscreen", "10000"}, false, "640 x 480, not 2500 x 10000"},
      {{"--xscreen", "641"}, false, "not 641 x 240"},
      {{"--yscreen", "481"}, false, "not 320 x 481"},
      {{"--xscreen", "159"}, false, "160 x 120"},
      {{"--xscreen", "-320"}, false, "160 x 120"},
      {{"--depth", "15"}, false, "not 15"},
      {{"--depth", "0"}, false, "not 0"},
      {{"--scaler", "5"}, false, "scaler"},
      {{"--scaler", "0"}, false, "scaler"},
      {{"--lives", "9", "--speed", "400"}, true, ""},  // play options are the rider's
  };
  for (const Case &c : cases) {
    RIDEINFO info = {};
    info.argc = static_cast<int>(c.argv.size());
    for (size_t i = 0; i < c.argv.size(); i++) info.argv[i] = c.argv[i];
    std::string reason;
    EXPECT_EQ(BRIDEOptionsTaken(info, &reason), c.taken ? 1 : 0) << c.reason;
    if (!c.taken) EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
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
    const size_t at = RIDEStart(ride.data(), 0, noOptions, 0);
    std::copy(c.entries.begin(), c.entries.end(), ride.begin() + at);
    RIDESeal(ride.data(), ride.size(), 0, 0);
    RIDEINFO info;
    char error[128];
    ASSERT_EQ(RIDECheck(ride.data(), ride.size(), &info, error, sizeof error), 1) << error;
    EXPECT_EQ(BRIDEPlayMillis(ride.data(), info), c.millis);
  }
}

class BoardStore : public StoreTest {
 protected:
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
  // The length of a ride's bytes as the database holds them.
  long long StoredBytes(long long id) {
    const std::vector<std::string> rows =
        DatabaseSql(GetParam(), database_->url(), "SELECT length(bytes) FROM rides WHERE id = " + std::to_string(id));
    return rows.empty() ? -1 : std::stoll(rows[0]);
  }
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

  const std::vector<BSTORERIDE> board = store_->Board("", "unranked", 100);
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
  EXPECT_EQ(store_->Listings(), 6);  // the rejected one not
  EXPECT_EQ(store_->Board("", "unranked", 2).size(), 2u);
  ASSERT_EQ(store_->Board("lives=1", "unranked", 100).size(), 1u);
}

// Ranks summed from the score buckets agree with the board's order for
// scores across every level: both ends of int, neighbours across bucket
// edges, negatives, ties.
TEST_P(BoardStore, RanksAgreeWithTheBoardAcrossScoreBuckets) {
  const std::vector<int> scores = {INT_MAX, INT_MIN, 0, -1, 1, 15, 16, 17, 255, 256, 4095, 4096, 65535, 65536,
                                   1 << 20, (1 << 20) - 1, 1 << 28, -(1 << 28), 700, 700, 700, 685, -5, 99999};
  std::vector<long long> ids;
  for (size_t i = 0; i < scores.size(); i++) {
    ids.push_back(Add("ride " + std::to_string(i), "", 1000 - static_cast<long long>(i % 3)));
    store_->Finish(ids.back(), true, scores[i], "", 0);
  }
  std::map<long long, int> rankOf;
  const std::vector<BSTORERIDE> board = store_->Board("", "unranked", 100);
  ASSERT_EQ(board.size(), scores.size());
  for (const BSTORERIDE &ride : board) rankOf[ride.id] = ride.rank;
  for (size_t i = 0; i < ids.size(); i++) {
    BSTORERIDE found;
    ASSERT_EQ(store_->Find(ids[i], &found), 1);
    EXPECT_EQ(found.rank, rankOf[ids[i]]) << "score " << scores[i];
  }
  // A better ride on another table counts on that table only.
  BSTORENEW ranked = Ride("ranked ride");
  ranked.listing = "ranked";
  store_->Finish(store_->Add(ranked, BSTOREBOUNDS()).id, true, INT_MAX, "", 0);
  for (size_t i = 0; i < ids.size(); i++) {
    BSTORERIDE found;
    ASSERT_EQ(store_->Find(ids[i], &found), 1);
    EXPECT_EQ(found.rank, rankOf[ids[i]]) << "score " << scores[i] << " beside a ranked ride";
  }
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
  EXPECT_EQ(store_->Listings(), 0);  // nothing new to show
  BSTORERIDE found;
  ASSERT_EQ(store_->Find(id, &found), 1);
  EXPECT_EQ(found.status, "rejected");
  EXPECT_EQ(found.reason, "differs");
  std::string bytes;
  EXPECT_EQ(store_->Bytes(id, &bytes), 0);  // only listed rides are served
}

// Each bound on the queue, in processor seconds of replay: one submitter's
// and everyone's. A submitter with nothing queued is always taken.
TEST_P(BoardStore, TheQueueIsBoundedPerSubmitterAndInAll) {
  struct Step {
    std::string bytes, submitter;
    int work;
    int outcome;
    long long queued;  // the work ahead when refused
  };
  const BSTOREBOUNDS bounds = {100, 250};
  const std::vector<Step> steps = {
      {"a1", "a", 60, BSTORE_ADDED, 0},
      {"a2", "a", 40, BSTORE_ADDED, 0},            // a: 100, just in
      {"a3", "a", 1, BSTORE_SUBMITTER_FULL, 100},  // 101
      {"b1", "b", 90, BSTORE_ADDED, 0},            // all: 190
      {"b2", "b", 20, BSTORE_SUBMITTER_FULL, 90},
      {"c1", "c", 70, BSTORE_QUEUE_FULL, 190},     // c has nothing queued, but all would be 260
      {"d1", "d", 60, BSTORE_ADDED, 0},            // all: 250, just in
      {"a1", "z", 60, BSTORE_DUPLICATE, 0},        // the same bytes need no room
      {"done", "", 0, 0, 0},                       // every verdict given: the room is free
      {"e1", "e", 500, BSTORE_ADDED, 0},           // more than both bounds, into an empty queue
      {"f1", "f", 1, BSTORE_QUEUE_FULL, 500},
      {"done", "", 0, 0, 0},
      {"a3", "a", 1, BSTORE_ADDED, 0},
  };
  for (const Step &step : steps) {
    if (step.bytes == "done") {
      BSTOREWORK work;
      while (store_->Claim(0, 1000, &work)) store_->Finish(work.id, false, 0, "", 0);
      continue;
    }
    BSTORENEW ride = Ride(step.bytes);
    ride.submitter = step.submitter;
    ride.work = step.work;
    const BSTOREADDED added = store_->Add(ride, bounds);
    EXPECT_EQ(added.outcome, step.outcome) << step.bytes;
    EXPECT_EQ(added.queued, step.queued) << step.bytes;
  }
}

// A ride claiming the result (options, score, picture) of one queued or
// listed is that ride; one claiming a rejected ride's result is replayed.
TEST_P(BoardStore, OneResultIsVerifiedOnce) {
  const auto add = [&](const std::string &bytes, const std::string &result) {
    BSTORENEW ride = Ride(bytes);
    ride.result = result;
    return store_->Add(ride, BSTOREBOUNDS());
  };
  const BSTOREADDED queued = add("one", "100 ab ");
  EXPECT_EQ(add("one again", "100 ab ").id, queued.id);
  EXPECT_EQ(add("one again", "100 ab ").outcome, BSTORE_DUPLICATE);
  EXPECT_EQ(add("other score", "101 ab ").outcome, BSTORE_ADDED);
  EXPECT_EQ(add("other options", "100 ab lives=1").outcome, BSTORE_ADDED);
  store_->Finish(queued.id, true, 100, "", 1);
  EXPECT_EQ(add("one later", "100 ab ").id, queued.id);  // listed

  const BSTOREADDED forged = add("forged", "200 cd ");
  store_->Finish(forged.id, false, 0, "differs", 1);
  const BSTOREADDED real = add("real", "200 cd ");  // the forgery blocks nothing
  EXPECT_EQ(real.outcome, BSTORE_ADDED);
  EXPECT_NE(real.id, forged.id);
  EXPECT_EQ(add("no result", "").outcome, BSTORE_ADDED);
  EXPECT_EQ(add("no result either", "").outcome, BSTORE_ADDED);
}

// Submitters take turns: whoever was served longest ago (or never) first,
// its cheapest ride, then its oldest.
TEST_P(BoardStore, SubmittersTakeTurns) {
  struct Queued {
    std::string bytes, submitter;
    int work;
  };
  const std::vector<Queued> queued = {
      {"a1", "a", 30}, {"a2", "a", 30}, {"a3", "a", 30}, {"a4", "a", 30},
      {"b1", "b", 30}, {"b2", "b", 30}, {"c1", "c", 2},  // c came last, with a cheap ride
  };
  for (const Queued &q : queued) {
    BSTORENEW ride = Ride(q.bytes);
    ride.submitter = q.submitter;
    ride.work = q.work;
    store_->Add(ride, BSTOREBOUNDS());
  }
  std::vector<std::string> order;
  BSTOREWORK work;
  for (long long now = 1; store_->Claim(now, 1000, &work); now++) {
    order.push_back(work.bytes);
    store_->Finish(work.id, false, 0, "", now);
  }
  EXPECT_EQ(order, (std::vector<std::string>{"c1", "a1", "b1", "a2", "b2", "a3", "a4"}));
}

// A worker alive renews its lease; one stopped gives the ride back without
// counting the attempt; a renewal of a finished ride tells the worker so.
TEST_P(BoardStore, LeasesAreRenewedAndGivenBack) {
  const long long id = Add("ride", "", 0);
  BSTOREWORK work;
  ASSERT_EQ(store_->Claim(0, 1000, &work), 1);
  EXPECT_EQ(store_->Renew(id, 5000), 1);
  EXPECT_EQ(store_->Claim(4999, 1000, &work), 0);  // renewed: not taken at 1000
  store_->Release(id);
  ASSERT_EQ(store_->Claim(5000, 1000, &work), 1);  // free at once
  EXPECT_EQ(work.attempts, 1);                     // the stop was not an attempt
  store_->Finish(id, true, 1, "", 6000);
  EXPECT_EQ(store_->Renew(id, 9000), 0);
}

// Rejected rides keep their verdict and reason but, after a while, not
// their bytes; listed and queued rides keep theirs.
TEST_P(BoardStore, RejectedRidesForgetTheirBytes) {
  const long long listed = Add("listed", "", 0), old = Add("old", "", 0), recent = Add("recent", "", 0),
                  queued = Add("queued", "", 0);
  store_->Finish(listed, true, 5, "", 1000);
  store_->Finish(old, false, 0, "differs", 1000);
  store_->Finish(recent, false, 0, "differs", 3000);
  EXPECT_EQ(store_->Forget(2000), 1);
  EXPECT_EQ(store_->Forget(2000), 0);  // once
  BSTORERIDE found;
  ASSERT_EQ(store_->Find(old, &found), 1);
  EXPECT_EQ(found.status, "rejected");
  EXPECT_EQ(found.reason, "differs");
  std::string bytes;
  EXPECT_EQ(store_->Bytes(listed, &bytes), 1);
  EXPECT_EQ(bytes, "listed");
  BSTOREWORK work;
  ASSERT_EQ(store_->Claim(5000, 1000, &work), 1);
  EXPECT_EQ(work.id, queued);
  EXPECT_EQ(work.bytes, "queued");
  // What each keeps, read from the database itself.
  EXPECT_EQ(StoredBytes(old), 0);
  EXPECT_EQ(StoredBytes(recent), 6);
}

INSTANTIATE_TEST_SUITE_P(Both, BoardStore, testing::Values(Database::kSqlite, Database::kPostgres),
                         [](const testing::TestParamInfo<Database> &info) { return DatabaseName(info.param); });

// An answer is kept while what it shows is unchanged (the generation) and
// for its life at most; keys apart; past the bound on entries all go.
TEST(BoardCache, KeepsAnAnswerUntilItsTablesChangeOrItsLifeEnds) {
  struct Step {
    std::string key;
    long long generation, now;
    std::string answer;  // what Get gives: "made N" is the Nth call of make
  };
  const std::vector<Step> steps = {
      {"a", 0, 0, "made 1"},     {"a", 0, 999, "made 1"},     // kept for its life
      {"a", 1, 999, "made 2"},   {"a", 1, 1500, "made 2"},    // a ride listed: made again
      {"a", 1, 1999, "made 3"},  {"b", 1, 1999, "made 4"},    // its life over; another key
      {"a", 1, 2000, "made 3"},  {"c", 1, 2000, "made 5"},    // a third key drops all...
      {"a", 1, 2001, "made 6"},  {"c", 1, 2001, "made 5"},    // ...and is kept itself
  };
  BCACHE cache(1000, 2);
  int made = 0;
  for (size_t i = 0; i < steps.size(); i++) {
    const Step &step = steps[i];
    EXPECT_EQ(cache.Get(step.key, step.generation, step.now, [&] { return "made " + std::to_string(++made); }),
              step.answer)
        << i;
  }
}

// Fifty readers at once do not make fifty queries: while one makes a key's
// answer again, the others get the one kept.
TEST(BoardCache, OneCallerMakesAnAnswerWhileTheOthersGetTheOneKept) {
  BCACHE cache(1000, 16);
  EXPECT_EQ(cache.Get("a", 0, 0, [] { return std::string("old"); }), "old");
  std::promise<void> started, finish;
  std::thread maker([&] {
    cache.Get("a", 1, 0, [&] {
      started.set_value();
      finish.get_future().wait();
      return std::string("new");
    });
  });
  started.get_future().wait();
  int made = 0;
  EXPECT_EQ(cache.Get("a", 1, 0, [&] { return ++made, std::string("again"); }), "old");
  EXPECT_EQ(made, 0);
  finish.set_value();
  maker.join();
  EXPECT_EQ(cache.Get("a", 1, 0, [&] { return ++made, std::string("again"); }), "new");
  EXPECT_EQ(made, 0);
  // A failure to make leaves the key to the next caller.
  EXPECT_THROW(cache.Get("a", 2, 0, []() -> std::string { throw BSTOREError("down"); }), BSTOREError);
  EXPECT_EQ(cache.Get("a", 2, 0, [] { return std::string("up"); }), "up");
}

// The replay is background work (nice 19). Out of wall-clock time having
// waited for a processor most of it (here every processor kept busy by this
// test past its 2 s), it gets no verdict, not a refusal: its ride is
// queued again. A replay stuck on its own is refused. Stand-ins for the
// replay print a score or stall.
TEST(BoardVerify, TheReplayIsBackgroundWorkAndWaitingIsNotHeldAgainstIt) {
  struct Case {
    const char *what;
    std::string script;
    int busySeconds;  // every processor kept busy meanwhile by this test
    int given;        // BVERIFYRide's: 1 with a verdict
    bool verified, heldBack;
    int score;
    std::string reason;
  };
  const std::vector<Case> cases = {
      // nice (field 19 of its stat) and scheduling policy (field 41: 0 is SCHED_OTHER)
      {"its priority", "set -- $(cat /proc/$$/stat); shift 18; nice=$1; shift 22; echo \"score $((nice * 100 + $1))\"",
       0, 1, true, false, 1900, ""},
      {"held back", "i=0; while [ $i -lt 100000 ]; do i=$((i + 1)); done; echo 'score 7'", 3, 0, false, true, 0, ""},
      {"stuck", "exec sleep 60", 0, 1, false, false, 0, "the replay took longer than its limit of 1 s"},
  };
  char folder[] = "/tmp/thornwhirl-verify-test-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  for (const Case &c : cases) {
    BVERIFYSETTINGS settings;
    settings.replay = std::string(folder) + "/replay";
    std::filesystem::remove(settings.replay);
    std::ofstream(settings.replay) << "#!/bin/sh\n" << c.script << "\n";
    std::filesystem::permissions(settings.replay, std::filesystem::perms::owner_all);
    settings.cpuBaseSeconds = settings.cpuMaxSeconds = 1;
    settings.startSeconds = 0;  // a wall-clock deadline of 2 s
    std::atomic<bool> busy{true};
    std::vector<std::thread> hogs;
    for (unsigned i = 0; c.busySeconds && i < 2 * std::max(1u, std::thread::hardware_concurrency()); i++) {
      hogs.emplace_back([&] {
        while (busy) {
        }
      });
    }
    std::thread ending([&] {
      std::this_thread::sleep_for(std::chrono::seconds(c.busySeconds));
      busy = false;
    });
    BVERIFYRESULT result;
    EXPECT_EQ(BVERIFYRide("ride", 0, settings, nullptr, 1000, nullptr, &result), c.given) << c.what;
    ending.join();
    for (std::thread &hog : hogs) hog.join();
    EXPECT_EQ(result.verified, c.verified) << c.what << ": " << result.reason;
    EXPECT_EQ(result.heldBack, c.heldBack) << c.what;
    EXPECT_EQ(result.score, c.score) << c.what;
    EXPECT_EQ(result.reason, c.reason) << c.what;
  }
  std::filesystem::remove_all(folder);
}
