// userlist <node> [1]: the user-list door.

#include "door/text_ops.h"
#include "lister/list_builder.h"
#include "lister/user_files.h"
#include "platform/dos.h"
#include "platform/startup.h"

namespace {

constexpr std::int32_t kFirstNode = 1;
constexpr std::int32_t kLastNode = 255;

}  // namespace

int main(int argc, char** argv) {
  PlatformStartup(argc, argv);

  // Until the door kit's start-up runs first, the node argument is checked
  // here as it will check it, so "tmplst.<argument>" always names a file in
  // the current directory.
  const std::int32_t node = StrToInt(ParamStr(1).Sub(0, 80));
  if (ParamCount() < 1 || node < kFirstNode || node > kLastNode) Halt(1);

  // Until the prompt is wired, the search text comes from USERLIST_SEARCH and
  // the list is built and left in place.
  const ShortString search = GetEnv("USERLIST_SEARCH").Sub(0, 30);
  BuildUserList(ParamStr(1), ChooseUserMode(ParamStr(2)), search);
  Halt(0);
}
