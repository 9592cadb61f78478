// The real board program against a real database: rides submitted, replayed
// and ranked; forgeries refused with the replay's reason; duplicates, a
// crowd of clients, workers and boards killed mid-way.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "fixture.h"
#include "ride.h"

using nlohmann::json;

namespace {

class BoardService : public DatabaseTest {
 protected:
  // A board with these settings on this test's database.
  std::unique_ptr<Board> Start(std::map<std::string, std::string> settings = {}, bool workerOnly = false) {
    return std::make_unique<Board>(database_->url(), settings, workerOnly);
  }
};

// The score a ride's header holds.
int HeaderScore(const std::string &ride) {
  return static_cast<int>(RIDEGet32(reinterpret_cast<const uint8_t *>(ride.data()) + 16));
}

TEST_P(BoardService, TheRegressionRidesAreListedWithTheirScores) {
  auto board = Start();
  std::map<std::string, long long> ids;
  for (const std::string &name : RideNames()) {
    const Answer answer = Submit(*board, RideBytes(name), name.substr(0, 16));
    ASSERT_EQ(answer.status, 202) << name << ": " << answer.body.dump();
    EXPECT_EQ(answer.body["status"], "queued");
    ids[name] = answer.body["id"].get<long long>();
  }
  std::map<std::string, json> options;  // each ride's board
  for (const auto &[name, id] : ids) {
    const json verdict = Verdict(*board, id);
    ASSERT_EQ(verdict["status"], "verified") << name << ": " << verdict.dump();
    EXPECT_EQ(verdict["score"].get<int>(), HeaderScore(RideBytes(name))) << name;
    options[name] = verdict["options"];
  }
  // Played without a ticket: the unranked table of the default game, the
  // two rides with no options, the higher first.
  EXPECT_TRUE(Get(*board, "/api/board").body["rides"].empty());
  const Answer top = Get(*board, "/api/board?table=unranked");
  ASSERT_EQ(top.status, 200);
  ASSERT_EQ(top.body["rides"].size(), 2u) << top.body.dump();
  EXPECT_EQ(top.body["rides"][0]["id"], ids["day-default"]);
  EXPECT_EQ(top.body["rides"][0]["rank"], 1);
  EXPECT_EQ(top.body["rides"][0]["score"], 30);
  EXPECT_EQ(top.body["rides"][0]["name"], "day-default");
  EXPECT_EQ(top.body["rides"][1]["id"], ids["quit-early"]);
  EXPECT_EQ(top.body["rides"][1]["rank"], 2);
  // Each tuned ride alone on its options' board, found in any order of them.
  const Answer tuned =
      Get(*board, "/api/board?table=unranked&options=speed%3D150,lives%3D1,enemies%3D5,emax%3D200,basetrees%3D40");
  ASSERT_EQ(tuned.status, 200);
  ASSERT_EQ(tuned.body["rides"].size(), 1u) << tuned.body.dump();
  EXPECT_EQ(tuned.body["rides"][0]["id"], ids["tuned-one-life"]);
  EXPECT_EQ(options["tuned-one-life"], "basetrees=40,emax=200,enemies=5,lives=1,speed=150");
  // A listed ride's bytes come back as they were sent.
  httplib::Client client = board->Client();
  auto bytes = client.Get("/api/rides/" + std::to_string(ids["day-to-night"]) + "/ride");
  ASSERT_TRUE(bytes);
  EXPECT_EQ(bytes->status, 200);
  EXPECT_EQ(bytes->body, RideBytes("day-to-night"));
}

TEST_P(BoardService, ForgedRidesAreRefusedWithTheReplaysReason) {
  const std::string real = RideBytes("day-default");
  RIDEINFO info;
  char error[128];
  ASSERT_EQ(RIDECheck(reinterpret_cast<const uint8_t *>(real.data()), real.size(), &info, error, sizeof error), 1);

  // Where each entry begins.
  std::vector<size_t> starts;
  for (size_t at = info.entries; at < real.size();) {
    starts.push_back(at);
    const uint8_t tag = real[at];
    at += tag < RIDE_TICK_LONG || tag == RIDE_POLL_END ? 1 : tag == RIDE_PRESS || tag == RIDE_RELEASE ? 2 : 5;
  }
  // (A changed draw is refused before any replay: OnlyTheGamesForestIsTaken.)
  // Cut short: the second half of its entries gone, the header sealed again.
  const std::string cut = real.substr(0, starts[starts.size() / 2]);

  const std::vector<std::pair<std::string, std::string>> forgeries = {
      {"score raised", WithScore(real, HeaderScore(real) + 1000)},
      {"cut short", WithScore(cut, HeaderScore(real))},
  };
  auto board = Start();
  for (const auto &[what, ride] : forgeries) {
    const Answer answer = Submit(*board, ride, "forger");
    ASSERT_EQ(answer.status, 202) << what << ": " << answer.body.dump();
    const json verdict = Verdict(*board, answer.body["id"].get<long long>());
    EXPECT_EQ(verdict["status"], "rejected") << what;
    const auto [status, reason] = ReplayDirectly(ride);
    EXPECT_EQ(status, 1) << what;
    EXPECT_FALSE(reason.empty()) << what;
    EXPECT_EQ(verdict["reason"], reason) << what;
    EXPECT_FALSE(verdict.contains("rank")) << what;
  }
  EXPECT_TRUE(Get(*board, "/api/board?table=unranked").body["rides"].empty());
}

// A world the game would not have drawn is refused at once with the replay
// tool's reason; the game's stream is taken from any place, and version 1
// rides are taken from the desktop's stream (the regression rides, above) and
// from the one the page had before the game brought its own.
TEST_P(BoardService, OnlyTheGamesForestIsTaken) {
  const std::string fair = RideBytes("day-default");
  const std::string edge = RecordedRide("--edge", "day-default");
  // The chosen world is worth it: the same presses score far more there.
  EXPECT_GT(HeaderScore(edge), 10 * HeaderScore(fair));
  std::string firstDraw = RideBytes("quit-early");
  RIDEINFO info;
  char error[128];
  ASSERT_EQ(RIDECheck(reinterpret_cast<const uint8_t *>(firstDraw.data()), firstDraw.size(), &info, error, sizeof error), 1);
  size_t at = info.entries;
  for (uint8_t tag; (tag = static_cast<uint8_t>(firstDraw[at])) != RIDE_RANDOM;)
    at += tag < RIDE_TICK_LONG || tag == RIDE_POLL_END ? 1 : tag == RIDE_PRESS || tag == RIDE_RELEASE ? 2 : 5;
  firstDraw[at + 1] ^= 0x55;
  const std::vector<std::pair<std::string, std::string>> chosen = {
      {"every tree at the edge", edge},
      {"every tree at the edge, at night", RecordedRide("--edge", "night-crashes")},
      {"the first draw changed", WithScore(firstDraw, HeaderScore(firstDraw))},
  };
  auto board = Start();
  for (const auto &[what, ride] : chosen) {
    const Answer answer = Submit(*board, ride, "chooser");
    EXPECT_EQ(answer.status, 422) << what << ": " << answer.body.dump();
    EXPECT_EQ(answer.body["error"], "its forest is not the game's") << what;
    EXPECT_EQ(ReplayDirectly(ride), std::make_pair(1, std::string("its forest is not the game's"))) << what;
  }
  const std::string page = RecordedRide("--old-page", "quit-early");
  ASSERT_EQ(page[6], 1);
  const Answer answer = Submit(*board, page, "page");
  ASSERT_EQ(answer.status, 202) << answer.body.dump();
  EXPECT_EQ(Verdict(*board, answer.body["id"].get<long long>())["status"], "verified");
  // Made before tickets: listed among the unranked rides.
  const json rides = Get(*board, "/api/board?table=unranked").body["rides"];
  ASSERT_EQ(rides.size(), 1u) << rides.dump();
  EXPECT_EQ(rides[0]["name"], "page");
}

TEST_P(BoardService, ARideSentTwiceIsListedOnce) {
  auto board = Start();
  const std::string ride = RideBytes("day-default");
  const Answer first = Submit(*board, ride, "first");
  ASSERT_EQ(first.status, 202);
  const Answer again = Submit(*board, ride, "second");
  EXPECT_EQ(again.status, 200);
  EXPECT_EQ(again.body["duplicate"], true);
  EXPECT_EQ(again.body["id"], first.body["id"]);
  EXPECT_EQ(Verdict(*board, first.body["id"].get<long long>())["status"], "verified");
  const Answer later = Submit(*board, ride, "third");  // after its verdict too
  EXPECT_EQ(later.body["id"], first.body["id"]);
  EXPECT_EQ(later.body["status"], "verified");
  const json rides = Get(*board, "/api/board?table=unranked").body["rides"];
  ASSERT_EQ(rides.size(), 1u);
  EXPECT_EQ(rides[0]["name"], "first");
}

TEST_P(BoardService, ThreeHundredSubmissionsFromTwentyClients) {
  // Queued only (no workers): the point is the store under a crowd.
  auto board = Start({{"THORNWHIRL_BOARD_WORKERS", "0"},
                      {"THORNWHIRL_BOARD_PER_CLIENT", "64"},  // its 20 clients all come from 127.0.0.1
                      {"THORNWHIRL_BOARD_RATE", "0"},
                      {"THORNWHIRL_BOARD_QUEUE_ADDRESS", "0"},
                      {"THORNWHIRL_BOARD_QUEUE_TOTAL", "0"}});
  const std::string real = RideBytes("quit-early");
  enum { kClients = 20, kEach = 15, kDistinct = 250 };
  // Submission i sends ride i % 250: the last 50 repeat the first 50.
  std::vector<Answer> answers(kClients * kEach);
  std::vector<std::thread> clients;
  for (int c = 0; c < kClients; c++) {
    clients.emplace_back([&, c] {
      for (int k = 0; k < kEach; k++) {
        const int i = c * kEach + k;
        answers[i] = Submit(*board, WithScore(real, 1000 + i % kDistinct), "crowd " + std::to_string(i));
      }
    });
  }
  for (std::thread &client : clients) client.join();

  std::map<int, long long> idOf;  // distinct ride -> id
  int added = 0;
  for (int i = 0; i < kClients * kEach; i++) {
    ASSERT_TRUE(answers[i].status == 202 || answers[i].status == 200) << i << ": " << answers[i].status << " " << answers[i].body;
    added += answers[i].status == 202;
    const long long id = answers[i].body["id"].get<long long>();
    const auto [at, first] = idOf.emplace(i % kDistinct, id);
    EXPECT_EQ(at->second, id) << "ride " << i % kDistinct << " stored twice";
  }
  EXPECT_EQ(added, kDistinct);
  std::set<long long> ids;
  for (const auto &[ride, id] : idOf) ids.insert(id);
  EXPECT_EQ(ids.size(), static_cast<size_t>(kDistinct));
  for (long long id : ids) {
    const Answer stored = Get(*board, "/api/rides/" + std::to_string(id));
    EXPECT_EQ(stored.status, 200) << id;
    EXPECT_EQ(stored.body["status"], "queued") << id;
  }
}

// The processes whose parent is pid.
std::vector<pid_t> Children(pid_t pid) {
  std::vector<pid_t> children;
  DIR *tasks = opendir(("/proc/" + std::to_string(pid) + "/task").c_str());
  if (!tasks) return children;
  while (const dirent *task = readdir(tasks)) {
    std::ifstream list("/proc/" + std::to_string(pid) + "/task/" + task->d_name + "/children");
    pid_t child;
    while (list >> child) children.push_back(child);
  }
  closedir(tasks);
  return children;
}

TEST_P(BoardService, AWorkerKilledMidReplayLeavesItsRideToAnother) {
  auto board = Start({{"THORNWHIRL_BOARD_WORKERS", "0"}});
  const Answer answer = Submit(*board, RideBytes("day-to-night"));
  ASSERT_EQ(answer.status, 202);
  const long long id = answer.body["id"].get<long long>();

  // The first worker's replay never ends; it is killed while it runs.
  auto stalled = Start({{"THORNWHIRL_BOARD_REPLAY", TestPath("THORNWHIRL_TEST_STALLED_REPLAY")}, {"THORNWHIRL_BOARD_LEASE", "2"}}, true);
  std::vector<pid_t> replays;
  for (int i = 0; i < 200 && replays.empty(); i++) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    replays = Children(stalled->pid());
  }
  ASSERT_EQ(replays.size(), 1u) << "the worker never started its replay";
  stalled->Kill(SIGKILL);
  EXPECT_EQ(Get(*board, "/api/rides/" + std::to_string(id)).body["status"], "queued");
  // Its replay dies with it rather than run on unwatched.
  bool gone = false;
  for (int i = 0; i < 100 && !gone; i++) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Gone, or a zombie that nobody reaps (PID 1 in a container may not).
    std::ifstream stat("/proc/" + std::to_string(replays[0]) + "/stat");
    std::string pid, command, state;
    gone = !(stat >> pid >> command >> state) || state == "Z";
  }
  EXPECT_TRUE(gone) << "the replay outlived its worker";

  auto worker = Start({{"THORNWHIRL_BOARD_LEASE", "2"}}, true);
  const json verdict = Verdict(*board, id);
  EXPECT_EQ(verdict["status"], "verified") << verdict.dump();
  EXPECT_EQ(verdict["score"], HeaderScore(RideBytes("day-to-night")));
}

