#include "platform/host/signals.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/host/screen_dump.h"
#include "platform/host/write_all.h"
#include "platform/pc/text_video_ram.h"

namespace {

// Every asynchronous signal whose default action ends the process; the
// real-time signals are added at run time (their numbers are the C
// library's to give).
constexpr int kEndingSignals[] = {SIGTERM, SIGHUP,  SIGINT,    SIGQUIT, SIGUSR1,  SIGUSR2, SIGALRM,
                                  SIGVTALRM, SIGPROF, SIGXCPU, SIGIO,   SIGSTKFLT, SIGPWR};
// Signals the CPU or the C library raise in the thread that faulted: they
// cannot wait for another thread.
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};

std::atomic<int> gPendingSignal{0};
// Opened when the signal thread is prepared and never closed: a wait may
// still poll it while the process ends.
std::atomic<int> gEndingFd{-1};

struct SignalThread {
  std::thread thread;
  int signalFd = -1;
  int stopFd = -1;
  SignalCallbacks callbacks;
};
// Prepared by the main line, run by any thread, stopped by the main line.
std::mutex gSignalThreadLock;
SignalThread* gSignalThread = nullptr;

sigset_t WatchedSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int s : kEndingSignals) sigaddset(&set, s);
  for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) sigaddset(&set, s);
  sigaddset(&set, SIGWINCH);
  return set;
}

void MarkEndingFd() {
  const int fd = gEndingFd.load();
  if (fd < 0) return;
  const std::uint64_t one = 1;
  // A full counter is readable already.
  [[maybe_unused]] const ssize_t n = write(fd, &one, sizeof one);
}

void SignalLoop(SignalThread* st) {
  pollfd fds[2] = {{st->signalFd, POLLIN, 0}, {st->stopFd, POLLIN, 0}};
  for (;;) {
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents) return;
    if (!(fds[0].revents & POLLIN)) continue;
    signalfd_siginfo info;
    const ssize_t got = read(st->signalFd, &info, sizeof info);
    if (got != static_cast<ssize_t>(sizeof info)) continue;
    const int s = static_cast<int>(info.ssi_signo);
    if (s == SIGWINCH) {
      if (st->callbacks.resize) st->callbacks.resize();
      continue;
    }
    // The first ending signal decides how the process ends.
    int none = 0;
    gPendingSignal.compare_exchange_strong(none, s);
    MarkEndingFd();
    if (st->callbacks.ending) st->callbacks.ending();
  }
}

// ---- crash restore ------------------------------------------------------
// Filled before the handlers can fire and read only by them; the flag is the
// only thing both sides look at concurrently.

constexpr std::size_t kResetRoom = 256;
struct CrashRestore {
  std::atomic<bool> armed{false};
  int fd = -1;
  termios saved{};
  char reset[kResetRoom] = {};
  std::size_t resetLength = 0;
  std::atomic<const TextVideoRam*> screen{nullptr};
  ScreenDumpStyle style;
};
CrashRestore gCrash;

struct TtyRestore {
  std::atomic<int> fd{-1};  // -1: free; set last, after `saved`
  termios saved{};
};
constexpr std::size_t kTtyRestores = 4;
TtyRestore gTtyRestores[kTtyRestores];
// Room for the largest screen (50 rows); static because the handler must not
// allocate.
char gCrashDump[ScreenDumpCapacity(50)];

void CrashHandler(int signal) {
  const int savedErrno = errno;
  for (TtyRestore& tty : gTtyRestores) {
    const int fd = tty.fd.exchange(-1);
    if (fd >= 0) tcsetattr(fd, TCSANOW, &tty.saved);
  }
  if (gCrash.armed.exchange(false)) {
    tcsetattr(gCrash.fd, TCSANOW, &gCrash.saved);
    WriteAll(gCrash.fd, gCrash.reset, gCrash.resetLength);
    if (const TextVideoRam* video = gCrash.screen.load()) {
      const std::size_t n = FormatScreenDump(*video, gCrash.style, gCrashDump, sizeof gCrashDump);
      WriteAll(gCrash.fd, gCrashDump, n);
    }
  }
  errno = savedErrno;
  // SA_RESETHAND put the default action back; the signal is delivered again
  // as soon as the handler returns, and kills the process.
  raise(signal);
}

}  // namespace

