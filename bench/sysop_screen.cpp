// A long list on the sysop's screen: the real door (build/userlist), a
// local call on a 100,000-user Users.Cnf, runs in an 80x25 tmux pane; from
// the Enter that answers its search prompt until the pane, read back from
// tmux, ends with the rows the door's screen ends with; against `cat` of
// the same list into the same kind of pane, as plain text (what the screen
// shows) and as the ANSI text an ANSI caller gets, from the Enter that lets
// cat go until the pane ends with cat's last rows. The runs are taken in
// turn. Printed: min, median and max of each and the door's ratio to each
// cat.
//
// Goal: the door within 2x cat of the plain text.
//
// Usage: bench_sysop_screen [BUILD_DIR]   (default: the directory above this program)

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "whole_run.h"

namespace {

using namespace whole_run;

constexpr int kUsers = 100'000;
constexpr int kRuns = 7;
constexpr const char* kCatReady = "cat is ready";

class Tmux {
 public:
  explicit Tmux(const fs::path& dir) : config_(dir / "tmux.conf") {
    socket_ = "bench-sysop-screen-" + std::to_string(getpid());
    WriteFile(config_, "set -g status off\nset -g escape-time 0\n");
  }
  ~Tmux() { Run("kill-server 2>/dev/null"); }

  std::string Run(const std::string& arguments) {
    const std::string command =
        "env -u TMUX tmux -L " + ShellQuote(socket_) + " -f " + ShellQuote(config_.string()) + " " + arguments;
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
      char buffer[4096];
      std::size_t n;
      while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
      pclose(pipe);
    }
    return output;
  }