TEST_P(BoardService, ARideAcceptedOutlivesTheBoardKilledRightAfter) {
  std::vector<long long> ids;
  {
    auto board = Start({{"THORNWHIRL_BOARD_WORKERS", "0"}});
    for (const char *name : {"day-default", "night-crashes"}) {
      const Answer answer = Submit(*board, RideBytes(name));
      ASSERT_EQ(answer.status, 202);
      ids.push_back(answer.body["id"].get<long long>());
    }
    board->Kill(SIGKILL);
  }
  auto board = Start();
  for (long long id : ids) EXPECT_EQ(Verdict(*board, id)["status"], "verified") << id;
}

TEST_P(BoardService, NothingAcceptedIsLostWhenPostgresqlRestarts) {
  const char *restart = getenv("THORNWHIRL_BOARD_TEST_POSTGRESQL_RESTART");
  if (GetParam() != Database::kPostgres || restart == nullptr) GTEST_SKIP() << "PostgreSQL's own";
  auto board = Start({{"THORNWHIRL_BOARD_WORKERS", "0"}});
  const Answer before = Submit(*board, RideBytes("day-default"));
  ASSERT_EQ(before.status, 202);
  ASSERT_EQ(system(restart), 0) << restart;
  // The board's connections broke: each is opened again on its next use.
  const Answer after = Submit(*board, RideBytes("night-crashes"));
  ASSERT_EQ(after.status, 202) << after.body;
  EXPECT_EQ(Get(*board, "/api/rides/" + before.body["id"].dump()).body["status"], "queued");
  auto worker = Start({}, true);
  EXPECT_EQ(Verdict(*board, before.body["id"].get<long long>())["status"], "verified");
  EXPECT_EQ(Verdict(*board, after.body["id"].get<long long>())["status"], "verified");
}

