#pragma once
// A complete sample BBS on disk: the node configuration and drop file of one
// node, and the user files Users.Dat and Users.Cnf.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

enum class UserFiles : std::uint8_t { Both, DatOnly, CnfOnly, None };

struct SampleBbsOptions {
  std::string dir = ".";  // the BBS directory (SYSTEM); CONFIG.<node> goes here
  int node = 1;
  std::uint64_t users = 50;  // records in each user file, the caller included
  std::uint64_t seed = 1;
  UserFiles userFiles = UserFiles::Both;
  int opaqueFill = 0;  // every byte the door does not read

  // The caller (drop file), also put into the user files.
  std::string callerName = "Joe Caller";
  std::string userInfo = "Springfield, USA";
  std::string confAccess = "abc";
  int security = 100;
  int pageLength = 24;
  std::int32_t uploadCount = 12;
  std::int32_t downloadCount = 34;
  double uploadBytes = 1572864;     // 1.5 MB
  double downloadBytes = 15728640;  // 15.0 MB
  std::int32_t seconds = 3600;
  bool local = true;
  std::string graphics = "ANS";
  bool capture = false;
  bool statusBar = true;
  bool flagS = false, flagC = false, flagF = false;
  bool pageRequest = false, chatted = false, carrierLost = false;
  std::int32_t baud = 38400;

  // The node configuration.
  int comPort = 1;
  std::string comBase;
  int comIrq = 0;
  std::string comVector;
  int barForeground = 15, barBackground = 1, barAlertForeground = 12;
  bool localColourOff = false;
  std::array<std::optional<std::string>, 20> macros;  // entry k, 0-based

  // Directories as stored in the node files: a host path, or a DOS path on
  // dosDrive, whose root is `dir`. Unset: `dir` itself (or the drive root).
  std::optional<std::string> dataDir, usersCnfDir, captureDir;
  char dosDrive = 0;
};

struct SampleBbsResult {
  std::string error;   // empty on success
  std::string system;  // what SYSTEM must be set to
  std::string driveVariable, driveValue;  // DOOR_DRIVE_<X> and its value, with a DOS drive
};

SampleBbsResult WriteSampleBbs(const SampleBbsOptions& options);

// Makes `dir` and its missing parents: empty, or why it could not.
std::string MakeDirectory(const std::filesystem::path& dir);
