// A stand-in for a Linux BBS that runs a door on the caller's connection:
//
//   bbs_handover [--door32 PATH | --doorsys PATH] [--name NAME] [--port N]
//                PORT_FILE FD|stdio command [arguments...]
//
// listens on 127.0.0.1 (port N, else one of the kernel's choosing; written
// to PORT_FILE), accepts one caller, hands the connected socket to the command
// as descriptor FD (or as its standard input and output, as hosts run a door
// on standard I/O) and waits for it. Before it starts the door it writes the
// call's drop file as Synchronet does: --door32 a DOOR32.SYS of comm type 2
// whose handle is FD (comm type 0 on stdio), --doorsys a DOOR.SYS on COM1,
// both for node 1 and the caller NAME (default Joe Caller), security 100,
// 60 minutes left, ANSI. When the door has ended, the BBS still has the
// caller: it says so on the same connection ("BACK AT THE BBS") and only
// then hangs up. Exits with the command's status.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

bool WriteFile(const std::string& path, const std::string& text) {
  FILE* out = std::fopen(path.c_str(), "w");
  return out != nullptr && std::fputs(text.c_str(), out) >= 0 && std::fclose(out) == 0;
}

std::string Door32Sys(int handle, const std::string& name) {
  const bool socket = handle > 2;
  return std::string(socket ? "2" : "0") + "\r\n" + std::to_string(socket ? handle : 0) +
         "\r\n38400\r\nSynchronet BBS for Linux  Version 3.21e\r\n1\r\n" + name + "\r\n" + name +
         "\r\n100\r\n60\r\n1\r\n1\r\n";
}

std::string DoorSys(const std::string& name) {
  const char* const lines[] = {
      "COM1:", "38400", "8", "1", "38400", "Y", "Y", "Y", "Y", nullptr, "Springfield, USA", "555-0100",
      "555-0100", "", "100", "12", "01/01/27", "3600", "60", "GR", "24", "N", "", "0", "12/31/69", "1", "Z",
      "0", "0", "0", "999999", "01/01/70", "/sbbs/node1/", "/sbbs/data/", "Sysop", name.c_str(), "00:00",
      "Y", "N", "Y", "7", "0", "01/01/27", "00:00", "00:00", "999", "0", "0", "0", "", "0", "0"};
  std::string text;
  for (const char* line : lines) text += std::string(line != nullptr ? line : name.c_str()) + "\n";
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  std::string door32;
  std::string doorSys;
  std::string name = "Joe Caller";
  int port = 0;
  int first = 1;
  for (; first + 1 < argc && std::string_view(argv[first]).starts_with("--"); first += 2) {
    const std::string_view option = argv[first];
    if (option == "--door32") {
      door32 = argv[first + 1];
    } else if (option == "--doorsys") {
      doorSys = argv[first + 1];
    } else if (option == "--name") {
      name = argv[first + 1];
    } else if (option == "--port") {
      port = std::atoi(argv[first + 1]);
    } else {
      std::fprintf(stderr, "bbs_handover: unknown option %s\n", argv[first]);
      return 2;
    }
  }
  argc -= first - 1;
  argv += first - 1;
  if (argc < 4) {
    std::fprintf(stderr, "usage: bbs_handover [--door32 PATH | --doorsys PATH] [--name NAME] [--port N] PORT_FILE "
                         "FD|stdio command [arguments...]\n");
    return 2;
  }
  const bool onStdio = std::string_view(argv[2]) == "stdio";
  const int handedFd = onStdio ? -1 : std::atoi(argv[2]);
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  socklen_t length = sizeof address;
  // A port of its own may still hold the last run's connection in TIME_WAIT.
  const int reuse = 1;
  if (listener >= 0) setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
  if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener, 1) != 0 || getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    std::perror("bbs_handover: listen");
    return 2;
  }
  const std::string portFile = argv[1];
  const std::string partial = portFile + ".part";
  FILE* out = std::fopen(partial.c_str(), "w");
  if (out == nullptr || std::fprintf(out, "%d\n", ntohs(address.sin_port)) < 0 || std::fclose(out) != 0 ||
      std::rename(partial.c_str(), portFile.c_str()) != 0) {
    std::perror("bbs_handover: port file");
    return 2;
  }
  const int caller = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  if (caller < 0) {
    std::perror("bbs_handover: accept");
    return 2;
  }
  close(listener);
  if ((!door32.empty() && !WriteFile(door32, Door32Sys(handedFd, name))) ||
      (!doorSys.empty() && !WriteFile(doorSys, DoorSys(name)))) {
    std::perror("bbs_handover: drop file");
    return 2;
  }
  const pid_t door = fork();
  if (door == 0) {
    // dup2 clears close-on-exec.
    if (onStdio ? dup2(caller, STDIN_FILENO) < 0 || dup2(caller, STDOUT_FILENO) < 0 : dup2(caller, handedFd) < 0) {
      _exit(127);
    }
    execvp(argv[3], argv + 3);
    std::perror("bbs_handover: exec");
    _exit(127);
  }
  int status = 0;
  while (waitpid(door, &status, 0) < 0) {
  }
  const char back[] = "\r\nBACK AT THE BBS\r\n";
  // A caller gone with a reset would raise SIGPIPE on a plain write.
  if (send(caller, back, std::strlen(back), MSG_NOSIGNAL) < 0) std::perror("bbs_handover: the caller is gone");
  shutdown(caller, SHUT_RDWR);
  close(caller);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