TEST_P(BoardService, TheDesktopSubmitsAKeptRideAndWaitsForItsVerdict) {
  auto board = Start();
  const std::string url = "http://127.0.0.1:" + std::to_string(board->port());
  char folder[] = "/tmp/thornwhirl-submit-test-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  struct Case {
    std::string what, ride;
    int status;
    std::string said;  // the start of its last line
  };
  const std::vector<Case> cases = {
      {"a real ride", RideBytes("day-to-night"), 0, "Listed: rank 1 with 685 points"},
      {"a forgery", WithScore(RideBytes("day-default"), 999), 1, "Rejected: differs from the recording"},
  };
  for (const Case &c : cases) {
    const std::string path = std::string(folder) + "/ride.twr";
    std::ofstream(path, std::ios::binary | std::ios::trunc) << c.ride;
    const std::string command = ReplayProgram() + " --submit " + url + " --name desk " + path + " 2>&1";
    FILE *output = popen(command.c_str(), "r");
    ASSERT_NE(output, nullptr);
    std::string text;
    char buffer[512];
    while (fgets(buffer, sizeof buffer, output)) text += buffer;
    const int status = pclose(output);
    EXPECT_EQ(WEXITSTATUS(status), c.status) << c.what << ": " << text;
    EXPECT_NE(text.find("\n" + c.said), std::string::npos) << c.what << ": " << text;
  }
  std::filesystem::remove_all(folder);
}

