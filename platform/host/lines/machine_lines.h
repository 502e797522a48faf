#pragma once
// The configured lines brought up on the machine before its thread starts:
// each opened (a listening one bound, a pty linked) and its UART installed
// at its base and IRQ; each line's caller answered when the program first
// raises DTR on that UART; and at the end of the run each line closed once
// the machine thread has stopped.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/lines/caller_line.h"
#include "platform/host/lines/line_config.h"

class AnsweringLine;
class Machine;
class Uart16550;

class MachineLines {
 public:
  MachineLines() = default;
  ~MachineLines();
  MachineLines(const MachineLines&) = delete;
  MachineLines& operator=(const MachineLines&) = delete;

  // Opens every line of `config`; false with the first failure in `error`
  // (DOOR_COM1=/dev/ttyS9: cannot open: No such file or directory).
  bool Open(const LinesConfig& config, std::string& error);

  // Puts a UART for each line on the machine, its line not yet answered;
  // false when one's ports are taken.
  bool Install(Machine& machine, std::string& error);

  // On the main line, with no lock held: each line whose UART has had DTR
  // raised and that has not answered yet takes its call, waiting for the
  // caller of a line that answers one and telling the sysop with `show`
  // ("Waiting for a caller on 127.0.0.1:2323").
  WaitResult AnswerRaised(const CallWait& wait, const std::function<void(const std::string&)>& show,
                          std::string& error);

  // The DOOR_COM<n> variables of the lines whose call never came up.
  std::vector<std::string> UnansweredVariables() const;

  // After the machine thread has stopped: each UART hands its line what it
  // still holds, then each line ends. Idempotent.
  void Close();

 private:
  struct Entry {
    ConfiguredLine config;
    std::unique_ptr<CallerLine> line;  // until installed
    AnsweringLine* installed = nullptr;  // owned by its UART from then on
    Uart16550* uart = nullptr;
  };
  std::vector<Entry> entries_;
};
