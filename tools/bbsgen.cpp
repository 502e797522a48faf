// bbsgen: writes a sample BBS for demos, tests and benchmarks.

#include <cctype>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>
#include <filesystem>
#include <optional>

#include "platform/cp437_text.h"
#include "userlist_version.h"
#include "tools/sample_bbs.h"
#include "tools/sample_drop_files.h"
#include "tools/sample_host_users.h"

namespace {

// Written as it stands to standard output for --help and -h. The ranges it names are enforced by
// the setters in main, and the defaults are whatever SampleBbsOptions holds before parsing, so a
// change in either place has to be repeated in this text by hand.
constexpr std::string_view kHelp = R"help(Usage: bbsgen [options]

Writes a sample BBS into a directory: the node configuration CONFIG.<node>,
the drop file KVDOOR.<node>, and the user files Users.Dat and Users.Cnf.
The user files hold --users records (realistic names, some in capitals or
small letters, amounts from 0 to several GB, the same for the same --seed);
the caller (--name) is one of them. Every byte the door does not read is
--opaque-fill. On success it prints the environment the door needs, e.g.
  export SYSTEM='/tmp/bbs'
so that  eval "$(bbsgen --dir /tmp/bbs)"  sets it up.

Texts (--name, --user-info, --macro) are stored in code page 437, as the
door shows them: UTF-8 is converted ("Jürgen Müller"), a character code
page 437 lacks is refused, and bytes that are not UTF-8 are taken as code
page 437 already. Limits count characters.

Files and users
  --dir DIR             BBS directory, the door's SYSTEM (default .)
  --node N              node number in the file names (default 1)
  --users N             records in each user file, caller included (default 50)
  --users KIND          also the same users as another host keeps them, for
                        the door's DOOR_USERS (printed; may repeat):
                          sbbs      Synchronet v3.20+ DIR/data/user/user.tab
                          sbbs-dat  Synchronet v3.19 DIR/data/user/user.dat
                          enigma    ENiGMA's SQLite DIR/db/user.sqlite3
                        with deleted and inactive users among them (which the
                        list leaves out); ENiGMA's users with nothing uploaded
                        have no upload property, one more user has a name
                        that code page 437 lacks letters for, and a name
                        that comes again gets its user number after it
  --seed N              seed of the sample users (default 1)
  --user-files WHICH    both, dat, cnf or none (default both)
  --opaque-fill BYTE    value of every byte the door does not read (default 0)
  --data-dir DIR        dataDir: KVDOOR.<node> and Users.Dat (default DIR)
  --users-cnf-dir DIR   usersCnfDir: Users.Cnf (default DIR)
  --capture-dir DIR     captureDir: the capture file (default DIR)
  --dos-drive X         DIR is the root of DOS drive X: the three directories
                        may then be given as DOS paths such as X:\BBS\DATA
                        (stored as given, written under DIR\BBS\DATA), they
                        default to X:\, SYSTEM is X:\, and the DOOR_DRIVE_X
                        setting to use is printed as well. Host paths are
                        stored as absolute paths.

The caller (drop file)
  --name TEXT           user name, at most 30 characters (default Joe Caller)
  --user-info TEXT      second status-bar line (default Springfield, USA)
  --conf-access TEXT    conference access, at most 7 characters (default abc)
  --security N          security level 0-255 (default 100)
  --page-length N       lines before the More prompt (default 24)
  --upload-count N      number of uploads (default 12)
  --download-count N    number of downloads (default 34)
  --upload-bytes N      bytes uploaded, also in the caller's user record
                        (default 1572864)
  --download-bytes N    bytes downloaded, likewise (default 15728640)
  --seconds N           seconds left, may be 0 or negative (default 3600)
  --local / --remote    local call (no serial port) or remote (default local)
  --graphics TEXT       terminal: ANS for ANSI, anything else ASCII (default ANS)
  --capture             capture file on at start
  --status-bar / --no-status-bar   sysop status bar on or off (default on)
  --flag-s, --flag-c, --flag-f     set the sysop flags S, C, F
  --page-request        the caller is paging the sysop
  --chatted, --carrier-lost        set these flags as a previous run would
  --baud N              line speed (default 38400)
  --drop door32|doorsys|dorinfo
                        also write the caller as a Linux BBS host does, in
                        DOOR32.SYS, DOOR.SYS or DORINFO<node>.DEF in DIR,
                        from the options above (time in whole minutes where
                        the format has no seconds; a remote DOOR32.SYS hands
                        over no socket, so the caller is on standard I/O);
                        DOOR_DROPFILE is then printed too

The node (configuration)
  --port N              serial port, 1-based (default 1)
  --com-base TEXT       I/O base as text, e.g. $2F8 or 760 (default empty)
  --com-irq N           IRQ, 0 for the port's default (default 0)
  --com-vector TEXT     interrupt vector as text, e.g. $0B (default empty)
  --bar-fg N, --bar-bg N, --bar-alert N
                        status bar colours (default 15, 1, 12)
  --local-colour-off    the local screen ignores colour sequences
  --macro K=TEXT        sysop macro K, 1-20 (1-10 Shift-F1..F10, 11-20
                        Ctrl-F1..F10), at most 65 characters; may repeat