TEST_P(BoardService, TooManyRidesFromOneAddressAreTurnedAway) {
  auto board = Start({{"THORNWHIRL_BOARD_RATE", "3"}, {"THORNWHIRL_BOARD_WORKERS", "0"}});
  for (int i = 0; i < 3; i++) EXPECT_EQ(Submit(*board, WithScore(RideBytes("quit-early"), i)).status, 202) << i;
  const Answer turned = Submit(*board, WithScore(RideBytes("quit-early"), 3));
  EXPECT_EQ(turned.status, 429);
  EXPECT_NE(turned.body["error"].get<std::string>().find("3 rides a minute"), std::string::npos);
  EXPECT_EQ(Get(*board, "/api/board").status, 200);  // reading is not limited
}

TEST_P(BoardService, BadSubmissionsGetAReason) {
  auto board = Start({{"THORNWHIRL_BOARD_RATE", "0"}, {"THORNWHIRL_BOARD_MAX_MINUTES", "1"}});
  const std::string ride = RideBytes("day-default");
  // A clock reading an hour after the last.
  const std::string long_ride = WithScore(ride + std::string("\x80\x80\xee\x36\x00", 5), HeaderScore(ride));
  struct Case {
    std::string what, name, body;
    int status;
    std::string reason;  // a part of it
  };
  const std::vector<Case> cases = {
      {"no name", "", ride, 400, "name"},
      {"name too long", "abcdefghijklmnopq", ride, 400, "16"},
      {"control character", "a\x01", ride, 400, "print"},
      {"no ride", "x", "", 400, "no ride"},
      {"not a ride", "x", "hello, world", 400, "not a ride"},
      {"bad checksum", "x", ride.substr(0, 12) + "XXXX" + ride.substr(16), 400, "checksum"},
      {"too long to play", "x", long_ride, 413, "minutes"},
  };
  for (const Case &c : cases) {
    const Answer answer = Submit(*board, c.body, c.name);
    EXPECT_EQ(answer.status, c.status) << c.what;
    EXPECT_NE(answer.body.value("error", "").find(c.reason), std::string::npos) << c.what << ": " << answer.body;
  }
  EXPECT_EQ(Get(*board, "/api/rides/12345").status, 404);
  EXPECT_EQ(Get(*board, "/api/rides/99999999999999999999").status, 404);
  EXPECT_EQ(Get(*board, "/api/board?limit=0").status, 400);
  EXPECT_EQ(Get(*board, "/api/board?limit=101").status, 400);
  EXPECT_EQ(Get(*board, "/api/board?options=colour%3D1").status, 400);
  EXPECT_EQ(Get(*board, "/api/board?table=best").status, 400);
  EXPECT_EQ(Get(*board, "/api/board?table=day&date=2026-02-30").status, 400);
  EXPECT_EQ(Get(*board, "/api/board?table=day&date=17.12.2026").status, 400);
}

