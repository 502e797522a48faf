// userlist [--dropfile PATH] [--users KIND:PATH] <node> [1]: the user-list door.

#include <cstdio>
#include <cstring>

#include "comm/port_layer.h"
#include "comm/tick_timer.h"
#include "comm/uart_driver.h"
#include "door/door_startup.h"
#include "door/text_drop_start.h"
#include "lister/list_users.h"
#include "lister/user_sources/user_source.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/startup.h"
#include "video/video_unit.h"
#include "userlist_version.h"

int main(int argc, char** argv) {
  // Answered before anything starts: no terminal, no files, no lines.
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("userlist %s\n", kUserlistVersion);
    return 0;
  }
  // A host's drop file says where the caller is: before the platform
  // brings up the sysop's terminal and the lines.
  PlatformStartup(argc, argv, ReadTextDropCall);

  // Each module starts once, in this order: the port layer's exit link must
  // be in the chain before the driver and the door kit can open a port, and
  // the door kit's start-up uses all of them.
  ConsoleInit();
  VideoInit();
  PortLayerInit();
  UartDriverInit();
  TickTimerInit();
  // A user base the list cannot come from ends the run before the door
  // starts, so no caller waits at a prompt for a list that cannot come.
  CheckUserSource();
  InitDoor();

  ListUsers();
}
