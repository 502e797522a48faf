// Thirty-two door processes on nodes 1-32 of one BBS at once, sharing its
// Users.Dat, each with its own drop file; the even nodes are remote telnet
// calls, the odd ones local at the sysop's keyboard. Every node's list (its
// capture file: everything sent to its caller) is the same whole list, the
// remote callers got exactly that, no file of the BBS changed, and no list
// file is left behind.

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "tests/robustness/door_run.h"
#include "tests/robustness/remote_call.h"
#include "tests/support/line_caller.h"
#include "tests/support/scratch_dir.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr int kNodes = 32;
// Thirty-two doors on a small machine that runs other tests beside them:
// a bound for the slowest to reach its prompt, not a time anyone waits.
constexpr std::chrono::seconds kSlowest{90};

struct Node {
  int number = 0;
  bool remote = false;
  DoorRun door;
  LineCaller caller;
  Clock::time_point asked;
  int status = -1;
  milliseconds took{0};
};

// The capture from the list's first line on: the same for every node.
std::string ListPart(const std::string& capture) {
  const std::size_t at = capture.find("Honey, I'm ready!");
  return at == std::string::npos ? "<no list>" : capture.substr(at);
}

TEST(ManyNodes, ThirtyTwoAtOnceEachGetTheirWholeList) {
  signal(SIGPIPE, SIG_IGN);
  ScratchDir dir;
  ASSERT_TRUE(dir.Ok());
  const std::string root = dir.Root().string();
  for (int n = 1; n <= kNodes; ++n) {
    std::string error;
    const std::string files = n == 1 ? "--users 300" : "--user-files none";
    const std::string line = n % 2 == 0 ? " --remote --port 1" : " --local";
    ASSERT_TRUE(SampleBbs::Make(root, n, files + line + " --capture --seed 1", error)) << error;
  }
  std::map<std::string, std::string> before;
  for (const std::string& name : FilesIn(root)) before[name] = dir.Read(name);

  std::vector<std::unique_ptr<Node>> nodes;
  for (int n = 1; n <= kNodes; ++n) {
    auto node = std::make_unique<Node>();
    node->number = n;
    node->remote = n % 2 == 0;
    std::map<std::string, std::string> environment;
    if (node->remote) environment["DOOR_COM1"] = "telnet:127.0.0.1:0";
    ASSERT_TRUE(node->door.Start(root, n, environment));
    nodes.push_back(std::move(node));
  }
  for (auto& node : nodes) {
    if (node->remote) {
      const int port = node->door.ListeningPort(kSlowest);
      ASSERT_GT(port, 0) << "node " << node->number;
      ASSERT_TRUE(node->caller.Connect("127.0.0.1", port, true)) << "node " << node->number;
    }
  }
  // Everyone at the prompt, then everyone asks for the whole list at once.
  for (auto& node : nodes) {
    if (node->remote) {
      ASSERT_TRUE(node->caller.WaitFor(kPrompt, kSlowest)) << "node " << node->number;
    } else {
      ASSERT_TRUE(node->door.SysopSees("Enter user-string", kSlowest))
          << "node " << node->number << ", its screen:\n" << node->door.SysopScreen();
    }
  }
  const auto start = Clock::now();
  for (auto& node : nodes) {
    node->asked = Clock::now();
    if (node->remote) {
      node->caller.Send("\r");
    } else {
      node->door.SysopTypes("\r");
    }
  }
  for (auto& node : nodes) {
    if (node->remote) node->caller.WaitForClose(kSlowest);
    node->status = node->door.Wait(kSlowest);
    node->took = std::chrono::duration_cast<milliseconds>(Clock::now() - node->asked);
  }
  const milliseconds all = std::chrono::duration_cast<milliseconds>(Clock::now() - start);

  const std::string reference = ListPart(dir.Read("KVCAP1.CAP"));
  ASSERT_NE(reference, "<no list>");
  EXPECT_NE(reference.find("Joe Caller"), std::string::npos);
  for (auto& node : nodes) {
    SCOPED_TRACE("node " + std::to_string(node->number));
    EXPECT_EQ(node->status, 0);
    const std::string capture = dir.Read("KVCAP" + std::to_string(node->number) + ".CAP");
    EXPECT_EQ(ListPart(capture), reference);
    if (node->remote) {
      EXPECT_EQ(node->caller.Data(), capture);
    }
    EXPECT_EQ(node->door.TerminalDamage(), "");
  }
  for (const auto& [name, bytes] : before) EXPECT_EQ(dir.Read(name), bytes) << name;
  for (const std::string& name : FilesIn(root)) {
    const bool capture = name.rfind("KVCAP", 0) == 0;
    EXPECT_TRUE(before.count(name) > 0 || capture) << "left " << name;
  }
  milliseconds longest{0};
  for (auto& node : nodes) longest = std::max(longest, node->took);
  if (SoakMode()) {
    SoakReport("32 nodes (16 remote over telnet): all 32 lists whole and alike, no file changed, no list file left; "
               "all done " + std::to_string(all.count()) + " ms after the first Enter, the slowest node " +
               std::to_string(longest.count()) + " ms");
  }
}

}  // namespace