// The replay's cost is the board's to set: screens beyond what it replays
// are refused before they are stored.
TEST_P(BoardService, OnlyTheScreensTheBoardReplaysAreTaken) {
  auto board = Start({{"THORNWHIRL_BOARD_WORKERS", "0"}});
  const std::string ride = RideBytes("quit-early");
  const Answer huge = Submit(*board, WithOptions(ride, {"--xscreen", "2500", "--yscreen", "10000"}));
  EXPECT_EQ(huge.status, 422);
  EXPECT_EQ(huge.body.value("error", ""), "the board replays screens from 160 x 120 to 640 x 480, not 2500 x 10000");
  EXPECT_EQ(Submit(*board, WithOptions(ride, {"--depth", "15"})).status, 422);
  EXPECT_EQ(Submit(*board, WithOptions(ride, {"--scaler", "40"})).status, 422);
  EXPECT_EQ(Submit(*board, WithOptions(ride, {"--xscreen", "640", "--yscreen", "480"})).status, 202);
}

// Replay time queued is bounded per address and in all: 429, then 503,
// each with a Retry-After. A verdict given makes room again.
TEST_P(BoardService, QueuedWorkIsBoundedPerAddressAndInAll) {
  // quit-early replays within 2 processor seconds: room for two from one
  // address, and for three in all.
  const std::map<std::string, std::string> bounds = {
      {"THORNWHIRL_BOARD_RATE", "0"}, {"THORNWHIRL_BOARD_QUEUE_ADDRESS", "4"}, {"THORNWHIRL_BOARD_QUEUE_TOTAL", "6"}};
  auto settings = bounds;
  settings.emplace("THORNWHIRL_BOARD_WORKERS", "0");
  auto board = Start(settings);
  const std::string ride = RideBytes("quit-early");
  struct Step {
    std::string source;
    int status;
  };
  const std::vector<Step> steps = {
      {"127.0.0.1", 202}, {"127.0.0.1", 202}, {"127.0.0.1", 429},  // the address's 4 s
      {"127.0.0.2", 202}, {"127.0.0.3", 503},                      // everyone's 6 s
  };
  for (size_t i = 0; i < steps.size(); i++) {
    const Answer answer = SubmitFrom(*board, steps[i].source, WithScore(ride, 100 + static_cast<int>(i)));
    EXPECT_EQ(answer.status, steps[i].status) << i << ": " << answer.body;
    if (steps[i].status != 202) {
      EXPECT_FALSE(answer.body.value("error", "").empty()) << i;
      ASSERT_FALSE(answer.retryAfter.empty()) << i;
      EXPECT_GE(std::stoi(answer.retryAfter), 5) << i;
    }
  }
  // The same ride again is no more work: answered, not refused.
  EXPECT_EQ(SubmitFrom(*board, "127.0.0.1", WithScore(ride, 100)).status, 200);
  board->Kill(SIGTERM);
  auto again = Start(bounds);  // with a worker
  for (long long id = 1; id <= 3; id++) EXPECT_NE(Verdict(*again, id)["status"], "queued") << id;
  EXPECT_EQ(SubmitFrom(*again, "127.0.0.1", WithScore(ride, 200)).status, 202);
  EXPECT_EQ(SubmitFrom(*again, "127.0.0.3", WithScore(ride, 201)).status, 202);
}

