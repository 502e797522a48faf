#pragma once
// A child process of the test with its own environment and standard
// streams, as a BBS starts a door: either this test program itself running
// `body` (which calls PlatformStartup as main would), or another program.

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

struct ChildStreams {
  static constexpr int kClosed = -2;  // for in or out: the stream closed
  int in = -1;    // standard input; -1: /dev/null
  int out = -1;   // standard output; -1: /dev/null
  int err = -1;   // standard error; -1: a pipe the test reads (Child::err)
};

class Child {
 public:
  // Starts `body` in a child; its return value is the exit status. Every
  // DOOR_ variable of the test's own environment is cleared first.
  static Child Run(const std::map<std::string, std::string>& environment, ChildStreams streams,
                   const std::function<int()>& body);
  // Starts `program` with `arguments` the same way.
  static Child Exec(const std::map<std::string, std::string>& environment, ChildStreams streams,
                    const std::string& program, const std::vector<std::string>& arguments);

  Child(Child&& other) noexcept;
  ~Child();

  pid_t Pid() const { return pid_; }
  // Reads its standard error (when it is our pipe) until it holds `text`.
  bool WaitForError(const std::string& text, std::chrono::milliseconds timeout = std::chrono::seconds(20));
  const std::string& ErrorText() const { return errorText_; }
  // The exit status; 128 + the signal when a signal ended it; -1 when it
  // did not end within the timeout. It is left running then, so that a
  // later Wait may still see its end; the destructor kills it.
  int Wait(std::chrono::milliseconds timeout = std::chrono::seconds(20));
  // Once Wait has seen the end: the signal that ended it, 0 when it exited
  // (an exit status of 128 + n is no death by signal n).
  int EndingSignal() const { return endingSignal_; }

 private:
  Child() = default;
  pid_t pid_ = -1;
  int err_ = -1;
  int endingSignal_ = 0;
  std::string errorText_;
};

// Reads `fd` until what came holds `text` or the timeout passes; what came
// is appended to `seen`.
bool ReadUntil(int fd, const std::string& text, std::string& seen,
               std::chrono::milliseconds timeout = std::chrono::seconds(20));
// Reads whatever `fd` holds within `wait`.
std::string ReadFor(int fd, std::chrono::milliseconds wait);
