// bbsgen writes a sample BBS the door reads as it stands.

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include "door/node_files.h"
#include "lister/user_files.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/shell_run.h"

namespace {

// bbsgen writing its sample BBS into `dir`.
ShellResult SampleBbs(const ScratchDir& dir, const std::string& options) {
  // The options are shell text, so a test quotes its own values and can make raw bytes with
  // $(printf ...).
  return Bbsgen(dir.Root().string(), options);
}

// Lays a node file's raw bytes into an Image, whose accessors then give the fields as the door
// sees them. A wrong length is reported with EXPECT, because the ASSERT macros return no value and
// cannot be used in a function that returns one.
template <class Image>
Image ReadImage(const ScratchDir& dir, const std::string& name) {
  Image image;
  const std::string bytes = dir.Read(name);
  EXPECT_EQ(bytes.size(), image.bytes.size()) << name;
  // The smaller of the two sizes bounds the copy, so a file that failed the size check is neither
  // read nor written past an end.
  std::copy_n(bytes.begin(), std::min(bytes.size(), image.bytes.size()), image.bytes.begin());
  return image;
}

// Gives one value per option and looks it up in the field that should hold it. Node 7 shows that
// the node number becomes the extension of both files.
TEST(Bbsgen, OptionsLandInTheNodeFiles) {
  ScratchDir dir;
  ASSERT_TRUE(dir.Ok());
  // The single quotes matter for the values with a dollar sign: bare, the shell would expand $2 in
  // $2F8 to nothing and pass F8, and would put its own name in place of $0 in $0B.
  const ShellResult run = SampleBbs(dir,
                                    "--node 7 --users 3 --name 'Ann Sysop' --user-info 'Oslo, NO' --conf-access ABC "
                                    "--security 250 --remote --graphics ASC --capture --no-status-bar --seconds -5 "
                                    "--page-length 40 --port 2 --com-base '$2F8' --com-irq 3 --com-vector '$0B' "
                                    "--baud 19200 --bar-fg 14 --bar-bg 4 --bar-alert 13 --local-colour-off "
                                    "--macro 1=Hello --macro '20=Bye now' --upload-count 9 --download-count -1 "
                                    "--upload-bytes 1310720 --download-bytes 0 --flag-s --flag-f --page-request");
  ASSERT_EQ(run.status, 0) << run.output;
  // Without a mapped drive the whole output is one assignment, with the host directory as SYSTEM.
  EXPECT_EQ(run.output, "export SYSTEM='" + dir.Root().string() + "'\n");

  const auto config = ReadImage<NodeConfig>(dir, "CONFIG.7");
  const auto drop = ReadImage<DropFile>(dir, "KVDOOR.7");
  // Each row pairs a field's name with a check that runs in the loop below, so a wrong field is
  // reported by name and the rows after it still run. The lambdas refer to config and drop, which
  // therefore have to be read first.
  const struct {
    const char* field;
    std::function<bool()> holds;
  } checks[] = {
      {"dataDir", [&] { return config.DataDir() == dir.Root().string(); }},
      {"captureDir", [&] { return config.CaptureDir() == dir.Root().string(); }},
      {"comIrq", [&] { return config.ComIrq() == 3; }},
      {"comVector", [&] { return config.ComVector() == "$0B"; }},
      {"comBase", [&] { return config.ComBase() == "$2F8"; }},
      {"comPort", [&] { return config.ComPort() == 2; }},
      {"bar colours", [&] {
         return config.BarForeground() == 14 && config.BarBackground() == 4 && config.BarAlertForeground() == 13;
       }},
      {"localColourOff", [&] { return config.LocalColourOff(); }},
      {"macros", [&] {
         // Macros are numbered 1 to 20 on the command line but 0 to 19 in the file: 1=Hello is
         // slot 0 and 20=Bye now is slot 19. Slot 1 was not given and reads as empty.
         return config.SysopMacro(0) == "Hello" && config.SysopMacro(19) == "Bye now" && config.SysopMacro(1).Empty();
       }},
      {"userName", [&] { return drop.UserName() == "Ann Sysop"; }},
      {"userInfo", [&] { return drop.UserInfo() == "Oslo, NO"; }},
      {"confAccess", [&] { return drop.ConfAccess() == "ABC"; }},
      {"pageLength", [&] { return drop.PageLength() == 40; }},
      {"securityLevel", [&] { return drop.SecurityLevel() == 250; }},
      {"counts", [&] { return drop.UploadCount() == 9 && drop.DownloadCount() == -1; }},
      {"amounts", [&] { return drop.UploadAmount() == 1310720 && drop.DownloadAmount() == 0; }},
      {"secondsLeft", [&] { return drop.SecondsLeft() == -5; }},
      {"flags", [&] {
         // Only S, F and the page request were switched on; the other three are checked too, so a
         // flag stored in its neighbour's place shows.
         return drop.FlagS() && !drop.FlagC() && drop.FlagF() && drop.PageRequest() && !drop.Chatted() &&
                !drop.CarrierLost();
       }},
      {"statusBarOn", [&] { return !drop.StatusBarOn(); }},
      {"captureOn", [&] { return drop.CaptureOn(); }},
      {"graphics", [&] { return drop.Graphics() == "ASC"; }},
      {"localMode", [&] { return !drop.LocalMode(); }},
      {"usersCnfDir", [&] { return drop.UsersCnfDir() == dir.Root().string(); }},
      {"baudRate", [&] { return drop.BaudRate() == 19200; }},
  };
  for (const auto& c : checks) EXPECT_TRUE(c.holds()) << c.field;
  // Each user has one record in both files, so three users make three records in each.
  EXPECT_EQ(dir.Read("USERS.DAT").size(), 3u * kUserRecordSize);
  EXPECT_EQ(dir.Read("USERS.CNF").size(), 3u * kUserConfRecordSize);
}

// The other side of each switch, and the three directories as host paths of
// their own; every byte the door does not read is the fill.
TEST(Bbsgen, OtherSwitchesAndHostDirectories) {
  ScratchDir dir;
  ASSERT_TRUE(dir.Ok());
  const std::string data = dir.Path("data"), cnf = dir.Path("cnf"), capture = dir.Path("cap");
  // Opposite switches are given in pairs, and the later one wins: --local over --remote,
  // --status-bar over --no-status-bar.
  const ShellResult run = SampleBbs(dir, "--users 2 --remote --local --no-status-bar --status-bar --graphics ans "
                                         "--flag-c --chatted --carrier-lost --opaque-fill 170 --data-dir " + data +
                                         " --users-cnf-dir " + cnf + " --capture-dir " + capture);
  ASSERT_EQ(run.status, 0) << run.output;
  const auto config = ReadImage<NodeConfig>(dir, "CONFIG.1");
  // The drop file follows --data-dir, while CONFIG.1 stays in the root. The extension is 1 because
  // no --node was given.
  const auto drop = ReadImage<DropFile>(dir, "data/KVDOOR.1");
  EXPECT_EQ(config.DataDir(), data);
  EXPECT_EQ(config.CaptureDir(), capture);
  EXPECT_EQ(drop.UsersCnfDir(), cnf);
  EXPECT_TRUE(drop.LocalMode());
  EXPECT_TRUE(drop.StatusBarOn());
  // Naming a capture directory does not switch capture on; that takes --capture.
  EXPECT_FALSE(drop.CaptureOn());
  // The graphics text is kept in the case it was typed.
  EXPECT_EQ(drop.Graphics(), "ans");
  EXPECT_TRUE(!drop.FlagS() && drop.FlagC() && !drop.FlagF() && drop.Chatted() && drop.CarrierLost());
  EXPECT_FALSE(drop.PageRequest());
  EXPECT_FALSE(config.LocalColourOff());
  // Bytes no field covers.
  for (std::size_t offset : {1u, 1000u, 9999u}) EXPECT_EQ(config.bytes[offset], 170) << "config " << offset;
  for (std::size_t offset : {211u, 1452u}) EXPECT_EQ(drop.bytes[offset], 170) << "drop " << offset;
  EXPECT_TRUE(dir.Exists("data/USERS.DAT"));
  EXPECT_TRUE(dir.Exists("cnf/USERS.CNF"));
}

// The mapped drive's root is the scratch directory, so C:\BBS\DATA is BBS/DATA below it on the
// host. The node files keep the DOS form, and only the printed DOOR_DRIVE_C ties the two together.
TEST(Bbsgen, DosPathsOnAMappedDrive) {
  ScratchDir dir;
  ASSERT_TRUE(dir.Ok());
  const ShellResult run = SampleBbs(dir, "--dos-drive c --data-dir 'C:\\BBS\\DATA' --users-cnf-dir 'C:\\BBS\\' --users 2");
  ASSERT_EQ(run.status, 0) << run.output;
  // The drive letter was typed as a small c but is a capital in both lines. SYSTEM now holds a DOS
  // path, so the second line is needed to find it on the host.
  EXPECT_EQ(run.output, "export SYSTEM='C:\\'\nexport DOOR_DRIVE_C='" + dir.Root().string() + "'\n");
  const auto config = ReadImage<NodeConfig>(dir, "CONFIG.1");
  const auto drop = ReadImage<DropFile>(dir, "BBS/DATA/KVDOOR.1");
  EXPECT_EQ(config.DataDir(), "C:\\BBS\\DATA");
  // Without --capture-dir the captures go to the drive's root, written as a DOS path too.
  EXPECT_EQ(config.CaptureDir(), "C:\\");
  // The closing backslash is kept as typed, just as the data directory above stays without one.
  EXPECT_EQ(drop.UsersCnfDir(), "C:\\BBS\\");
  EXPECT_TRUE(dir.Exists("BBS/DATA/USERS.DAT"));
  EXPECT_TRUE(dir.Exists("BBS/USERS.CNF"));
}

// Two runs with seed 42 must agree byte for byte in both user files, which also rules out the
// directory's path or the time of day getting into them. Seed 43 has to change at least USERS.CNF.
TEST(Bbsgen, SameSeedSameUsersOtherSeedOthers) {
  ScratchDir a, b, c;
  ASSERT_TRUE(a.Ok() && b.Ok() && c.Ok());
  ASSERT_EQ(SampleBbs(a, "--users 200 --seed 42").status, 0);
  ASSERT_EQ(SampleBbs(b, "--users 200 --seed 42").status, 0);
  ASSERT_EQ(SampleBbs(c, "--users 200 --seed 43").status, 0);
  EXPECT_EQ(a.Read("USERS.CNF"), b.Read("USERS.CNF"));
  EXPECT_EQ(a.Read("USERS.DAT"), b.Read("USERS.DAT"));
  EXPECT_NE(a.Read("USERS.CNF"), c.Read("USERS.CNF"));
}

TEST(Bbsgen, BadOptionsAreRefused) {
  ScratchDir dir;
  ASSERT_TRUE(dir.Ok());
  // The numbers lie just outside a range where there is one: nodes 0 and 256, macro 21 of 20. A
  // DOS path is refused both with no drive mapped and with a different one mapped, and 1e3 is
  // refused as a number of seconds.
  for (const char* options : {"--node 0", "--node 256", "--users -1", "--bogus", "--macro 21=x", "--macro x",
                              "--name 'A name far longer than thirty characters'", "--conf-access 12345678",
                              "--data-dir 'D:\\X'", "--dos-drive C --data-dir 'D:\\X'", "--seconds 1e3"}) {
    const ShellResult run = SampleBbs(dir, options);
    EXPECT_NE(run.status, 0) << options;
    EXPECT_NE(run.output.find("bbsgen: "), std::string::npos) << options;
  }
  // The runs share one directory, so this one check after the loop shows that no refused run left
  // a CONFIG.1 behind.
  EXPECT_FALSE(dir.Exists("CONFIG.1"));
}

// Texts typed in UTF-8 are kept in code page 437, the door's own; bytes
// that are not UTF-8 are code page 437 already; limits count characters.
TEST(Bbsgen, TextsAreStoredInCodePage437) {
  const std::string thirtyAccented = "ÄÖÜäöüßéèêàâçñÅåÆæÿÑüéáíóúÉÇïî";  // 30 characters, 60 bytes
  // Some literals are split, as in "\xE1" "e", because a hex escape takes in every hex digit that
  // follows and would swallow the e. In the second row printf makes the bytes FF, C9 and CD, which
  // do not form valid UTF-8.
  const struct {
    const char* options;
    std::string name, info, macro;
  } cases[] = {
      {"--name 'Jürgen Müller' --user-info '╔═ Zürich ═╗' --macro '1=Grüße'", "J\x81rgen M\x81ller",
       "\xC9\xCD Z\x81rich \xCD\xBB", "Gr\x81\xE1" "e"},
      {"--name \"$(printf 'Jo\\377e')\" --user-info \"$(printf '\\311\\315')\"", "Jo\xFF" "e", "\xC9\xCD", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options);
    ScratchDir dir;
    ASSERT_TRUE(dir.Ok());
    const ShellResult run = SampleBbs(dir, std::string("--users 3 ") + c.options);
    ASSERT_EQ(run.status, 0) << run.output;
    const auto drop = ReadImage<DropFile>(dir, "KVDOOR.1");
    EXPECT_EQ(drop.UserName().View(), c.name);
    EXPECT_EQ(drop.UserInfo().View(), c.info);
    EXPECT_EQ(ReadImage<NodeConfig>(dir, "CONFIG.1").SysopMacro(0).View(), c.macro);
    // The caller's own record in the user file has the same name.
    EXPECT_NE(dir.Read("USERS.CNF").find(static_cast<char>(c.name.size()) + c.name), std::string::npos);
  }
  ScratchDir dir;
  ASSERT_TRUE(dir.Ok());
  ASSERT_EQ(SampleBbs(dir, "--name '" + thirtyAccented + "'").status, 0);
  EXPECT_EQ(ReadImage<DropFile>(dir, "KVDOOR.1").UserName().Length(), 30u);
  // The first is one character over the limit of 30; each of the others holds a character that
  // code page 437 lacks.
  for (const std::string& options : {"--name '" + thirtyAccented + "x'", std::string("--name 'Jürgen €'"),
                                     std::string("--user-info 'Tōkyō'"), std::string("--macro '2=😀'")}) {
    SCOPED_TRACE(options);
    // A fresh directory for each case, since dir already holds a KVDOOR.1 from the accepted run
    // above.
    ScratchDir refused;
    ASSERT_TRUE(refused.Ok());
    const ShellResult run = SampleBbs(refused, options);
    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.output.find("bbsgen: "), std::string::npos);
    EXPECT_FALSE(refused.Exists("KVDOOR.1"));
  }
  EXPECT_NE(SampleBbs(dir, "--name 'Jürgen €'").output.find("\"€\" has no code page 437 form"), std::string::npos);
}

