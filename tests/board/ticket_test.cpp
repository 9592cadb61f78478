// Tickets and today's forest: the window a ranked ride must arrive in, the
// day's place, tickets kept and used once on both databases, and the real
// board listing rides made by the game from its tickets, from the day's
// forest and from places it never gave.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <stdexcept>

#include "bride.h"
#include "bstore.h"
#include "bticket.h"
#include "fixture.h"
#include "ride.h"

using nlohmann::json;

namespace {

enum : long long { kDay = 24LL * 60 * 60 * 1000, kSlack = 60000 };

TEST(BoardTicketWindow, Table) {
  struct Case {
    long long took, play;  // from the ticket to the ride's arrival; its play
    const char *said;      // "" when it fits
  };
  const std::vector<Case> cases = {
      {60000, 60000, ""},                   // not a moment lost: the least there can be
      {60000 + kSlack, 60000, ""},          // the whole slack
      {59999, 60000, "it arrived 1 s sooner than its play after its ticket"},
      {30000, 60000, "it arrived 30 s sooner than its play after its ticket"},   // a clock twice as fast
      {60001 + kSlack, 60000, "it arrived 1 s after its ticket's window"},
      {120000 + 5000, 60000, "it arrived 5 s after its ticket's window"},        // half speed, sent at once
  };
  for (const Case &c : cases) EXPECT_EQ(BTICKETWindow(1000, 1000 + c.took, c.play, kSlack), c.said) << c.took;
}

TEST(BoardTicketDays, Dates) {
  struct Case {
    const char *date;
    long long start;  // -1: not a date
  };
  const std::vector<Case> cases = {
      {"1970-01-01", 0},     {"2026-12-17", 1797465600000}, {"2028-02-29", 1835395200000},
      {"2026-02-29", -1},    {"2026-13-01", -1},            {"2026-12-17x", -1},
      {"17.12.2026", -1},    {"", -1},                      {"1969-12-31", -1},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(BTICKETDateStart(c.date), c.start) << c.date;
    if (c.start >= 0) {
      EXPECT_EQ(BTICKETDate(c.start), c.date);
      EXPECT_EQ(BTICKETDate(c.start + kDay - 1), c.date);
    }
  }
}

// The day's place is HMAC-SHA-256 of the date, its first 8 bytes cut to 62
// bits: `printf 2026-12-17 | openssl dgst -sha256 -hmac key` gives
// 1dc10a3e5ae94097..., which shifted right by 2 is the place. A place must
// never move: the rides of a day's table name it.
TEST(BoardTicketDays, ThePlaceIsAKeyedHashOfTheDate) {
  EXPECT_EQ(BTICKETDay("key", "2026-12-17"), 0x1dc10a3e5ae94097ULL >> 2);
  EXPECT_NE(BTICKETDay("key", "2026-12-18"), BTICKETDay("key", "2026-12-17"));
  EXPECT_NE(BTICKETDay("other", "2026-12-17"), BTICKETDay("key", "2026-12-17"));
}

TEST(BoardTicketDraw, PositionsAreLargeAndApart) {
  std::set<uint64_t> drawn;
  for (int i = 0; i < 1000; i++) {
    const uint64_t position = BTICKETDraw();
    EXPECT_GE(position, 1ULL << 32);
    EXPECT_LT(position, 1ULL << BTICKET_BITS);
    drawn.insert(position);
  }
  EXPECT_EQ(drawn.size(), 1000u);
  const std::string secret = BTICKETSecret();
  EXPECT_EQ(secret.size(), 64u);
  EXPECT_NE(secret, BTICKETSecret());
}

class BoardTickets : public StoreTest {};

TEST_P(BoardTickets, ATicketIsUsedByOneRide) {
  const long long position = 5LL << 40;
  long long issued = 0, used = 0;
  EXPECT_EQ(store_->UseTicket(position, "a", 2000, &issued, &used), BSTORE_TICKET_UNKNOWN);
  store_->AddTicket(position, 1000, "127.0.0.1", 0);
  ASSERT_EQ(store_->UseTicket(position, "a", 2000, &issued, &used), BSTORE_TICKET_THIS);
  EXPECT_EQ(issued, 1000);
  EXPECT_EQ(used, 2000);
  // The same bytes again keep the time they first came.
  ASSERT_EQ(store_->UseTicket(position, "a", 9000, &issued, &used), BSTORE_TICKET_THIS);
  EXPECT_EQ(used, 2000);
  EXPECT_EQ(store_->UseTicket(position, "b", 3000, &issued, &used), BSTORE_TICKET_TAKEN);
}

TEST_P(BoardTickets, TicketsNeverUsedAreForgottenOnceTheyCanListNothing) {
  store_->AddTicket(1LL << 40, 1000, "a", 0);
  store_->AddTicket(2LL << 40, 1000, "a", 0);
  long long issued, used;
  ASSERT_EQ(store_->UseTicket(2LL << 40, "ride", 1500, &issued, &used), BSTORE_TICKET_THIS);
  store_->AddTicket(3LL << 40, 5000, "a", 2000);  // forgets the unused ones issued before 2000
  EXPECT_EQ(store_->UseTicket(1LL << 40, "late", 5000, &issued, &used), BSTORE_TICKET_UNKNOWN);
  EXPECT_EQ(store_->UseTicket(2LL << 40, "again", 5000, &issued, &used), BSTORE_TICKET_TAKEN);
  EXPECT_EQ(store_->UseTicket(3LL << 40, "new", 5000, &issued, &used), BSTORE_TICKET_THIS);
}

TEST_P(BoardTickets, TheSecretIsMadeOnceAndKept) {
  const std::string first = store_->Secret("day", "one");
  EXPECT_EQ(first, "one");
  EXPECT_EQ(store_->Secret("day", "two"), "one");
  EXPECT_EQ(BSTOREOpen(database_->url(), 1)->Secret("day", "three"), "one");  // another board on the database
}

// Where rides go, by the place their game began and when they arrive.
TEST_P(BoardTickets, ListingTable) {
  const std::string secret = "secret";
  const long long noon = BTICKETDateStart("2026-12-17") + kDay / 2;
  const uint64_t today = BTICKETDay(secret, "2026-12-17"), yesterday = BTICKETDay(secret, "2026-12-16");
  const uint64_t ticket = 7ULL << 40, other = 9ULL << 40;
  store_->AddTicket(ticket, noon - 100000, "a", 0);
  struct Case {
    const char *what;
    bool placed;
    uint64_t position;
    const char *sha;
    long long arrived, play;
    bool refused;
    std::string table, note;
  };
  const std::vector<Case> cases = {
      {"a version 1 ride", false, 0, "v1", noon, 30000, false, "unranked", "played without a ticket"},
      {"no ticket", true, 0, "zero", noon, 30000, false, "unranked", "played without a ticket"},
      {"a place the board never gave", true, other, "other", noon, 30000, false, "unranked",
       "its ticket is not this board's"},
      {"the ticket, in its time", true, ticket, "fair", noon, 90000, false, "ranked", ""},
      {"the ticket again, other bytes", true, ticket, "second", noon, 90000, true, "",
       "its ticket was used by another ride"},
      {"the ticket again, the same bytes", true, ticket, "fair", noon + 50000, 90000, false, "ranked", ""},
      {"today's forest", true, today, "day", noon, 30000, false, "2026-12-17", "today's forest of 2026-12-17"},
      {"yesterday's, begun before midnight", true, yesterday, "late", noon - kDay / 2 + 20000, 30000, false,
       "2026-12-16", "today's forest of 2026-12-16"},
      {"yesterday's, begun today", true, yesterday, "stale", noon, 30000, false, "unranked",
       "its ticket is not this board's"},
      {"today's, begun before the day", true, today, "early", noon - kDay / 2 + 20000, 30000, false, "unranked",
       "played outside the day of its forest"},
  };
  for (const Case &c : cases) {
    const BTICKETLISTING listing = BTICKETList(store_.get(), secret, c.placed, c.position, c.sha, c.arrived, c.play, kSlack);
    EXPECT_EQ(listing.refused, c.refused) << c.what;
    if (!c.refused) EXPECT_EQ(listing.table, c.table) << c.what;
    EXPECT_EQ(listing.note, c.note) << c.what;
  }
  // A ticket's window, as the ride's play and arrival give it.
  const uint64_t slow = 11ULL << 40, fast = 13ULL << 40;
  store_->AddTicket(slow, noon - 200000, "a", 0);
  store_->AddTicket(fast, noon - 20000, "a", 0);
  EXPECT_EQ(BTICKETList(store_.get(), secret, true, slow, "slow", noon, 90000, kSlack).note,
            "it arrived 50 s after its ticket's window");
  EXPECT_EQ(BTICKETList(store_.get(), secret, true, fast, "fast", noon, 90000, kSlack).note,
            "it arrived 70 s sooner than its play after its ticket");
}

INSTANTIATE_TEST_SUITE_P(Both, BoardTickets, testing::Values(Database::kSqlite, Database::kPostgres),
                         [](const testing::TestParamInfo<Database> &info) { return DatabaseName(info.param); });

// The real board and rides the game made from its tickets. Their places are
// random, so the rides are those that end in any forest: day-default by its
// crashes, tuned-one-life by its one (quit-early's single Select can fall on
// a crash and leave a game that never ends).
class BoardTicketService : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    if (IsSkipped()) return;
    // A slack shorter than the regression ride's play in any forest (the
    // forest decides when its crashes end it), so that half speed shows.
    board_ = std::make_unique<Board>(database_->url(), std::map<std::string, std::string>{
                                                           {"THORNWHIRL_BOARD_RATE", "0"},
                                                           {"THORNWHIRL_BOARD_TICKET_SLACK", "5"}});
  }
  // A ticket's place.
  std::string Ticket() {
    const Answer ticket = Post(*board_, "/api/tickets");
    EXPECT_EQ(ticket.status, 201) << ticket.body.dump();
    EXPECT_EQ(ticket.body["window"], 5);
    return ticket.body.value("forest", "");
  }
  // The ride's play, from its first clock reading to its last.
  static long long Play(const std::string &ride) {
    const auto *bytes = reinterpret_cast<const uint8_t *>(ride.data());
    RIDEINFO info;
    char error[128];
    if (!RIDECheck(bytes, ride.size(), &info, error, sizeof error)) throw std::runtime_error(error);
    return static_cast<long long>(BRIDEPlayMillis(bytes, info));
  }
  // The ticket issued wall times the ride's play and a second before now,
  // as if the game had taken that long on the wall clock and a second to
  // send: 1 for a game at its own pace, 2 for one played at half speed.
  void IssuedAgo(const std::string &forest, const std::string &ride, double wall = 1.0) {
    const long long millis = static_cast<long long>(Play(ride) * wall) + 1000;
    DatabaseSql(GetParam(), database_->url(),
                "UPDATE tickets SET issued = issued - " + std::to_string(millis) + " WHERE forest = " + forest);
  }
  // Sends a ride and gives its verdict.
  json Listed(const std::string &ride, const std::string &name) {
    const Answer sent = Submit(*board_, ride, name);
    EXPECT_EQ(sent.status, 202) << name << ": " << sent.body.dump();
    return Verdict(*board_, sent.body.value("id", 0LL));
  }
  // The names on a table, sorted.
  std::vector<std::string> Names(const std::string &table) {
    const Answer board = Get(*board_, "/api/board?" + table);
    std::vector<std::string> names;
    for (const json &ride : board.body["rides"]) names.push_back(ride["name"]);
    std::sort(names.begin(), names.end());
    return names;
  }
  std::unique_ptr<Board> board_;
};

