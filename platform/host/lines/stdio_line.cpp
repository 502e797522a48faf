/*
 * Opens both directions first and only then switches terminals to raw mode, so a descriptor that
 * cannot be used fails before any terminal is touched. Reads and writes share one hang-up flag: an
 * end seen on either side drops carrier for both, and nothing is polled after that. Closing
 * restores the terminals, then closes only the descriptors opened here.
 */
#include "platform/host/lines/stdio_line.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/host/lines/nonblocking_io.h"
#include "platform/host/standard_streams.h"
#include "platform/host/signals.h"

namespace {

bool SameFile(int a, int b) {
  struct stat first {};
  struct stat second {};
  return fstat(a, &first) == 0 && fstat(b, &second) == 0 && first.st_dev == second.st_dev &&
         first.st_ino == second.st_ino && first.st_rdev == second.st_rdev;
}

}  // namespace

std::unique_ptr<StdioLine> StdioLine::Open(int in, int out, std::string& error) {
  std::unique_ptr<StdioLine> line(new StdioLine);
  if (!OpenEnd(in, O_RDONLY, line->in_, error)) {
    error = "standard input: " + error;
    return nullptr;
  }
  if (!OpenEnd(out, O_WRONLY, line->out_, error)) {
    error = "standard output: " + error;
    return nullptr;
  }
  if (isatty(in) && !line->MakeRaw(in, error)) return nullptr;
  // One terminal on both descriptors must be saved once: a second save would record the raw modes,
  // and Close, restoring slot 0 and then slot 1, would leave it raw.
  if (isatty(out) && !SameFile(in, out) && !line->MakeRaw(out, error)) return nullptr;
  return line;
}

StdioLine::~StdioLine() { StdioLine::Close(); }

bool StdioLine::OpenEnd(int fd, int access, End& end, std::string& error) {
  if (!DescriptorGiven(fd)) {
    error = "not open";
    return false;
  }
  if (IsSocket(fd)) {
    end = End{fd, true, false};
    return true;
  }
  const int fresh = ReopenNonBlocking(fd, access, error);
  if (fresh < 0) return false;
  end = End{fresh, false, true};
  return true;
}

bool StdioLine::MakeRaw(int fd, std::string& error) {
  // The slot counts as used only once `fd` is set, after raw mode took hold, so Close skips a
  // terminal whose setup failed.
  Terminal& terminal = terminals_[terminals_[0].fd < 0 ? 0 : 1];
  if (tcgetattr(fd, &terminal.saved) != 0) {
    error = "cannot read the terminal's settings: " + ErrnoText(errno);
    return false;
  }
  termios raw = terminal.saved;
  cfmakeraw(&raw);
  // A read waits for at least one byte; with VMIN 0 an idle terminal could return 0 bytes, which
  // looks like end of file.
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (tcsetattr(fd, TCSANOW, &raw) != 0) {
    error = "cannot put the terminal in raw mode: " + ErrnoText(errno);
    return false;
  }
  terminal.fd = fd;
  // A crash must give the caller's terminal back too.
  ArmCrashTtyRestore(fd, terminal.saved);
  return true;
}

std::size_t StdioLine::Read(std::uint8_t* data, std::size_t room) {
  if (hungUp_ || room == 0) return 0;
  const IoResult got = in_.socket ? ReadSocket(in_.fd, data, room) : ReadFile(in_.fd, data, room);
  if (got.ended) hungUp_ = true;
  return got.bytes;
}

std::size_t StdioLine::Write(const std::uint8_t* data, std::size_t size) {
  // After a hang-up output is dropped but reported as taken, so a sender does not keep retrying
  // it.
  if (hungUp_) return size;
  const IoResult put = out_.socket ? WriteSocket(out_.fd, data, size) : WriteFile(out_.fd, data, size);
  if (put.ended) {
    hungUp_ = true;
    return size;
  }
  return put.bytes;
}

ModemInputs StdioLine::Inputs() {
  const bool on = !hungUp_;
  return ModemInputs{on, on, on, false};
}

void StdioLine::AddPollFds(std::vector<pollfd>& fds, bool wantRead, bool wantWrite) {
  if (hungUp_) return;
  if (wantRead) fds.push_back(pollfd{in_.fd, POLLIN, 0});
  if (wantWrite) fds.push_back(pollfd{out_.fd, POLLOUT, 0});
}

// Safe to repeat: the first pass resets each `fd` and `own`, so the destructor's call finds
// nothing left to restore or close.
void StdioLine::Close() {
  for (Terminal& terminal : terminals_) {
    if (terminal.fd < 0) continue;
    tcsetattr(terminal.fd, TCSANOW, &terminal.saved);
    DisarmCrashTtyRestore(terminal.fd);
    terminal.fd = -1;
  }
  for (End* end : {&in_, &out_}) {
    if (end->own) close(end->fd);
    *end = End{};
  }
  hungUp_ = true;
}
