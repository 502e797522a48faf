#include "platform/host/program_options.h"

#include <array>
#include <string_view>

namespace {

struct OptionSetting {
  std::string_view option;
  std::string_view variable;
};

// Options that take a value and stand for an environment setting. An
// option that the program answers itself and then ends (one that prints
// something) belongs beside these, read in ReadProgramOptions' loop.
constexpr std::array<OptionSetting, 2> kSettingOptions{{
    {"--dropfile", "DOOR_DROPFILE"},
    {"--users", "DOOR_USERS"},
}};

const OptionSetting* FindSetting(std::string_view option) {
  for (const OptionSetting& setting : kSettingOptions) {
    if (setting.option == option) return &setting;
  }
  return nullptr;
}

// A node argument may be anything the door refuses itself ("-1", " 5"):
// only a word that begins with two dashes is taken as an option.
bool LooksLikeOption(std::string_view word) { return word.size() > 2 && word.substr(0, 2) == "--"; }

}  // namespace

ProgramOptions ReadProgramOptions(int argc, char** argv) {
  ProgramOptions options;
  if (argc < 1 || argv == nullptr || argv[0] == nullptr) return options;
  options.arguments.push_back(argv[0]);
  int next = 1;
  for (; next < argc && argv[next] != nullptr; ++next) {
    const std::string_view word = argv[next];
    if (word == "--") {
      ++next;
      break;
    }
    if (!LooksLikeOption(word)) break;
    const std::size_t equals = word.find('=');
    const std::string_view name = word.substr(0, equals);
    const OptionSetting* setting = FindSetting(name);
    if (setting == nullptr) {
      options.error = "unknown option " + std::string(name);
      return options;
    }
    std::string_view value;
    if (equals != std::string_view::npos) {
      value = word.substr(equals + 1);
    } else if (next + 1 < argc && argv[next + 1] != nullptr) {
      value = argv[++next];
    } else {
      options.error = std::string(name) + " needs a value";
      return options;
    }
    if (value.empty()) {
      options.error = std::string(name) + " needs a value";
      return options;
    }
    options.settings.emplace_back(std::string(setting->variable), std::string(value));
  }
  for (; next < argc && argv[next] != nullptr; ++next) options.arguments.push_back(argv[next]);
  return options;
}
