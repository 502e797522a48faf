#pragma once
// pty:PATH: a pseudo-terminal of our own whose far end is linked at PATH,
// for a terminal program (picocom, screen, cu) or a test. The call begins
// when a program opens PATH and ends when it closes it.
//
// How the opening is seen: once the far end has been opened and closed, the
// kernel reports POLLHUP on our end for as long as nobody has it open. We
// open and close it once ourselves, then wait for an open of the device
// (inotify) after which POLLHUP is gone.

#include <memory>
#include <string>

#include "platform/host/lines/caller_line.h"

class PtyLine : public CallerLine {
 public:
  // Makes the pseudo-terminal and the link. PATH must not exist, unless it
  // is a link to a pseudo-terminal that is gone (left by a run that did not
  // end cleanly), which is replaced; nothing else is ever replaced.
  static std::unique_ptr<PtyLine> Open(const std::string& path, std::string& error);
  ~PtyLine() override;
  PtyLine(const PtyLine&) = delete;
  PtyLine& operator=(const PtyLine&) = delete;

  std::string CallerPlace() const override { return path_; }
  WaitResult WaitForCaller(const CallWait& wait, std::string& error) override;

  std::size_t Read(std::uint8_t* data, std::size_t room) override;
  std::size_t Write(const std::uint8_t* data, std::size_t size) override;
  ModemInputs Inputs() override;
  void AddPollFds(std::vector<pollfd>& fds, bool wantRead, bool wantWrite) override;
  // Waits while the caller is still reading what was written (until it has
  // read it all, has read nothing for 2 s, or 10 s have passed); then the
  // link goes (if it is still ours), then our end.
  void Close() override;

  // The far end's device (/dev/pts/N).
  const std::string& FarEnd() const { return farEnd_; }

 private:
  PtyLine(int master, std::string farEnd, std::string path);
  bool CallerCame() const;
  bool FarEndOpen() const;
  void AwaitFarEndRead();
  void AwaitFarEndSetUp() const;

  int master_;
  int watch_ = -1;  // inotify on the far end's device, until the caller is on
  std::string farEnd_;
  std::string path_;
  bool linked_ = false;
  bool answered_ = false;
  bool hungUp_ = false;
};
