/*
 * Finds a process's listening port by joining two views in /proc: the socket inodes behind its
 * descriptors and the kernel's TCP table. The table covers the whole network namespace, so the
 * inode match is what ties a row to this process.
 */
#include "tests/support/listening_port.h"

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <system_error>

namespace {

// The inode numbers of the process's sockets.
std::set<std::string> SocketInodes(pid_t pid) {
  std::set<std::string> inodes;
  const std::string dir = "/proc/" + std::to_string(pid) + "/fd";
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
    std::error_code linkError;
    const std::string target = std::filesystem::read_symlink(entry.path(), linkError).string();
    // For "socket:[12345]", 14 characters long, this takes 14 - 9 = 5 characters from offset 8:
    // "12345".
    if (target.rfind("socket:[", 0) == 0) inodes.insert(target.substr(8, target.size() - 9));
  }
  return inodes;
}

}  // namespace

int ListeningTcpPort(pid_t pid) {
  const std::set<std::string> inodes = SocketInodes(pid);
  std::ifstream tcp("/proc/" + std::to_string(pid) + "/net/tcp");
  std::string line;
  std::getline(tcp, line);  // the heading
  while (std::getline(tcp, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
    fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
    // State 0A is LISTEN. The local field is hexadecimal address:port, so "0100007F:1F90" gives
    // 0x1F90 = 8080.
    if (state == "0A" && inodes.count(inode) > 0) return std::stoi(local.substr(local.find(':') + 1), nullptr, 16);
  }
  return -1;
}
