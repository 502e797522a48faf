#include "tests/support/holding_process.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

HoldingProcess::HoldingProcess(const std::function<bool()>& take, const std::function<bool()>& finish) {
  int ready[2];
  int go[2];
  if (pipe2(ready, O_CLOEXEC) != 0) return;
  if (pipe2(go, O_CLOEXEC) != 0) {
    close(ready[0]);
    close(ready[1]);
    return;
  }
  pid_ = fork();
  if (pid_ == 0) {
    close(ready[0]);
    // With the test's end the only writer, the child also lets go when the
    // test dies.
    close(go[1]);
    bool ok = take();
    (void)!write(ready[1], ok ? "y" : "n", 1);
    char byte;
    (void)!read(go[0], &byte, 1);
    ok = ok && finish();
    _exit(ok ? 0 : 1);
  }
  close(ready[1]);
  // The read end stays open here too: a let-go after the child's end (from a
  // process the test forked, say) writes to a pipe that still has a reader.
  goRead_ = go[0];
  go_ = go[1];
  char answer = 'n';
  ok_ = pid_ > 0 && read(ready[0], &answer, 1) == 1 && answer == 'y';
  close(ready[0]);
}

HoldingProcess::~HoldingProcess() {
  (void)LetGo();
  if (go_ >= 0) close(go_);
  if (goRead_ >= 0) close(goRead_);
}

bool HoldingProcess::LetGo() {
  if (pid_ <= 0) return false;
  (void)!write(go_, "x", 1);
  int status = 0;
  const bool ended = waitpid(pid_, &status, 0) == pid_;
  pid_ = -1;
  return ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
