/*
 * Forks a child whose environment, descriptors and signal state are rebuilt before its body runs.
 * The parent then follows it through its pid and, when no err descriptor was given, through a pipe
 * on its standard error. Exec is Run with a body that calls execv. WaitForError and Wait both
 * append what the pipe yields to errorText_, so text consumed by one is still there for the other.
 * Wait gives up the pid once it has reaped the child, and the destructor kills and reaps a child
 * whose pid is still held.
 */
#include "tests/support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

void PrepareChild(const std::map<std::string, std::string>& environment, const ChildStreams& streams, int errPipe) {
  // A session of its own takes the child off the test's controlling terminal, so a Ctrl-C typed
  // there is not sent to it.
  setsid();
  // The names are gathered first because unsetenv alters the array this loop walks. The given
  // variables are set after the removal, so a DOOR_ name among them stays.
  std::vector<std::string> doorNames;
  for (char** e = environ; *e != nullptr; ++e) {
    if (std::strncmp(*e, "DOOR_", 5) == 0) doorNames.emplace_back(*e, std::strchr(*e, '=') - *e);
  }
  for (const std::string& name : doorNames) unsetenv(name.c_str());
  for (const auto& [name, value] : environment) setenv(name.c_str(), value.c_str(), 1);
  const int null = open("/dev/null", O_RDWR);
  // A copy made by dup2 does not carry close-on-exec, so streams opened with that flag still reach
  // an executed program.
  dup2(streams.in >= 0 ? streams.in : null, STDIN_FILENO);
  dup2(streams.out >= 0 ? streams.out : null, STDOUT_FILENO);
  dup2(streams.err >= 0 ? streams.err : errPipe, STDERR_FILENO);
  // What the test inherited beyond the three streams is not the child's.
  for (int fd = 3; fd < 256; ++fd) close(fd);
  // kClosed is negative as well, so the stream was first put on /dev/null above and is given up
  // here.
  if (streams.in == ChildStreams::kClosed) close(STDIN_FILENO);
  if (streams.out == ChildStreams::kClosed) close(STDOUT_FILENO);
  // The test may have ignored or blocked signals the program relies on.
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  // An ignored signal stays ignored across execv, so the default has to be restored before the
  // body runs.
  signal(SIGPIPE, SIG_DFL);
}

}  // namespace

Child Child::Run(const std::map<std::string, std::string>& environment, ChildStreams streams,
                 const std::function<int()>& body) {
  int errPipe[2] = {-1, -1};
  if (streams.err < 0 && pipe2(errPipe, O_CLOEXEC) != 0) return Child();
  Child child;
  child.pid_ = fork();
  if (child.pid_ == 0) {
    PrepareChild(environment, streams, errPipe[1]);
    // _exit skips the exit handlers and the flushing of stdio buffers that the child copied from
    // the test.
    _exit(body());
  }
  // While the parent held a write end, reading the pipe would not reach its end after the child is
  // gone.
  if (errPipe[1] >= 0) close(errPipe[1]);
  child.err_ = errPipe[0];
  return child;
}

Child Child::Exec(const std::map<std::string, std::string>& environment, ChildStreams streams,
                  const std::string& program, const std::vector<std::string>& arguments) {
  // Capturing by reference works because the body runs in the forked child while this call's
  // arguments still exist in its copy of memory.
  return Run(environment, streams, [&] {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    // Reached only when execv failed; 127 is also what a shell returns for a command it cannot
    // find.
    return 127;
  });
}

Child::Child(Child&& other) noexcept
    : pid_(other.pid_), err_(other.err_), endingSignal_(other.endingSignal_), errorText_(std::move(other.errorText_)) {
  // The source must lose both handles, or its destructor would kill the child and close the pipe
  // now held here.
  other.pid_ = -1;
  other.err_ = -1;
}

Child::~Child() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (err_ >= 0) close(err_);
}

bool Child::WaitForError(const std::string& text, std::chrono::milliseconds timeout) {
  return err_ >= 0 && ReadUntil(err_, text, errorText_, timeout);
}

int Child::Wait(std::chrono::milliseconds timeout) {
  const auto until = Clock::now() + timeout;
  for (;;) {
    int status = 0;
    const pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      // A reaped pid may be reused by the system, so the destructor must not signal it.
      pid_ = -1;
      // What it wrote just before it ended may not have been read yet: the
      // pipe gives it all, then its end.
      if (err_ >= 0) errorText_ += ReadFor(err_, std::chrono::milliseconds(1000));
      if (WIFEXITED(status)) return WEXITSTATUS(status);
      if (WIFSIGNALED(status)) {
        endingSignal_ = WTERMSIG(status);
        // SIGKILL, signal 9, gives 137. A plain exit with 137 returns the same number, and
        // endingSignal_ tells the two apart.
        return 128 + endingSignal_;
      }
      return -1;
    }
    if (Clock::now() >= until) return -1;
    // Its standard error is drained meanwhile, so it never blocks on it.
    if (err_ >= 0) {
      errorText_ += ReadFor(err_, std::chrono::milliseconds(20));
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
}

bool ReadUntil(int fd, const std::string& text, std::string& seen, std::chrono::milliseconds timeout) {
  const auto until = Clock::now() + timeout;
  while (seen.find(text) == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
    if (left.count() <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    // A timeout or an interrupted poll goes back to the loop head, where the deadline decides.
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    char buffer[4096];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return seen.find(text) != std::string::npos;
    seen.append(buffer, static_cast<std::size_t>(n));
  }
  return true;
}

std::string ReadFor(int fd, std::chrono::milliseconds wait) {
  std::string got;
  const auto until = Clock::now() + wait;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
    pollfd p{fd, POLLIN, 0};
    // A negative timeout would make poll wait without limit, so it is clamped to 0. Past the
    // deadline, reading goes on as long as bytes are already waiting.
    if (poll(&p, 1, static_cast<int>(std::max<long>(left.count(), 0))) <= 0) return got;
    char buffer[4096];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) return got;
    got.append(buffer, static_cast<std::size_t>(n));
  }
}