// The game's clock and the board's: a ride from a ticket arrives no sooner
// than its play after the ticket and no later than the slack after that. A
// game played at half speed took twice its play on the wall clock; one
// played at double speed, half of it.
TEST_P(BoardTicketService, ARideFromATicketIsRankedOnlyInItsTime) {
  struct Case {
    const char *name;
    double wall;  // the wall clock's time from the ticket, in the ride's play
    const char *table;
    const char *unranked;  // the end of why not ranked
  };
  const std::vector<Case> cases = {
      {"fair", 1.0, "ranked", ""},
      {"half-speed", 2.0, "unranked", " s after its ticket's window"},
      {"double-speed", 0.5, "unranked", " s sooner than its play after its ticket"},
  };
  for (const Case &c : cases) {
    const std::string forest = Ticket();
    const std::string ride = RecordedRide("", "day-default", forest);
    ASSERT_GT(Play(ride), 5000 + 1000) << "a ride longer than the slack, so that half speed shows";
    IssuedAgo(forest, ride, c.wall);
    const json verdict = Listed(ride, c.name);
    ASSERT_EQ(verdict["status"], "verified") << c.name << ": " << verdict.dump();
    EXPECT_EQ(verdict["forest"], forest) << c.name;
    EXPECT_EQ(verdict["table"], c.table) << c.name;
    EXPECT_TRUE(verdict.value("unranked", "").ends_with(c.unranked)) << verdict.dump();
  }
  EXPECT_EQ(Names("table=ranked"), std::vector<std::string>{"fair"});
  EXPECT_EQ(Names("table=unranked"), (std::vector<std::string>{"double-speed", "half-speed"}));
  EXPECT_EQ(Names(""), std::vector<std::string>{"fair"});  // the ranked table unless asked
}