// The sample users include names a UTF-8 terminal can only show through
// ",utf8": accented letters and a handle drawn with box characters.
TEST(Bbsgen, SampleUsersHaveAccentsAndBoxDrawing) {
  ScratchDir dir;
  ASSERT_TRUE(dir.Ok());
  // No seed is given, so the names below have to turn up among 2000 users with the one bbsgen
  // takes by itself.
  ASSERT_EQ(SampleBbs(dir, "--users 2000").status, 0);
  const std::string users = dir.Read("USERS.CNF");
  EXPECT_NE(users.find("M\x81ller"), std::string::npos);
  EXPECT_NE(users.find("Pe\xA4" "a"), std::string::npos);
  EXPECT_NE(users.find("\xCD\xB5" "Data Lord\xC6\xCD"), std::string::npos);
}

TEST(Bbsgen, HelpListsEveryOption) {
  const ShellResult run = Shell(std::string(BBSGEN_BINARY) + " --help");
  ASSERT_EQ(run.status, 0);
  // Written out by hand, so a new option has to be added here. The manual page test takes its
  // options from the help text, and so relies on the help being complete.
  for (const char* option :
       {"--dir", "--node", "--users", "--seed", "--name", "--user-info", "--conf-access", "--security", "--local",
        "--remote", "--graphics", "--capture", "--status-bar", "--no-status-bar", "--seconds", "--page-length",
        "--port", "--com-base", "--com-irq", "--com-vector", "--baud", "--bar-fg", "--bar-bg", "--bar-alert",
        "--local-colour-off", "--macro", "--data-dir", "--users-cnf-dir", "--capture-dir", "--dos-drive",
        "--upload-count", "--download-count", "--upload-bytes", "--download-bytes", "--flag-s", "--flag-c",
        "--flag-f", "--page-request", "--chatted", "--carrier-lost", "--user-files", "--opaque-fill"}) {
    EXPECT_NE(run.output.find(option), std::string::npos) << option;
  }
}

}  // namespace