  --help                this text
  --version             the version of bbsgen (and of the door)
)help";

// Reads a whole decimal number within low and high, both included. std::from_chars takes no
// leading blank or plus sign and reports overflow, and the test on end refuses trailing
// characters: with 0 to 255, "12x", "300" and an empty text fail. value is written on success
// alone, so a refused text leaves it as it was.
bool ParseNumber(std::string_view text, std::int64_t low, std::int64_t high, std::int64_t& value) {
  std::int64_t parsed = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
  if (error != std::errc() || end != text.data() + text.size() || parsed < low || parsed > high) return false;
  value = parsed;
  return true;
}

// Takes a fraction or an exponent as well, so 1.5e9 is accepted, and sets no range. Unlike
// ParseNumber it parses straight into value: for "12x" value is already 12 when false comes back,
// so a caller must not go on with it after a failure.
bool ParseAmount(std::string_view text, double& value) {
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

// Reports a mistake on the command line and hands back 2 for main to return. Failures while
// checking or writing the sample give 1 instead, so a script can tell the two apart.
int Fail(const std::string& message) {
  std::fprintf(stderr, "bbsgen: %s\n(bbsgen --help lists the options)\n", message.c_str());
  return 2;
}

// Makes one shell word whatever the text holds, since inside single quotes the shell gives no
// character a meaning but the quote itself. A quote in the text closes the word, adds an escaped
// quote and opens it again: it's becomes 'it'\''s'. An empty text gives '', still one word.
std::string ShellQuoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

}  // namespace