  // Polls the pane until it shows `text`; false after 20 s.
  bool WaitForText(const std::string& session, const std::string& text) {
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(20);
    while (Clock::now() < deadline) {
      if (Run("capture-pane -p -t " + session).find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }

 private:
  fs::path config_;
  std::string socket_;
};

// The last `count` rows of a pane's text that hold anything, joined by
// '\n': what the screen ends with.
std::string LastRows(const std::string& screen, std::size_t count) {
  std::vector<std::string> rows;
  std::istringstream in(screen);
  for (std::string row; std::getline(in, row);) {
    if (row.find_first_not_of(' ') != std::string::npos) rows.push_back(row);
  }
  std::string last;
  for (std::size_t i = rows.size() > count ? rows.size() - count : 0; i < rows.size(); ++i) last += rows[i] + "\n";
  return last;
}

constexpr std::size_t kLastRows = 4;

struct PaneRun {
  double seconds = 0;    // from the Enter to the screen's last rows
  std::string lastRows;  // the rows the run ended with
};

// One run of a pane script: it shows `ready`, waits for Enter at the pane's
// keyboard, does its work and then writes its exit status to the FIFO
// `done`. With `lastRows` given, the clock runs from the Enter until the
// pane, read back from tmux as often as it answers, ends with those rows;
// without, the run is untimed and tells the rows its screen ended with. A
// run whose work failed ends the program.
PaneRun RunPane(Tmux& tmux, const fs::path& dir, const std::string& work, const std::string& ready,
                const std::string& lastRows = "") {
  static int serial = 0;
  const std::string session = "run" + std::to_string(++serial);
  const fs::path done = dir / ("done." + std::to_string(serial));
  if (mkfifo(done.c_str(), 0600) != 0) {
    std::perror("mkfifo");
    std::exit(1);
  }
  const fs::path script = dir / ("run" + std::to_string(serial) + ".sh");
  WriteFile(script, "export LC_ALL=C.UTF-8\n" + work + "\necho $? > " + ShellQuote(done.string()) + "\nsleep 60\n");
  tmux.Run("new-session -d -s " + session + " -x 80 -y 25 " + ShellQuote("sh " + ShellQuote(script.string())));
  if (!tmux.WaitForText(session, ready)) {
    std::fprintf(stderr, "sysop_screen: the pane never showed \"%s\"\n", ready.c_str());
    std::exit(1);
  }
  PaneRun run;
  const Clock::time_point enter = Clock::now();
  tmux.Run("send-keys -t " + session + " Enter");
  if (!lastRows.empty()) {
    const Clock::time_point deadline = enter + std::chrono::seconds(30);
    while (LastRows(tmux.Run("capture-pane -p -t " + session), kLastRows) != lastRows) {
      if (Clock::now() > deadline) {
        std::fprintf(stderr, "sysop_screen: the screen never ended with\n%s", lastRows.c_str());
        std::exit(1);
      }
    }
    run.seconds = Seconds(Clock::now() - enter);
  }
  const int fd = open(done.c_str(), O_RDONLY);
  std::string status;
  char byte;
  while (fd >= 0 && read(fd, &byte, 1) > 0) status += byte;
  if (fd >= 0) close(fd);
  const std::string screen = tmux.Run("capture-pane -p -t " + session);
  if (status != "0\n") {
    std::fprintf(stderr, "sysop_screen: the run ended with status %s:\n%s\n", status.c_str(), screen.c_str());
    std::exit(1);
  }
  run.lastRows = LastRows(screen, kLastRows);
  if (!lastRows.empty() && run.lastRows != lastRows) {
    std::fprintf(stderr, "sysop_screen: the screen changed after its last rows showed:\n%s", screen.c_str());
    std::exit(1);
  }
  tmux.Run("kill-session -t " + session);
  return run;
}

std::string DoorScript(const fs::path& userlist, const fs::path& bbs) {
  const std::string root = ShellQuote(bbs.string());
  return "cd " + root + " && SYSTEM=" + root + " " + ShellQuote(userlist.string()) + " 1";
}

std::string CatScript(const fs::path& file) {
  return "printf '" + std::string(kCatReady) + "'; read answer; cat " + ShellQuote(file.string());
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path build = BuildDir(argc, argv);
  const fs::path userlist = build / "userlist";
  ScratchDir scratch("sysop_screen");
  const fs::path dir = scratch.Root();
  const fs::path bbs = dir / "bbs", captured = dir / "captured";
  MakeBbs(build, bbs, kUsers);
  MakeBbs(build, captured, kUsers, "--capture");

  Tmux tmux(dir);
  // The list as the door sends it, from a run with the capture file on.
  RunPane(tmux, dir, DoorScript(userlist, captured), kPromptMark);
  const std::string conversation = ReadFile(captured / "KVCAP1.CAP");
  const std::size_t start = conversation.find(kListStart);
  if (start == std::string::npos) {
    std::fprintf(stderr, "sysop_screen: the capture file holds no list\n");
    return 1;
  }
  const std::string ansi = conversation.substr(start + std::string(kListStart).size());
  const fs::path ansiFile = dir / "list.ans", plainFile = dir / "list.txt";
  WriteFile(ansiFile, ansi);
  WriteFile(plainFile, WithoutAnsi(ansi));

  // What each screen ends with, from an untimed run of each.
  const std::string doorEnd = RunPane(tmux, dir, DoorScript(userlist, bbs), kPromptMark).lastRows;
  const std::string plainEnd = RunPane(tmux, dir, CatScript(plainFile), kCatReady).lastRows;
  const std::string ansiEnd = RunPane(tmux, dir, CatScript(ansiFile), kCatReady).lastRows;

  Times door, plain, coloured;
  for (int i = 0; i < kRuns; ++i) {
    door.Add(RunPane(tmux, dir, DoorScript(userlist, bbs), kPromptMark, doorEnd).seconds);
    plain.Add(RunPane(tmux, dir, CatScript(plainFile), kCatReady, plainEnd).seconds);
    coloured.Add(RunPane(tmux, dir, CatScript(ansiFile), kCatReady, ansiEnd).seconds);
  }
  std::printf("%d-user list in an 80x25 tmux pane, Enter to its last rows on the screen (%zu bytes ANSI, %zu plain), "
              "%d runs, %d cores:\n",
              kUsers, ansi.size(), static_cast<std::size_t>(fs::file_size(plainFile)), kRuns, Cores());
  PrintTimes("door (local call, sysop's screen)", door);
  PrintTimes("cat of the plain text", plain);
  PrintTimes("cat of the ANSI text", coloured);
  PrintRatio("door / cat plain", door, plain, "<=", 2);
  PrintRatio("door / cat ANSI", door, coloured);
  return 0;
}
