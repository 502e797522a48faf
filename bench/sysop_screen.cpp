// A long list on the sysop's screen: the real door (build/userlist), a
// local call on a 100,000-user Users.Cnf, runs in an 80x25 tmux pane; from
// the Enter that answers its search prompt to the door's end, against `cat`
// of the same list into the same kind of pane, as plain text (what the
// screen shows) and as the ANSI text an ANSI caller gets, from the Enter
// that lets cat go to cat's end. Printed: the times and the door's ratio
// to each cat.
//
// Goal: the door within 2x cat of the plain text.
//
// Usage: bench_sysop_screen [BUILD_DIR]   (default: the directory above this program)

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <thread>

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

// One run of a pane script: it shows `ready`, waits for Enter at the pane's
// keyboard, does its work and then writes its exit status to the FIFO
// `done`. The time is from the Enter to that write; a run whose work failed
// ends the program.
double TimedPane(Tmux& tmux, const fs::path& dir, const std::string& work, const std::string& ready) {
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
  const Clock::time_point enter = Clock::now();
  tmux.Run("send-keys -t " + session + " Enter");
  const int fd = open(done.c_str(), O_RDONLY);
  std::string status;
  char byte;
  while (fd >= 0 && read(fd, &byte, 1) > 0) status += byte;
  const Clock::time_point end = Clock::now();
  if (fd >= 0) close(fd);
  if (status != "0\n") {
    std::fprintf(stderr, "sysop_screen: the run ended with status %s:\n%s\n", status.c_str(),
                 tmux.Run("capture-pane -p -t " + session).c_str());
    std::exit(1);
  }
  tmux.Run("kill-session -t " + session);
  return Seconds(end - enter);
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
  TimedPane(tmux, dir, DoorScript(userlist, captured), kPromptMark);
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

  Times door, plain, coloured;
  for (int i = 0; i < kRuns; ++i) {
    door.Add(TimedPane(tmux, dir, DoorScript(userlist, bbs), kPromptMark));
    plain.Add(TimedPane(tmux, dir, CatScript(plainFile), kCatReady));
    coloured.Add(TimedPane(tmux, dir, CatScript(ansiFile), kCatReady));
  }
  std::printf("%d-user list in an 80x25 tmux pane, Enter to the end (%zu bytes ANSI, %zu plain), %d runs:\n",
              kUsers, ansi.size(), static_cast<std::size_t>(fs::file_size(plainFile)), kRuns);
  PrintTimes("door (local call, sysop's screen)", door);
  PrintTimes("cat of the plain text", plain);
  PrintTimes("cat of the ANSI text", coloured);
  PrintRatio("door / cat plain (goal <= 2)", door, plain);
  PrintRatio("door / cat ANSI", door, coloured);
  return 0;
}