// Parses the arguments straight into o, then writes the BBS, the host user bases and the text drop
// file in that order, and prints the export lines last. Messages go to standard error and main
// prints no export line before the writing has succeeded, so an eval of the output does not pick
// up settings from a failed run.
int main(int argc, char** argv) {
  // The setters below keep references to its fields, so o has to be declared before them and stay
  // in place until parsing is over.
  SampleBbsOptions o;
  std::vector<HostUserBase> hostBases;
  std::optional<TextDropFormat> textDrop;
  using Setter = std::function<bool(std::string_view)>;
  // Builds a setter that checks the range first and then casts to the field's own type, so low and
  // high must fit that type. The field is captured by reference and the limits by value, because
  // the limits are gone once this lambda returns.
  auto number = [](auto& field, std::int64_t low, std::int64_t high) -> Setter {
    return [&field, low, high](std::string_view v) {
      std::int64_t n = 0;
      if (!ParseNumber(v, low, high, n)) return false;
      field = static_cast<std::remove_reference_t<decltype(field)>>(n);
      return true;
    };
  };
  auto text = [](std::string& field) -> Setter {
    return [&field](std::string_view v) {
      field = std::string(v);
      return true;
    };
  };
  // Names and texts the door shows are code page 437, as the BBS keeps
  // them: typed in UTF-8 they are converted, and a character the code page
  // lacks is refused. Bytes that are not UTF-8 are code page 437 already.
  std::string why;
  // Leaves field alone when a character is refused and puts the reason into why, which the parse
  // loop adds to its message. why needs no clearing between options, since the first refusal ends
  // the program.
  auto toCp437 = [&why](std::string_view v, std::string& field) {
    const Cp437Text converted = Utf8ToCp437Exactly(v);
    if (!converted.lacking.empty()) {
      why = "\"" + converted.lacking + "\" has no code page 437 form";
      return false;
    }
    field = converted.text;
    return true;
  };
  auto cp437Text = [&toCp437](std::string& field) -> Setter {
    return [&toCp437, &field](std::string_view v) { return toCp437(v, field); };
  };
  auto optionalText = [](std::optional<std::string>& field) -> Setter {
    return [&field](std::string_view v) {
      field = std::string(v);
      return true;
    };
  };
  auto amount = [](double& field) -> Setter { return [&field](std::string_view v) { return ParseAmount(v, field); }; };
  // Bounds for the counts, the seconds and the line speed. The signed low end is what lets
  // --seconds take a negative number.
  constexpr std::int64_t kInt32Low = INT32_MIN, kInt32High = INT32_MAX;

  // Options that take a value. A setter runs as its option is met, so of two equal options the
  // later one wins, except where values are collected: --users with a kind adds to hostBases, and
  // --macro fills the place of its own key.
  const std::map<std::string_view, Setter> withValue = {
      {"--dir", text(o.dir)},
      {"--node", number(o.node, 1, 255)},
      {"--users",
       [&](std::string_view v) {
         // Kinds are tried before numbers, so "--users 200 --users sbbs" sets the count and also
         // asks for a host base. A word that is neither falls through to the number setter and is
         // refused there.
         if (const std::optional<HostUserBase> base = HostUserBaseNamed(v)) {
           hostBases.push_back(*base);
           return true;
         }
         return number(o.users, 0, INT64_MAX)(v);
       }},
      {"--seed", number(o.seed, 0, INT64_MAX)},
      {"--user-files",
       [&](std::string_view v) {
         const std::map<std::string_view, UserFiles> kinds = {
             {"both", UserFiles::Both}, {"dat", UserFiles::DatOnly}, {"cnf", UserFiles::CnfOnly}, {"none", UserFiles::None}};
         auto it = kinds.find(v);
         if (it == kinds.end()) return false;
         o.userFiles = it->second;
         return true;
       }},
      {"--opaque-fill", number(o.opaqueFill, 0, 255)},
      {"--data-dir", optionalText(o.dataDir)},
      {"--users-cnf-dir", optionalText(o.usersCnfDir)},
      {"--capture-dir", optionalText(o.captureDir)},
      {"--dos-drive",
       [&](std::string_view v) {
         // Exactly one letter, so "C" passes and "C:" does not. The cast to unsigned char is
         // needed because the character functions are undefined for negative values.
         if (v.size() != 1 || !std::isalpha(static_cast<unsigned char>(v[0]))) return false;
         // Kept as a capital: Resolve compares a path's letter with it after capitalising that
         // letter alone, and the letter also ends the name of the DOOR_DRIVE_ variable.
         o.dosDrive = static_cast<char>(std::toupper(static_cast<unsigned char>(v[0])));
         return true;
       }},
      {"--name", cp437Text(o.callerName)},
      {"--user-info", cp437Text(o.userInfo)},
      {"--conf-access", text(o.confAccess)},
      {"--security", number(o.security, 0, 255)},
      {"--page-length", number(o.pageLength, 0, 255)},
      {"--upload-count", number(o.uploadCount, kInt32Low, kInt32High)},
      {"--download-count", number(o.downloadCount, kInt32Low, kInt32High)},
      {"--upload-bytes", amount(o.uploadBytes)},
      {"--download-bytes", amount(o.downloadBytes)},
      {"--seconds", number(o.seconds, kInt32Low, kInt32High)},
      {"--graphics", text(o.graphics)},
      {"--baud", number(o.baud, kInt32Low, kInt32High)},
      {"--port", number(o.comPort, 0, 255)},
      {"--com-base", text(o.comBase)},
      {"--com-irq", number(o.comIrq, 0, 255)},
      {"--com-vector", text(o.comVector)},
      {"--bar-fg", number(o.barForeground, 0, 255)},
      {"--bar-bg", number(o.barBackground, 0, 255)},
      {"--bar-alert", number(o.barAlertForeground, 0, 255)},
      {"--drop",
       [&](std::string_view v) {
         const std::map<std::string_view, TextDropFormat> formats = {{"door32", TextDropFormat::Door32Sys},
                                                                     {"doorsys", TextDropFormat::DoorSys},
                                                                     {"dorinfo", TextDropFormat::DorinfoDef}};
         auto it = formats.find(v);
         if (it == formats.end()) return false;
         // Having a value here is what later turns on both the check before writing and the drop
         // file itself. A second --drop replaces the first.
         textDrop = it->second;
         return true;
       }},
      {"--macro",
       [&](std::string_view v) {
         // Splits at the first equals sign, so the macro text may contain more of them: "3=a=b"
         // gives key 3 and text a=b.
         const auto equals = v.find('=');
         std::int64_t key = 0;
         if (equals == std::string_view::npos || !ParseNumber(v.substr(0, equals), 1, 20, key)) return false;
         std::string macro;
         if (!toCp437(v.substr(equals + 1), macro)) return false;
         // Keys count from 1 and the array from 0, so key 20 goes to index 19. The text is
         // converted into a local string first, which leaves an earlier macro for this key
         // untouched if the conversion fails.
         o.macros[static_cast<std::size_t>(key - 1)] = macro;
         return true;
       }},
  };
  // Options without a value. They change o in command-line order, so after "--local --remote" the
  // call is remote.
  const std::map<std::string_view, std::function<void()>> switches = {
      {"--local", [&] { o.local = true; }},
      {"--remote", [&] { o.local = false; }},
      {"--capture", [&] { o.capture = true; }},
      {"--status-bar", [&] { o.statusBar = true; }},
      {"--no-status-bar", [&] { o.statusBar = false; }},
      {"--flag-s", [&] { o.flagS = true; }},
      {"--flag-c", [&] { o.flagC = true; }},
      {"--flag-f", [&] { o.flagF = true; }},
      {"--page-request", [&] { o.pageRequest = true; }},
      {"--chatted", [&] { o.chatted = true; }},
      {"--carrier-lost", [&] { o.carrierLost = true; }},
      {"--local-colour-off", [&] { o.localColourOff = true; }},
  };

  // Runs until the arguments end or one of them is refused. --help and --version return as soon as
  // they are reached, before anything is written, but a bad option ahead of them is reported
  // first.
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fwrite(kHelp.data(), 1, kHelp.size(), stdout);
      return 0;
    }
    if (arg == "--version") {
      std::printf("bbsgen %s\n", kUserlistVersion);
      return 0;
    }
    std::string_view value;
    bool hasValue = false;
    // Accepts --name=TEXT as well as --name TEXT. The cut is at the first equals sign, so
    // "--macro=3=Hi" becomes --macro with the value 3=Hi, which its setter splits once more.
    if (const auto equals = arg.find('='); arg.starts_with("--") && equals != std::string_view::npos) {
      value = arg.substr(equals + 1);
      arg = arg.substr(0, equals);
      // A flag of its own, because the value may rightly be empty: "--com-base=" sets an empty
      // text and must not swallow the next argument.
      hasValue = true;
    }
    // A switch written with a value, such as --local=1, is passed over here, is not found in
    // withValue either, and so ends as an unknown option.
    if (auto it = switches.find(arg); it != switches.end() && !hasValue) {
      it->second();
      continue;
    }
    auto it = withValue.find(arg);
    if (it == withValue.end()) return Fail("unknown option " + std::string(argv[i]));
    if (!hasValue) {
      if (i + 1 >= argc) return Fail(std::string(arg) + " needs a value");
      // Takes the next argument whatever it looks like, which is why "--seconds -5" works. Moving
      // i on keeps the loop from reading the value as an option.
      value = argv[++i];
    }
    if (!it->second(value)) {
      return Fail("bad value for " + std::string(arg) + ": " + std::string(value) + (why.empty() ? "" : " (" + why + ")"));
    }
  }

  if (textDrop) {
    // Asked before WriteSampleBbs, so options that the text drop file cannot carry end the run
    // before the BBS is written.
    if (const std::string problem = SampleDropFileProblem(o); !problem.empty()) {
      std::fprintf(stderr, "bbsgen: %s\n", problem.c_str());
      return 1;
    }
  }
  const SampleBbsResult result = WriteSampleBbs(o);
  if (!result.error.empty()) {
    std::fprintf(stderr, "bbsgen: %s\n", result.error.c_str());
    return 1;
  }
  // The first host base asked for is the one the door is set to list.
  std::vector<std::string> settings;
  for (HostUserBase base : hostBases) {
    // The directory is made absolute and normalised in the same way as the root in WriteSampleBbs,
    // so both work from the same path however --dir was typed.
    const HostUsersResult host = WriteSampleHostUsers(o, base, std::filesystem::absolute(o.dir).lexically_normal());
    if (!host.error.empty()) {
      std::fprintf(stderr, "bbsgen: %s\n", host.error.c_str());
      return 1;
    }
    settings.push_back(host.setting);
  }
  std::string dropPath;
  if (textDrop) {
    const SampleDropFileResult dropResult = WriteSampleDropFile(o, *textDrop);
    if (!dropResult.error.empty()) {
      std::fprintf(stderr, "bbsgen: %s\n", dropResult.error.c_str());
      return 1;
    }
    dropPath = dropResult.path;
  }
  std::printf("export SYSTEM=%s\n", ShellQuoted(result.system).c_str());
  for (std::size_t i = 0; i < settings.size(); ++i) {
    // The first setting is live and the others are printed as shell comments, so eval sets one
    // DOOR_USERS while a user can still copy another. Asking for sbbs and then enigma exports the
    // sbbs setting and shows the enigma one after a "# ".
    std::printf("%sexport DOOR_USERS=%s\n", i == 0 ? "" : "# ", ShellQuoted(settings[i]).c_str());
  }
  // Filled by WriteSampleBbs when --dos-drive was given. The variable name needs no quoting, being
  // a fixed prefix and one capital letter.
  if (!result.driveVariable.empty()) {
    std::printf("export %s=%s\n", result.driveVariable.c_str(), ShellQuoted(result.driveValue).c_str());
  }
  if (!dropPath.empty()) std::printf("export DOOR_DROPFILE=%s\n", ShellQuoted(dropPath).c_str());
  return 0;
}