TEST_P(BoardTicketService, ATicketUsedTwiceIsRefused) {
  const std::string forest = Ticket();
  const std::string first = RecordedRide("", "day-default", forest), second = RecordedRide("", "tuned-one-life", forest);
  IssuedAgo(forest, first);
  const json verdict = Listed(first, "first");
  EXPECT_EQ(verdict["table"], "ranked") << verdict.dump();
  const Answer again = Submit(*board_, second, "second");
  EXPECT_EQ(again.status, 409);
  EXPECT_EQ(again.body["error"], "its ticket was used by another ride");
  const Answer same = Submit(*board_, first, "first again");  // the same bytes: the same ride
  EXPECT_EQ(same.status, 200);
  EXPECT_EQ(same.body["id"], verdict["id"]);
  EXPECT_EQ(Names("table=ranked"), std::vector<std::string>{"first"});
}

TEST_P(BoardTicketService, APlaceTheBoardNeverGaveIsUnranked) {
  const json verdict = Listed(RecordedRide("", "quit-early", std::to_string((1ULL << 40) + 12345)), "guessed");
  ASSERT_EQ(verdict["status"], "verified") << verdict.dump();
  EXPECT_EQ(verdict["table"], "unranked");
  EXPECT_EQ(verdict["unranked"], "its ticket is not this board's");
  EXPECT_EQ(Names("table=unranked"), std::vector<std::string>{"guessed"});
  EXPECT_TRUE(Names("table=ranked").empty());
}

