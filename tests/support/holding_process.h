#pragma once
// A second process in the BBS's place that takes something (a record lock,
// a write transaction), says whether it has it, and holds it until the test
// tells it to let go.

#include <sys/types.h>

#include <functional>

class HoldingProcess {
 public:
  // The child runs `take`, then, once told to let go, `finish`; each says
  // whether it went through. Both run in the child while this constructor
  // runs, so they may share its caller's locals.
  explicit HoldingProcess(
      const std::function<bool()>& take, const std::function<bool()>& finish = [] { return true; });
  ~HoldingProcess();  // lets go
  HoldingProcess(const HoldingProcess&) = delete;
  HoldingProcess& operator=(const HoldingProcess&) = delete;

  // `take` went through: the process holds what it took.
  bool Ok() const { return ok_; }
  // Tells it to let go and waits for its end: true when `take` and `finish`
  // went through; false too once it has ended, and in another process.
  bool LetGo();

 private:
  pid_t pid_ = -1;
  int go_ = -1;  // the pipe the child waits on: its write end
  int goRead_ = -1;
  bool ok_ = false;
};
