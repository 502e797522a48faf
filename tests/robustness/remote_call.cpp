/*
 * Runs one door process and one telnet caller up to a chosen moment of a call, then judges what
 * the end of that call left behind. The constructor builds the BBS and records its drop file and
 * file names before it starts the door, so the later comparison has an untouched reference. GoTo
 * connects and steers both sides, and Leftovers waits for the exit and compares. A failure in the
 * constructor is kept in failure_, which makes GoTo return false at once with that first reason
 * intact.
 */
#include "tests/robustness/remote_call.h"

#include <stdlib.h>

#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

const char* MomentName(Moment moment) {
  switch (moment) {
    case Moment::StartUp: return "start-up";
    case Moment::Prompt: return "prompt";
    case Moment::MidList: return "mid-list";
    case Moment::Chat: return "chat";
    case Moment::Drain: return "drain";
  }
  return "?";
}

std::string PointTestName(Moment moment, std::chrono::milliseconds wait) {
  std::string name = MomentName(moment);
  for (char& c : name) {
    if (c == '-') c = '_';
  }
  return name + "_" + std::to_string(wait.count()) + "ms";
}

unsigned SoakSeed() {
  // Computed on the first call and then fixed, so a seed taken from the clock is the same for the
  // random points and for the report that prints it. A given value that is not a number makes
  // std::stoul throw.
  static const unsigned seed = [] {
    const char* given = getenv("USERLIST_SOAK_SEED");
    return given != nullptr ? static_cast<unsigned>(std::stoul(given))
                            : static_cast<unsigned>(Clock::now().time_since_epoch().count());
  }();
  return seed;
}

RemoteCall::RemoteCall(int users, bool paced) {
  std::string error;
  if (!dir.Ok() || !SampleBbs::Make(dir.Root().string(), 1,
                                    "--users " + std::to_string(users) + " --remote --port 1 --baud 38400", error)) {
    failure_ = "no sample BBS: " + error;
    return;
  }
  dropBefore_ = dir.Read("KVDOOR.1");
  filesBefore_ = FilesIn(dir.Root().string());
  // Port 0 lets the system pick a free port, so runs side by side do not collide; GoTo asks the
  // door which one it got.
  const std::string line = std::string("telnet:127.0.0.1:0") + (paced ? ",paced" : "");
  if (!door.Start(dir.Root().string(), 1, {{"DOOR_COM1", line}})) failure_ = "the door did not start";
}

bool RemoteCall::GoTo(Moment moment, std::chrono::milliseconds wait) {
  if (!failure_.empty()) return false;
  const int port = door.ListeningPort();
  if (port < 0 || !caller.Connect("127.0.0.1", port, true)) {
    failure_ = "no line to call";
    return false;
  }
  if (moment == Moment::StartUp) {
    // Connected is not yet answered: until the door accepts, a signal
    // cancels its wait for a caller (status 1), which is another moment.
    // Its first telnet bytes say it has answered.
    const auto until = Clock::now() + std::chrono::seconds(20);
    while (caller.Raw().empty() && !caller.Closed() && Clock::now() < until) {
      caller.Pump(std::chrono::milliseconds(5));
    }
    if (caller.Raw().empty()) {
      failure_ = "the door did not answer";
      return false;
    }
    std::this_thread::sleep_for(wait);
    return true;
  }
  if (!caller.WaitFor(kPrompt)) {
    failure_ = "no prompt: " + caller.Data();
    return false;
  }
  switch (moment) {
    case Moment::Prompt:
      // No Enter follows, so the search field is left half typed.
      caller.Send("jo");
      std::this_thread::sleep_for(wait);
      return true;
    case Moment::MidList: {
      caller.Send("\r");
      // The list's bytes, as many as the wait allows at 38400 baud.
      const std::size_t want = caller.Data().size() + 200 + static_cast<std::size_t>(wait.count()) * 3;
      // With a wait of 600 the target is 200 + 600 * 3 = 2000 bytes beyond what had come before
      // Enter. A line that closes first, or 20 s passing, also ends the loop and still counts as
      // arrived.
      const auto until = Clock::now() + std::chrono::seconds(20);
      while (caller.Data().size() < want && !caller.Closed() && Clock::now() < until) {
        caller.Pump(std::chrono::milliseconds(5));
      }
      return true;
    }
    case Moment::Chat:
      door.SysopTypes(kF1);
      // The banner must come before the text is sent, or the keys could still land in the search
      // field.
      if (!caller.WaitFor(kChatBanner)) {
        failure_ = "no chat";
        return false;
      }
      caller.Send("hi there");
      std::this_thread::sleep_for(wait);
      return true;
    case Moment::Drain:
      // The list queued on the paced line, then the sysop ends the call:
      // the shutdown waits for the line to take what is queued.
      caller.Send("\r");
      // Alt-X has to wait for the list to begin, or there would be nothing queued to drain.
      caller.WaitFor("Honey, I'm ready!");
      caller.Pump(std::chrono::milliseconds(50));
      door.SysopTypes(kAltX);
      std::this_thread::sleep_for(wait);
      return true;
    // Handled before the prompt was awaited; listed so that the switch names every moment.
    case Moment::StartUp:
      break;
  }
  return true;
}

std::string RemoteCall::Leftovers(const std::set<int>& statuses, Clock::time_point since,
                                  std::chrono::milliseconds bound, bool terminalToo, bool listFileMayStay) {
  // The 30 s run from this call, while `bound` counts from `since`. Files are looked at only after
  // the exit, when the door can no longer change them, and the first thing found wrong is the one
  // returned.
  const int status = door.Wait(std::chrono::seconds(30));
  endTook_ = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since);
  if (status < 0) return "no end within 30 s";
  if (statuses.count(status) == 0) return "exit status " + std::to_string(status);
  if (endTook_ > bound) return "the end took " + std::to_string(endTook_.count()) + " ms";
  const std::string drop = DropFileDamage(dropBefore_, dir.Read("KVDOOR.1"));
  if (!drop.empty()) return drop;
  const std::set<std::string> files = FilesIn(dir.Root().string());
  for (const std::string& name : files) {
    if (listFileMayStay && name == "tmplst.1") continue;
    if (filesBefore_.count(name) == 0) return "left " + name;
  }
  // The other direction: a file that vanished. Only names are compared here, so changed contents
  // go unnoticed except in the drop file.
  for (const std::string& name : filesBefore_) {
    if (files.count(name) == 0) return "removed " + name;
  }
  if (terminalToo) return door.TerminalDamage();
  return {};
}