TEST_P(BoardTicketService, ADaysTableHoldsOnlyThatDaysRides) {
  const Answer day = Get(*board_, "/api/day");
  ASSERT_EQ(day.status, 200);
  const std::string date = day.body["date"], forest = day.body["forest"];
  EXPECT_EQ(date, BTICKETDate(BSTORENow()));
  // The same place all day, and from every board on the database.
  Board another(database_->url(), {});
  EXPECT_EQ(Get(another, "/api/day").body["forest"], forest);
  // Yesterday's place, from the board's own secret.
  const std::string secret = DatabaseSql(GetParam(), database_->url(), "SELECT value FROM secrets WHERE name = 'day'")[0];
  const std::string yesterday = BTICKETDate(BSTORENow() - kDay);
  ASSERT_EQ(std::to_string(BTICKETDay(secret, date)), forest);

  const json today = Listed(RecordedRide("", "day-default", forest), "today");
  EXPECT_EQ(today["table"], date) << today.dump();
  EXPECT_EQ(today["forest"], forest);
  const std::string ticket = Ticket(), ticketRide = RecordedRide("", "day-default", ticket);
  IssuedAgo(ticket, ticketRide);
  EXPECT_EQ(Listed(ticketRide, "ticket")["table"], "ranked");
  const json stale = Listed(RecordedRide("", "day-default", std::to_string(BTICKETDay(secret, yesterday))), "yesterday's");
  EXPECT_EQ(stale["table"], "unranked") << stale.dump();
  Listed(RideBytes("quit-early"), "no ticket");

  EXPECT_EQ(Names("table=day"), std::vector<std::string>{"today"});
  EXPECT_EQ(Names("table=day&date=" + date), std::vector<std::string>{"today"});
  EXPECT_TRUE(Names("table=day&date=" + yesterday).empty());
  EXPECT_EQ(Names("table=ranked"), std::vector<std::string>{"ticket"});
  EXPECT_EQ(Names("table=unranked"), (std::vector<std::string>{"no ticket", "yesterday's"}));
  const Answer listed = Get(*board_, "/api/board?table=day");
  EXPECT_EQ(listed.body["table"], "day");
  EXPECT_EQ(listed.body["date"], date);
}

