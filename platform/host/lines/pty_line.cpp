#include "platform/host/lines/pty_line.h"

#include <fcntl.h>
#include <grp.h>
#include <stdlib.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <iterator>
#include <thread>

#include "platform/host/lines/nonblocking_io.h"

namespace {

constexpr const char kPtsDirectory[] = "/dev/pts/";

// Who may open the far end besides us: as with a serial port, the dialout
// group (the group terminal programs and cu's uucp user are put in).
constexpr const char kLineGroup[] = "dialout";
constexpr mode_t kLineMode = 0660;

// At the end, how long the far end may go without reading before what it
// has not read is given up, and how long it may take at most in all (a
// reader that takes a byte now and then must not keep the door); and how
// long an empty queue must stay empty, since the kernel moves bytes into it
// a moment after our write.
constexpr auto kFarEndStall = std::chrono::seconds(2);
constexpr auto kFarEndLongest = std::chrono::seconds(10);
constexpr auto kQueueSettle = std::chrono::milliseconds(20);

// A terminal program sets its end up just after it opens it, and some (cu)
// flush their input as they do, which throws away what we sent meanwhile:
// the call begins once the far end's settings have stayed as they are for a
// moment, or after a while in any case.
constexpr auto kSetUpQuiet = std::chrono::milliseconds(250);
constexpr auto kSetUpLongest = std::chrono::seconds(2);
constexpr auto kSetUpLook = std::chrono::milliseconds(10);

bool SameSettings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
         std::equal(std::begin(a.c_cc), std::end(a.c_cc), std::begin(b.c_cc));
}

// The target of the link at `path`; empty when it is not a link.
std::string LinkTarget(const std::string& path) {
  char target[PATH_MAX];
  const ssize_t n = readlink(path.c_str(), target, sizeof target - 1);
  if (n < 0) return {};
  return std::string(target, static_cast<std::size_t>(n));
}

// Clears the way for our link: nothing there, or a stale link of a run
// that did not end cleanly, to a pseudo-terminal that no longer exists or
// that is the one just made for us (its number came free and was ours).
bool ClearPath(const std::string& path, const std::string& ours, std::string& error) {
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0) {
    if (errno == ENOENT) return true;
    error = "cannot use " + path + ": " + ErrnoText(errno);
    return false;
  }
  const std::string target = S_ISLNK(info.st_mode) ? LinkTarget(path) : std::string();
  struct stat targetInfo {};
  const bool stale = target.rfind(kPtsDirectory, 0) == 0 &&
                     (target == ours || (stat(target.c_str(), &targetInfo) != 0 && errno == ENOENT));
  if (!stale) {
    error = path + " exists (remove it if no other door is using it)";
    return false;
  }
  if (unlink(path.c_str()) != 0 && errno != ENOENT) {
    error = "cannot replace the stale link " + path + ": " + ErrnoText(errno);
    return false;
  }
  return true;
}

// Gives the far end the group and mode of a serial device. Where that is not
// ours to give (no such group, or a user outside it), the far end stays the
// door user's alone, as the system made it.
void ShareLikeASerialPort(const char* farEnd) {
  const group* line = getgrnam(kLineGroup);
  if (line == nullptr || chown(farEnd, static_cast<uid_t>(-1), line->gr_gid) != 0) return;
  chmod(farEnd, kLineMode);
}

}  // namespace

std::unique_ptr<PtyLine> PtyLine::Open(const std::string& path, std::string& error) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (master < 0) {
    error = "cannot make a pseudo-terminal: " + ErrnoText(errno);
    return nullptr;
  }
  char name[PATH_MAX];
  if (grantpt(master) != 0 || unlockpt(master) != 0 || ptsname_r(master, name, sizeof name) != 0) {
    error = "cannot make a pseudo-terminal: " + ErrnoText(errno);
    close(master);
    return nullptr;
  }
  std::unique_ptr<PtyLine> line(new PtyLine(master, name, path));
  ShareLikeASerialPort(name);

  // Raw both ways: the terminal program or test sees the program's bytes as
  // they are, whatever it does to the modes itself.
  termios modes{};
  if (tcgetattr(master, &modes) == 0) {
    cfmakeraw(&modes);
    tcsetattr(master, TCSANOW, &modes);
  }
  // Opened and closed once, so the kernel reports POLLHUP on our end until
  // the caller opens it.
  const int farEnd = open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (farEnd < 0) {
    error = "cannot open the pseudo-terminal " + std::string(name) + ": " + ErrnoText(errno);
    return nullptr;
  }
  close(farEnd);
  line->watch_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (line->watch_ < 0 || inotify_add_watch(line->watch_, name, IN_OPEN) < 0) {
    error = "cannot watch the pseudo-terminal " + std::string(name) + ": " + ErrnoText(errno);
    return nullptr;
  }
  if (!ClearPath(path, name, error)) return nullptr;
  if (symlink(name, path.c_str()) != 0) {
    error = "cannot link " + path + ": " + ErrnoText(errno);
    return nullptr;
  }
  line->linked_ = true;
  return line;
}

PtyLine::PtyLine(int master, std::string farEnd, std::string path)
    : master_(master), farEnd_(std::move(farEnd)), path_(std::move(path)) {}