bool PrepareSignalThread(SignalCallbacks callbacks) {
  std::lock_guard<std::mutex> lock(gSignalThreadLock);
  if (gSignalThread) return true;
  sigset_t set = WatchedSignals();
  if (pthread_sigmask(SIG_BLOCK, &set, nullptr) != 0) return false;
  if (gEndingFd.load() < 0) gEndingFd.store(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
  auto* st = new SignalThread;
  st->callbacks = std::move(callbacks);
  st->signalFd = signalfd(-1, &set, SFD_CLOEXEC);
  st->stopFd = eventfd(0, EFD_CLOEXEC);
  if (st->signalFd < 0 || st->stopFd < 0) {
    if (st->signalFd >= 0) close(st->signalFd);
    if (st->stopFd >= 0) close(st->stopFd);
    delete st;
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    return false;
  }
  gSignalThread = st;
  return true;
}

void RunSignalThread() {
  std::lock_guard<std::mutex> lock(gSignalThreadLock);
  SignalThread* st = gSignalThread;
  if (st == nullptr || st->thread.joinable()) return;
  st->thread = std::thread(SignalLoop, st);
}

void StopSignalThread() {
  SignalThread* st = nullptr;
  {
    std::lock_guard<std::mutex> lock(gSignalThreadLock);
    st = gSignalThread;
    gSignalThread = nullptr;
  }
  if (!st) return;
  const std::uint64_t one = 1;
  if (write(st->stopFd, &one, sizeof one) != static_cast<ssize_t>(sizeof one)) {
    // The eventfd cannot be full after one write; nothing better to do.
  }
  if (st->thread.joinable()) st->thread.join();
  close(st->signalFd);
  close(st->stopFd);
  delete st;
  // The ending signals stay blocked: the process is on its way out, and one
  // arriving now must not cut the terminal's restore short.
}

int PendingEndingSignal() { return gPendingSignal.load(std::memory_order_acquire); }

int EndingSignalFd() { return gEndingFd.load(); }

void DieBySignal(int signal) {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  // Pending copies of the signal are delivered on unblocking and kill us
  // right here; raise covers the case where none is pending any more.
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  raise(signal);
  _exit(128 + signal);
}

void InstallCrashHandlers() {
  for (int s : kCrashSignals) {
    struct sigaction action {};
    action.sa_handler = CrashHandler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    sigaction(s, &action, nullptr);
  }
}

void ArmCrashRestore(int fd, const termios& saved, const char* reset) {
  gCrash.armed.store(false);
  gCrash.fd = fd;
  gCrash.saved = saved;
  std::size_t n = std::strlen(reset);
  if (n >= kResetRoom) n = kResetRoom - 1;
  std::memcpy(gCrash.reset, reset, n);
  gCrash.resetLength = n;
  gCrash.armed.store(true);
}

void SetCrashScreen(const TextVideoRam* video, const ScreenDumpStyle& style) {
  gCrash.screen.store(nullptr);
  gCrash.style = style;
  gCrash.screen.store(video);
}

void DisarmCrashRestore() {
  gCrash.armed.store(false);
  gCrash.screen.store(nullptr);
}

void ArmCrashTtyRestore(int fd, const termios& saved) {
  for (TtyRestore& tty : gTtyRestores) {
    if (tty.fd.load() >= 0) continue;
    tty.saved = saved;
    tty.fd.store(fd);
    return;
  }
}

void DisarmCrashTtyRestore(int fd) {
  for (TtyRestore& tty : gTtyRestores) {
    int armed = fd;
    tty.fd.compare_exchange_strong(armed, -1);
  }
}

namespace {

void Ignore(int signal) {
  struct sigaction action {};
  action.sa_handler = SIG_IGN;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
}

}  // namespace

void IgnoreBrokenPipes() { Ignore(SIGPIPE); }
void IgnoreFileSizeLimit() { Ignore(SIGXFSZ); }