// Tickets cost a row each: an address gets as many a minute as it may send
// rides, counted apart, so that a page renewing its ticket keeps its rides.
TEST_P(BoardTicketService, TicketsFromOneAddressAreLimited) {
  Board limited(database_->url(), {{"THORNWHIRL_BOARD_RATE", "3"}, {"THORNWHIRL_BOARD_WORKERS", "0"}});
  for (int i = 0; i < 3; i++) EXPECT_EQ(Post(limited, "/api/tickets").status, 201) << i;
  httplib::Client client = limited.Client();
  const auto refused = client.Post("/api/tickets");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 429);
  EXPECT_EQ(refused->get_header_value("Retry-After"), "60");
  EXPECT_EQ(Submit(limited, RideBytes("quit-early")).status, 202);
  EXPECT_EQ(DatabaseSql(GetParam(), database_->url(), "SELECT COUNT(*) FROM tickets"), std::vector<std::string>{"3"});
}

// The desktop's way to a ticket: thornwhirl-replay prints the place alone,
// for THORNWHIRL_FOREST.
TEST_P(BoardTicketService, TheReplayProgramPrintsATicketAndTheDaysForest) {
  const auto printed = [&](const std::string &option) {
    const std::string command =
        ReplayProgram() + " " + option + " http://127.0.0.1:" + std::to_string(board_->port()) + "/ 2>&1";
    FILE *out = popen(command.c_str(), "r");
    std::string text;
    char buffer[256];
    while (out && fgets(buffer, sizeof buffer, out)) text += buffer;
    const int status = out ? pclose(out) : -1;
    return std::make_pair(status, text);
  };
  const auto [status, ticket] = printed("--ticket");
  ASSERT_EQ(status, 0) << ticket;
  ASSERT_EQ(ticket.back(), '\n');
  const std::string forest = ticket.substr(0, ticket.size() - 1);
  EXPECT_EQ(DatabaseSql(GetParam(), database_->url(), "SELECT COUNT(*) FROM tickets WHERE forest = " + forest),
            std::vector<std::string>{"1"});
  EXPECT_EQ(printed("--today"), std::make_pair(0, Get(*board_, "/api/day").body["forest"].get<std::string>() + "\n"));
}

INSTANTIATE_TEST_SUITE_P(Both, BoardTicketService, testing::Values(Database::kSqlite, Database::kPostgres),
                         [](const testing::TestParamInfo<Database> &info) { return DatabaseName(info.param); });

}  // namespace
