#include "bverify.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

extern char **environ;

enum {
  kOutputMax = 64 * 1024,  // of each stream: the replay prints a few lines
  kFileMax = 1 << 20,      // the replay writes no files; SDL may write a little
  kOpenFilesMax = 64,
};

int BVERIFYCpuSeconds(long long playMillis, const BVERIFYSETTINGS &settings) {
  const long long seconds = settings.cpuBaseSeconds + playMillis / 1000 / std::max(1, settings.cpuPlayDivisor);
  return static_cast<int>(std::min<long long>(seconds, settings.cpuMaxSeconds));
}

static std::string _BVERIFYTemporary() {
  const char *base = getenv("TMPDIR");
  return base && base[0] == '/' ? base : "/tmp";
}

static const char kHomePrefix[] = "thornwhirl-verify-";

// A private folder, removed with all it holds when this goes out of scope;
// named by the process, so that one left by a process killed is known.
namespace {
struct TemporaryHome {
  std::string path;
  TemporaryHome() {
    std::string pattern = _BVERIFYTemporary() + "/" + kHomePrefix + std::to_string(getpid()) + "-XXXXXX";
    if (mkdtemp(pattern.data()) != nullptr) path = pattern;
  }
  ~TemporaryHome() {
    std::error_code ignored;
    if (!path.empty()) std::filesystem::remove_all(path, ignored);
  }
};
}  // namespace

static bool _BVERIFYWriteFile(const std::string &path, const std::string &bytes) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t written = write(fd, bytes.data() + done, bytes.size() - done);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) break;
    done += static_cast<size_t>(written);
  }
  return close(fd) == 0 && done == bytes.size();
}

