// The program's arguments and environment as the system reads them.

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/dos.h"

namespace {

std::vector<ShortString> arguments;  // [0] is the program's own name

}  // namespace

void SetProgramArguments(int argc, char** argv) {
  arguments.clear();
  for (int i = 0; i < argc && argv != nullptr && argv[i] != nullptr; ++i) arguments.emplace_back(argv[i]);
}

int ParamCount() { return arguments.empty() ? 0 : static_cast<int>(arguments.size()) - 1; }

ShortString ParamStr(int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= arguments.size()) return ShortString();
  return arguments[static_cast<std::size_t>(index)];
}

ShortString GetEnv(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  return value ? ShortString(value) : ShortString();
}