// A temporary folder of a test's own, removed however the test ends.
struct Folder {
  std::string path;
  explicit Folder(std::string pattern) {
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no temporary folder");
    path = pattern;
  }
  ~Folder() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
};

// A flood of rides at the longest replay the board allows, from ten
// addresses, each up to its share; a fair ride sent last is verified within
// a minute, with one worker. The flood's replays (a stand-in that spins
// until the processor limit kills it) cost what the board lets them.
TEST_P(BoardService, AFairRideSentAfterAFloodIsVerifiedWithinAMinute) {
  const Folder temporary("/tmp/thornwhirl-flood-XXXXXX");
  const std::string folder = temporary.path;
  const std::string fair = RideBytes("quit-early"), fairPath = std::string(folder) + "/fair.twr";
  std::ofstream(fairPath, std::ios::binary) << fair;
  const std::string replay = ReplayProgram(), standIn = std::string(folder) + "/replay";
  std::ofstream(standIn) << "#!/bin/sh\n"
                         << "if cmp -s \"$2\" " << fairPath << "; then cd "
                         << std::filesystem::path(replay).parent_path().string() << " && exec " << replay
                         << " \"$@\"; fi\n"
                         << "while :; do :; done\n";
  std::filesystem::permissions(standIn, std::filesystem::perms::owner_all);
  auto board = Start({{"THORNWHIRL_BOARD_REPLAY", standIn}});

  // 55 minutes of play: 15 processor seconds, near the ceiling of 20.
  const std::string base = RideBytes("day-default");
  const std::string longest = WithScore(base + std::string("\x80\xa0\x5a\x32\x00", 5), HeaderScore(base));
  int queued = 0;
  for (int address = 2; address < 12; address++) {
    for (int k = 0; k < 10; k++) {
      const Answer answer = SubmitFrom(*board, "127.0.0." + std::to_string(address),
                                       WithScore(longest, address * 100 + k), "flood");
      if (answer.status != 202) {
        EXPECT_EQ(answer.status, 429) << answer.body;
        break;
      }
      queued++;
    }
  }
  EXPECT_EQ(queued, 80);  // eight each: 120 of their 120 s
  const Answer answer = SubmitFrom(*board, "127.0.0.100", fair, "fair");
  ASSERT_EQ(answer.status, 202) << answer.body;
  const json verdict = Verdict(*board, answer.body["id"].get<long long>(), 60);
  EXPECT_EQ(verdict["status"], "verified") << verdict.dump();
  int waiting = 0;
  for (long long id = 1; id <= queued; id++)
    waiting += Get(*board, "/api/rides/" + std::to_string(id)).body.value("status", "") == "queued";
  EXPECT_GE(waiting, queued - 2);  // the fair ride went ahead of the flood
}