// The child, between fork and exec: only calls that are safe after a fork
// of a threaded process.
[[noreturn]] static void _BVERIFYChild(const char *folder, const char *program, char *const *argv, char *const *envp,
                                       int out, int err, int cpuSeconds, long long memoryBytes, pid_t parent) {
  // A worker killed takes its replay with it, even one killed before this line.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != parent) _exit(126);
  setpgid(0, 0);
  // Verifying is background work: requests come first. Nice 19 rather than
  // SCHED_IDLE, which any other work on the machine would starve outright.
  setpriority(PRIO_PROCESS, 0, 19);
  // The board blocks and ignores signals of its own; the replay starts clean.
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  signal(SIGPIPE, SIG_DFL);
  const int devnull = open("/dev/null", O_RDONLY);
  if (devnull < 0 || dup2(devnull, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(126);
  close_range(3, ~0U, 0);  // whatever the board had open, CLOEXEC or not
  const rlim_t cpu = static_cast<rlim_t>(cpuSeconds);
  const struct rlimit cpuLimit = {cpu, cpu + 1};  // SIGXCPU, then SIGKILL
  const struct rlimit fileLimit = {kFileMax, kFileMax};
  const struct rlimit openLimit = {kOpenFilesMax, kOpenFilesMax};
  const struct rlimit noCore = {0, 0};
  if (setrlimit(RLIMIT_CPU, &cpuLimit) != 0 || setrlimit(RLIMIT_FSIZE, &fileLimit) != 0 ||
      setrlimit(RLIMIT_NOFILE, &openLimit) != 0 || setrlimit(RLIMIT_CORE, &noCore) != 0)
    _exit(126);
  if (memoryBytes > 0) {
    const struct rlimit memory = {static_cast<rlim_t>(memoryBytes), static_cast<rlim_t>(memoryBytes)};
    if (setrlimit(RLIMIT_AS, &memory) != 0) _exit(126);
  }
  if (chdir(folder) != 0) _exit(126);
  execve(program, argv, envp);
  _exit(127);
}

// The last line of the replay's complaint, without its program and path.
static std::string _BVERIFYReason(const std::string &err, const std::string &ridePath) {
  std::string line;
  size_t end = err.find_last_not_of("\n ");
  if (end != std::string::npos) {
    const size_t start = err.rfind('\n', end);
    line = err.substr(start == std::string::npos ? 0 : start + 1, end - (start == std::string::npos ? 0 : start + 1) + 1);
  }
  for (const std::string &prefix : {std::string("thornwhirl-replay: "), ridePath + ": "}) {
    if (line.starts_with(prefix)) line.erase(0, prefix.size());
  }
  return line;
}

// Milliseconds a process has waited for a processor, from the scheduler's
// own count; 0 where the kernel keeps none.
static long long _BVERIFYWaited(pid_t pid) {
  FILE *file = fopen(("/proc/" + std::to_string(pid) + "/schedstat").c_str(), "re");
  if (file == nullptr) return 0;
  unsigned long long ran = 0, waited = 0;
  const int read = fscanf(file, "%llu %llu", &ran, &waited);
  fclose(file);
  return read == 2 ? static_cast<long long>(waited / 1000000) : 0;
}

void BVERIFYSweep() {
  std::error_code failed;
  for (const auto &entry : std::filesystem::directory_iterator(_BVERIFYTemporary(), failed)) {
    const std::string name = entry.path().filename().string();
    if (!name.starts_with(kHomePrefix)) continue;
    const long pid = strtol(name.c_str() + strlen(kHomePrefix), nullptr, 10);
    // Our own id is a process before us that had it: nothing of ours exists yet.
    if (pid <= 0 || (pid != getpid() && (kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH))) continue;
    std::error_code ignored;
    std::filesystem::remove_all(entry.path(), ignored);
  }
}

int BVERIFYRide(const std::string &bytes, long long playMillis, const BVERIFYSETTINGS &settings,
                const std::atomic<bool> *stop, long long heartbeatMillis, const std::function<int()> &heartbeat,
                BVERIFYRESULT *verdict) {
  BVERIFYRESULT &result = *verdict;
  result = BVERIFYRESULT();
  TemporaryHome home;
  const std::string ridePath = home.path + "/ride.twr";
  if (home.path.empty() || !_BVERIFYWriteFile(ridePath, bytes)) throw BSTOREError("cannot write a ride to replay");

  // Everything the child needs, built before the fork.
  const std::string folder = std::filesystem::path(settings.replay).parent_path().string();
  std::vector<std::string> environment = {"HOME=" + home.path, "XDG_DATA_HOME=" + home.path + "/data",
                                          "SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy", "PATH=/usr/bin:/bin"};
  for (const char *kept : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
    if (const char *value = getenv(kept)) environment.push_back(std::string(kept) + "=" + value);
  }
  std::vector<char *> envp;
  for (std::string &entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::string program = settings.replay, headless = "--headless", ride = ridePath;
  char *argv[] = {program.data(), headless.data(), ride.data(), nullptr};
  const int cpuSeconds = BVERIFYCpuSeconds(playMillis, settings);

  int out[2], err[2];
  if (pipe2(out, O_CLOEXEC) != 0) throw BSTOREError("cannot start the replay: no pipe");
  if (pipe2(err, O_CLOEXEC) != 0) {
    close(out[0]), close(out[1]);
    throw BSTOREError("cannot start the replay: no pipe");
  }
  const pid_t parent = getpid();
  const pid_t child = fork();
  if (child == 0)
    _BVERIFYChild(folder.empty() ? "." : folder.c_str(), program.c_str(), argv, envp.data(), out[1], err[1],
                  cpuSeconds, settings.memoryBytes, parent);
  close(out[1]);
  close(err[1]);
  if (child < 0) {
    close(out[0]), close(err[0]);
    throw BSTOREError("cannot start the replay: no process");
  }

  // Read both streams until they close or the wall clock runs out; look at
  // the stop flag and beat the heart between reads.
  const auto now = [] { return std::chrono::steady_clock::now(); };
  const auto allowed = std::chrono::seconds(2 * cpuSeconds + settings.startSeconds);
  const auto deadline = now() + allowed;
  auto beat = now() + std::chrono::milliseconds(heartbeatMillis);
  std::string streams[2];
  struct pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  bool timedOut = false, stopped = false;
  while (fds[0].fd >= 0 || fds[1].fd >= 0) {
    if ((stop && *stop) || (heartbeat && now() >= beat && !heartbeat())) {
      stopped = true;
      break;
    }
    beat = now() >= beat ? now() + std::chrono::milliseconds(heartbeatMillis) : beat;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now());
    if (left.count() <= 0) {
      timedOut = true;
      break;
    }
    if (poll(fds, 2, static_cast<int>(std::min<long long>(left.count(), 100))) < 0 && errno != EINTR) break;
    for (int i = 0; i < 2; i++) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
      if (got > 0) {
        if (streams[i].size() < kOutputMax) streams[i].append(buffer, std::min<size_t>(got, kOutputMax - streams[i].size()));
      } else if (got == 0 || errno != EINTR) {
        close(fds[i].fd);
        fds[i].fd = -1;
      }
    }
  }
  for (const struct pollfd &fd : fds) {
    if (fd.fd >= 0) close(fd.fd);
  }
  // Out of time having spent half of it waiting for a processor (the board
  // busy serving, the replay at its low priority): not the ride's fault.
  const bool heldBack = timedOut && _BVERIFYWaited(child) * 2 >= std::chrono::milliseconds(allowed).count();
  if (timedOut || stopped) kill(-child, SIGKILL), kill(child, SIGKILL);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (stopped || heldBack) {
    result.heldBack = heldBack;
    return 0;
  }

  if (timedOut || (WIFSIGNALED(status) && (WTERMSIG(status) == SIGXCPU || WTERMSIG(status) == SIGKILL))) {
    result.reason = "the replay took longer than its limit of " + std::to_string(cpuSeconds) + " s";
  } else if (WIFSIGNALED(status)) {
    result.reason = "the replay stopped on signal " + std::to_string(WTERMSIG(status));
  } else if (WEXITSTATUS(status) == 0) {
    int score;
    const size_t at = streams[0].rfind("score ");
    if (at != std::string::npos && (at == 0 || streams[0][at - 1] == '\n') &&
        sscanf(streams[0].c_str() + at, "score %d", &score) == 1) {
      result.verified = true;
      result.score = score;
    } else {
      result.reason = "the replay printed no score";
    }
  } else if (WEXITSTATUS(status) == 126 || WEXITSTATUS(status) == 127) {
    throw BSTOREError("cannot start the replay " + settings.replay);
  } else {
    result.reason = _BVERIFYReason(streams[1], ridePath);
    if (result.reason.empty()) result.reason = "the replay ended with status " + std::to_string(WEXITSTATUS(status));
  }
  return 1;
}

void BVERIFYWork(BSTORE *store, const BVERIFYSETTINGS &settings, const std::atomic<bool> *stop) {
  const auto pause = [&](int millis) {
    for (int waited = 0; waited < millis && !*stop; waited += 50)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
  };
  long long forgotten = 0;  // when rejected rides were last emptied
  while (!*stop) {
    BSTOREWORK work;
    try {
      if (BSTORENow() - forgotten > 60000) {
        forgotten = BSTORENow();
        if (const long long emptied = store->Forget(forgotten - settings.keepRejectedMillis))
          fprintf(stderr, "thornwhirl-board: the bytes of %lld rejected ride(s) forgotten\n", emptied);
      }
      if (!store->Claim(BSTORENow(), settings.leaseMillis, &work)) {
        pause(settings.pollMillis);
        continue;
      }
      BVERIFYRESULT result;
      if (work.attempts > settings.maxAttempts) {
        result.reason = "its replay never finished";
      } else {
        // A third of the lease between beats: two may fail (the database
        // restarting) before the lease runs out under a live worker.
        const auto renew = [&] {
          try {
            return store->Renew(work.id, BSTORENow() + settings.leaseMillis);
          } catch (const BSTOREError &error) {
            fprintf(stderr, "thornwhirl-board: %s\n", error.what());
            return 1;
          }
        };
        if (!BVERIFYRide(work.bytes, work.playMillis, settings, stop, settings.leaseMillis / 3, renew, &result)) {
          if (*stop) store->Release(work.id);
          // Its lease brings it back, the attempt counted: a machine busy
          // for good cannot keep a ride (or the queue's room) for ever.
          if (result.heldBack)
            fprintf(stderr, "thornwhirl-board: ride %lld: its replay was held back by a busy machine; tried again later\n",
                    work.id);
          continue;
        }
      }
      store->Finish(work.id, result.verified, result.score, result.reason, BSTORENow());
      if (result.verified)
        fprintf(stderr, "thornwhirl-board: ride %lld verified: %d points\n", work.id, result.score);
      else
        fprintf(stderr, "thornwhirl-board: ride %lld rejected: %s\n", work.id, result.reason.c_str());
    } catch (const BSTOREError &error) {
      // The ride keeps its lease and comes back when it runs out.
      fprintf(stderr, "thornwhirl-board: %s\n", error.what());
      pause(1000);
    }
  }
}
