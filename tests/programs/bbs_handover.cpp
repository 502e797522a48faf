// A stand-in for a Linux BBS that runs a door on the caller's connection:
//
//   bbs_handover PORT_FILE FD command [arguments...]
//
// listens on 127.0.0.1 (a port of the kernel's choosing, written to
// PORT_FILE), accepts one caller, hands the connected socket to the command
// as descriptor FD and waits for it. When the door has ended, the BBS still
// has the caller: it says so on the same connection ("BACK AT THE BBS") and
// only then hangs up. Exits with the command's status.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: bbs_handover PORT_FILE FD command [arguments...]\n");
    return 2;
  }
  const int handedFd = std::atoi(argv[2]);
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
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
  const pid_t door = fork();
  if (door == 0) {
    if (dup2(caller, handedFd) < 0) _exit(127);  // dup2 clears close-on-exec
    execvp(argv[3], argv + 3);
    std::perror("bbs_handover: exec");
    _exit(127);
  }
  int status = 0;
  while (waitpid(door, &status, 0) < 0) {
  }
  const char back[] = "\r\nBACK AT THE BBS\r\n";
  if (write(caller, back, std::strlen(back)) < 0) std::perror("bbs_handover: the caller is gone");
  shutdown(caller, SHUT_RDWR);
  close(caller);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