// GET /api/board answers from memory (bcache.h): a ride listed by the
// board's own worker shows at once, one listed by another process on the
// same database within the answer's second.
TEST_P(BoardService, ARideShowsOnTheBoardOnceListedHereOrElsewhere) {
  auto board = Start();
  auto serving = Start({{"THORNWHIRL_BOARD_WORKERS", "0"}});  // another board on the database
  const auto rides = [](const Board &on) { return Get(on, "/api/board?table=unranked").body["rides"].size(); };
  EXPECT_EQ(rides(*board), 0u);
  EXPECT_EQ(rides(*serving), 0u);
  const Answer answer = Submit(*board, RecordedRide("", "quit-early"));  // version 2: no index of places to build
  ASSERT_EQ(answer.status, 202);
  EXPECT_EQ(Verdict(*board, answer.body["id"].get<long long>())["status"], "verified");
  const auto verified = std::chrono::steady_clock::now();
  EXPECT_EQ(rides(*board), 1u);
  size_t shown = rides(*serving);
  while (shown == 0 && std::chrono::steady_clock::now() - verified < std::chrono::seconds(2)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    shown = rides(*serving);
  }
  EXPECT_EQ(shown, 1u);
}

// The homes of the replays in a board's temporary folder.
static int Homes(const std::string &folder) {
  int homes = 0;
  for (const auto &entry : std::filesystem::directory_iterator(folder))
    homes += entry.path().filename().string().starts_with("thornwhirl-verify-");
  return homes;
}

// SIGTERM mid-replay: the replay's group is killed, its home removed and
// the ride given back, so the next board verifies it at once; kill -9
// mid-replay: the lease (30 s) runs out and the next board sweeps the home
// left behind. Neither loses the ride; neither verdict waits a minute.
TEST_P(BoardService, NothingIsLostWhenTheBoardIsStoppedMidReplay) {
  const Folder folder("/tmp/thornwhirl-life-XXXXXX");
  const std::string temporary = folder.path;
  for (const auto &[signal, ride] : {std::pair{SIGTERM, "day-to-night"}, std::pair{SIGKILL, "night-crashes"}}) {
    // A short lease: the next board need not wait the default 30 s for a
    // killed board's claim to run out.
    auto stalled = Start({{"THORNWHIRL_BOARD_REPLAY", TestPath("THORNWHIRL_TEST_STALLED_REPLAY")},
                          {"THORNWHIRL_BOARD_LEASE", "2"},
                          {"TMPDIR", temporary}});
    const Answer answer = Submit(*stalled, RideBytes(ride));
    ASSERT_EQ(answer.status, 202);
    const long long id = answer.body["id"].get<long long>();
    std::vector<pid_t> replays;
    for (int i = 0; i < 200 && replays.empty(); i++) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      replays = Children(stalled->pid());
    }
    ASSERT_EQ(replays.size(), 1u) << "the board never started its replay";
    EXPECT_EQ(Homes(temporary), 1);
    stalled->Kill(signal);  // and waits for it: the replay is not waited for
    bool gone = false;
    for (int i = 0; i < 100 && !gone; i++) {
      std::ifstream stat("/proc/" + std::to_string(replays[0]) + "/stat");
      std::string pid, command, state;
      gone = !(stat >> pid >> command >> state) || state == "Z";
      if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(gone) << signal << ": the replay outlived its board";
    EXPECT_EQ(Homes(temporary), signal == SIGTERM ? 0 : 1) << signal;

    auto board = Start({{"TMPDIR", temporary}});
    const json verdict = Verdict(*board, id, 60);
    EXPECT_EQ(verdict["status"], "verified") << signal << ": " << verdict.dump();
    EXPECT_EQ(Homes(temporary), 0) << signal;
  }
}

INSTANTIATE_TEST_SUITE_P(Both, BoardService, testing::Values(Database::kSqlite, Database::kPostgres),
                         [](const testing::TestParamInfo<Database> &info) { return DatabaseName(info.param); });

}  // namespace
