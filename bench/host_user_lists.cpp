// The list from the host's own user base at 100,000 users: Synchronet's
// user.tab and ENiGMA's SQLite database (bbsgen --users sbbs, enigma),
// each against its baseline in the same run, the runs taken in turn:
//
//   user.tab  the list build (bench_list_build_run, the lister's own path,
//             with DOOR_USERS=sbbs:...) against the job's I/O floor
//             (bench_list_floor: the same file read with 1 MB reads, a file
//             of the list's size written and deleted);
//   ENiGMA    the list build with DOOR_USERS=enigma:... against the sqlite3
//             program running the same query into a file, which is then
//             deleted, as the list file is.
//
// Beside them, for comparison, the list from the BBS's own Users.Dat of the
// same users against its floor (no goal here: it has one of its own in
// bench/list_build).
//
// Then the real door (build/userlist) lists each base to a caller on its
// standard streams, for its peak memory (wait4's maximum resident size).
// Printed: min, median and max of each, the ratios of the medians and the
// goals: at most 1.5x each baseline, at most 8 MB peak.
//
// Usage: bench_host_user_lists [BUILD_DIR]   (default: the directory above this program)

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/whole_run.h"

namespace {

using namespace whole_run;

constexpr int kUsers = 100'000;
constexpr int kRuns = 11;
constexpr double kTimeGoal = 1.5;
constexpr long kPeakGoalKb = 8 * 1024;

// The lister's query, with the property names written in: what a sysop
// would type to list the same users.
constexpr const char* kQuery =
    "SELECT u.user_name,"
    " (SELECT prop_value FROM user_property WHERE user_id = u.id AND prop_name = 'ul_total_bytes'),"
    " (SELECT prop_value FROM user_property WHERE user_id = u.id AND prop_name = 'dl_total_bytes')"
    " FROM user AS u"
    " WHERE CAST((SELECT prop_value FROM user_property WHERE user_id = u.id AND prop_name = 'account_status')"
    " AS INTEGER) IN (2, 3)"
    " ORDER BY u.id";

struct Ran {
  double seconds = 0;
  long peakKb = 0;
};

// Runs `argv` in `dir` with `environment` added, its standard output into
// `out`; ends the program when it does not exit with 0. With `answer`, its
// standard streams are a caller's instead: the answer is typed once the
// prompt has come, and everything it sends is read and dropped.
Ran Run(const std::vector<std::string>& argv, const fs::path& dir, const std::vector<std::string>& environment,
        const std::string& out = "/dev/null", const std::string& answer = "") {
  int input[2], output[2];
  if (pipe(input) != 0 || pipe(output) != 0) {
    std::perror("pipe");
    std::exit(1);
  }
  const auto start = Clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(126);
    for (const std::string& setting : environment) putenv(const_cast<char*>(setting.c_str()));
    const int fd = answer.empty() ? open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644) : output[1];
    if (fd < 0) _exit(126);
    dup2(fd, STDOUT_FILENO);
    dup2(input[0], STDIN_FILENO);
    close(input[1]);
    close(output[0]);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  close(input[0]);
  close(output[1]);
  if (!answer.empty()) {
    std::string seen;
    bool answered = false;
    char buffer[65536];
    for (ssize_t n; (n = read(output[0], buffer, sizeof buffer)) > 0;) {
      if (answered) continue;
      seen.append(buffer, static_cast<std::size_t>(n));
      if (seen.find(kPromptMark) != std::string::npos) {
        answered = write(input[1], answer.data(), answer.size()) == static_cast<ssize_t>(answer.size());
      }
    }
  }
  close(output[0]);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  const auto took = Clock::now() - start;
  close(input[1]);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "host_user_lists: %s failed (status %d)\n", argv[0].c_str(), status);
    std::exit(1);
  }
  return {Seconds(took), usage.ru_maxrss};
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path build = BuildDir(argc, argv);
  ScratchDir scratch("host_user_lists");
  const fs::path bbs = scratch.Root() / "bbs";
  MustRun((build / "bbsgen").string() + " --dir " + ShellQuote(bbs.string()) + " --users " + std::to_string(kUsers) +
              " --users sbbs --users enigma --user-files dat --seed 7 --remote --port 1",
          "bbsgen");
  const fs::path tab = bbs / "data" / "user" / "user.tab";
  const fs::path db = bbs / "db" / "user.sqlite3";
  const std::string builder = (build / "bench" / "bench_list_build_run").string();
  const std::string floor = (build / "bench" / "bench_list_floor").string();
  const std::string system = "SYSTEM=" + bbs.string();
  const std::string fromTab = "DOOR_USERS=sbbs:" + tab.string();
  const std::string fromDb = "DOOR_USERS=enigma:" + db.string();
  const std::string sqliteUri = "file:" + db.string() + "?immutable=1";
  const std::string queryOut = (scratch.Root() / "query.out").string();

  // The lists' sizes, from runs that keep them; the files into the page cache.
  (void)ReadFile(tab);
  (void)ReadFile(db);
  Run({builder, "--keep", "1"}, bbs, {system, fromTab});
  const std::string tabListBytes = std::to_string(fs::file_size(bbs / "tmplst.1"));
  Run({builder, "--keep", "1"}, bbs, {system, fromDb});
  const auto dbListBytes = fs::file_size(bbs / "tmplst.1");
  Run({builder, "--keep", "1", "1"}, bbs, {system});
  const std::string datListBytes = std::to_string(fs::file_size(bbs / "tmplst.1"));
  const fs::path dat = bbs / "USERS.DAT";
  (void)ReadFile(dat);
  fs::remove(bbs / "tmplst.1");

  Times floors, tabLists, queries, dbLists, datFloors, datLists;
  for (int i = 0; i < kRuns; ++i) {
    floors.Add(Run({floor, tab.string(), tabListBytes, (scratch.Root() / "floor.out").string()}, bbs, {}).seconds);
    tabLists.Add(Run({builder, "1"}, bbs, {system, fromTab}).seconds);
    const Ran query = Run({"/usr/bin/sqlite3", sqliteUri, kQuery}, bbs, {}, queryOut);
    fs::remove(queryOut);
    queries.Add(query.seconds);
    dbLists.Add(Run({builder, "1"}, bbs, {system, fromDb}).seconds);
    datFloors.Add(Run({floor, dat.string(), datListBytes, (scratch.Root() / "floor.out").string()}, bbs, {}).seconds);
    datLists.Add(Run({builder, "1", "1"}, bbs, {system}).seconds);
  }

  // The whole door, its caller on its standard streams: Enter at the prompt.
  const std::string door = (build / "userlist").string();
  const Ran tabDoor = Run({door, "1"}, bbs, {system, fromTab, "DOOR_COM1=stdio"}, "/dev/null", "\r");
  const Ran dbDoor = Run({door, "1"}, bbs, {system, fromDb, "DOOR_COM1=stdio"}, "/dev/null", "\r");

  std::printf("the list from %d users, %d runs of each in turn, on %d cores:\n", kUsers, kRuns,
              Cores());
  std::printf("Synchronet user.tab (%ju bytes, list %s bytes):\n", static_cast<std::uintmax_t>(fs::file_size(tab)),
              tabListBytes.c_str());
  PrintTimes("I/O floor (bench_list_floor)", floors);
  PrintTimes("list build", tabLists);
  PrintRatio("  list / floor", tabLists, floors, "<=", kTimeGoal);
  std::printf("for comparison, the same users in the BBS's own Users.Dat (%ju bytes, no DOOR_USERS):\n",
              static_cast<std::uintmax_t>(fs::file_size(dat)));
  PrintTimes("I/O floor (bench_list_floor)", datFloors);
  PrintTimes("list build", datLists);
  PrintRatio("  list / floor", datLists, datFloors);
  std::printf("ENiGMA database (%ju bytes, list %ju bytes):\n", static_cast<std::uintmax_t>(fs::file_size(db)),
              static_cast<std::uintmax_t>(dbListBytes));
  PrintTimes("sqlite3 running the same query to a file", queries);
  PrintTimes("list build", dbLists);
  PrintRatio("  list / sqlite3", dbLists, queries, "<=", kTimeGoal);
  std::printf("peak memory of the door (userlist, caller on stdio): user.tab %ld KB, ENiGMA %ld KB", tabDoor.peakKb,
              dbDoor.peakKb);
  PrintGoal(static_cast<double>(std::max(tabDoor.peakKb, dbDoor.peakKb)), "<=", kPeakGoalKb);
  return 0;
}