PtyLine::~PtyLine() { PtyLine::Close(); }

bool PtyLine::CallerCame() const {
  pollfd p{master_, POLLIN, 0};
  // Open now; or opened, written to and closed again before we looked: the
  // bytes it left are the call.
  return poll(&p, 1, 0) >= 0 && (!(p.revents & POLLHUP) || (p.revents & POLLIN));
}

WaitResult PtyLine::WaitForCaller(const CallWait& wait, std::string& error) {
  while (!CallerCame()) {
    const WaitResult result = WaitForEvents(watch_, POLLIN, wait, error);
    if (result != WaitResult::Answered) return result;
    char events[4096];
    // The events only say "look again"; what counts is POLLHUP.
    while (read(watch_, events, sizeof events) > 0) {
    }
  }
  close(watch_);
  watch_ = -1;
  AwaitFarEndSetUp();
  answered_ = true;
  return WaitResult::Answered;
}

// The master's settings are the far end's, so its set-up shows here.
void PtyLine::AwaitFarEndSetUp() const {
  using Clock = std::chrono::steady_clock;
  termios last{};
  if (tcgetattr(master_, &last) != 0) return;
  const auto giveUp = Clock::now() + kSetUpLongest;
  auto quietSince = Clock::now();
  while (FarEndOpen() && Clock::now() < giveUp && Clock::now() - quietSince < kSetUpQuiet) {
    std::this_thread::sleep_for(kSetUpLook);
    termios now{};
    if (tcgetattr(master_, &now) != 0) return;
    if (!SameSettings(now, last)) {
      last = now;
      quietSince = Clock::now();
    }
  }
}

std::size_t PtyLine::Read(std::uint8_t* data, std::size_t room) {
  if (hungUp_ || !answered_ || room == 0) return 0;
  const IoResult got = ReadFile(master_, data, room);
  // EIO: the caller closed the far end and everything it wrote is read.
  if (got.ended) hungUp_ = true;
  return got.bytes;
}

std::size_t PtyLine::Write(const std::uint8_t* data, std::size_t size) {
  if (hungUp_ || !answered_) return size;
  const IoResult put = WriteFile(master_, data, size);
  if (put.ended) {
    hungUp_ = true;
    return size;
  }
  return put.bytes;
}

ModemInputs PtyLine::Inputs() {
  const bool on = answered_ && !hungUp_;
  return ModemInputs{on, on, on, false};
}

void PtyLine::AddPollFds(std::vector<pollfd>& fds, bool wantRead, bool wantWrite) {
  if (hungUp_ || !answered_ || !(wantRead || wantWrite)) return;
  fds.push_back(pollfd{master_, static_cast<short>((wantRead ? POLLIN : 0) | (wantWrite ? POLLOUT : 0)), 0});
}

bool PtyLine::FarEndOpen() const {
  pollfd p{master_, POLLOUT, 0};
  return poll(&p, 1, 0) >= 0 && !(p.revents & POLLHUP);
}

// Linux throws away what the far end has not read once our end closes, so a
// terminal program that reads at its own pace would lose the end of the
// call. Every read of the far end shows as an access of its device.
void PtyLine::AwaitFarEndRead() {
  if (!FarEndOpen()) return;
  const int queue = open(farEnd_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (queue < 0) return;
  const int reads = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (reads >= 0 && inotify_add_watch(reads, farEnd_.c_str(), IN_ACCESS | IN_CLOSE) >= 0) {
    using Clock = std::chrono::steady_clock;
    const auto last = Clock::now() + kFarEndLongest;
    auto giveUp = Clock::now() + kFarEndStall;
    int before = -1;
    for (;;) {
      int unread = 0;
      if (ioctl(queue, FIONREAD, &unread) != 0) break;
      if (unread != before) giveUp = std::min(last, Clock::now() + kFarEndStall);
      before = unread;
      auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(giveUp - Clock::now());
      if (wait.count() <= 0) break;
      if (unread == 0) wait = std::min(wait, std::chrono::duration_cast<std::chrono::milliseconds>(kQueueSettle));
      pollfd p{reads, POLLIN, 0};
      const int ready = poll(&p, 1, static_cast<int>(wait.count()));
      if (ready < 0 && errno != EINTR) break;
      if (ready == 0 && unread == 0) break;  // read to the end, and nothing more came
      bool closed = false;
      alignas(inotify_event) char events[4096];
      ssize_t got = 0;
      while ((got = read(reads, events, sizeof events)) > 0) {
        for (ssize_t at = 0; at < got;) {
          const auto* event = reinterpret_cast<const inotify_event*>(events + at);
          if (event->mask & IN_CLOSE) closed = true;
          at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
      }
      if (closed) break;  // the caller let go: what is left is lost anyway
    }
  }
  if (reads >= 0) close(reads);
  close(queue);
}

void PtyLine::Close() {
  if (master_ >= 0 && answered_ && !hungUp_) AwaitFarEndRead();
  // Only our own link goes: whatever someone put there since stays.
  if (linked_ && LinkTarget(path_) == farEnd_) unlink(path_.c_str());
  linked_ = false;
  if (watch_ >= 0) close(watch_);
  watch_ = -1;
  if (master_ >= 0) close(master_);
  master_ = -1;
  hungUp_ = true;
}
