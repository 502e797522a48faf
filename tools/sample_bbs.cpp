// Writes the sample BBS. This is a tool, not part of the door: plain C++ file
// I/O, errors as messages.

#include "tools/sample_bbs.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <span>
#include <system_error>
#include <vector>

#include "door/node_files.h"
#include "door/record_bytes.h"
#include "lister/user_files.h"
#include "tools/sample_users.h"

namespace fs = std::filesystem;
namespace rb = record_bytes;

namespace {

// Where a directory option points on this machine, and what is stored.
struct Place {
  // Used for creating directories and opening files on this machine.
  fs::path host;
  // The text that goes into the node configuration or the drop file. It differs from host when a
  // DOS drive is in play: X:\BBS\DATA is stored while /tmp/bbs/BBS/DATA is written.
  std::string stored;
};

// A letter and a colon are enough, so "X:" and "X:DATA" count as DOS paths too.
bool IsDosPath(const std::string& text) {
  return text.size() >= 2 && std::isalpha(static_cast<unsigned char>(text[0])) && text[1] == ':';
}

// Returns an empty text on success and a message otherwise, and fills place on success alone. A
// missing value means the BBS root, a DOS path is mapped below that root, and other text is taken
// as a host path.
std::string Resolve(const SampleBbsOptions& options, const std::optional<std::string>& value, Place& place) {
  const fs::path root = fs::absolute(options.dir).lexically_normal();
  if (!value) {
    place.host = root;
    place.stored = options.dosDrive ? std::string(1, options.dosDrive) + ":\\" : root.string();
    return "";
  }
  if (IsDosPath(*value)) {
    // The path's letter is capitalised for the comparison, so x:\bbs matches drive X. Without a
    // DOS drive there is no root to map to, and the path is refused.
    if (!options.dosDrive || std::toupper(static_cast<unsigned char>((*value)[0])) != options.dosDrive) {
      return "DOS path " + *value + " is not on the drive given with --dos-drive";
    }
    // Drops the drive and turns the rest into a relative path. The leading slashes must go as
    // well, because joining root with an absolute path would discard root: \BBS\DATA becomes
    // BBS/DATA.
    std::string rest = value->substr(2);
    for (char& c : rest) {
      if (c == '\\') c = '/';
    }
    while (!rest.empty() && rest.front() == '/') rest.erase(0, 1);
    place.host = (root / rest).lexically_normal();
    place.stored = *value;
    return "";
  }
  // A relative host path is taken from the current directory, not from the BBS directory.
  place.host = fs::absolute(*value).lexically_normal();
  place.stored = place.host.string();
  return "";
}

// Replaces an existing file. A failed open makes the write do nothing and leaves the stream in
// error, so the one test at the end covers open, write and close. It has to follow close, which
// flushes what is still buffered.
std::string WriteBytes(const fs::path& path, std::span<const std::uint8_t> bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) return "cannot write " + path.string();
  return "";
}

// Counts bytes, which are characters in code page 437. A text that fills the room exactly is
// accepted.
std::string CheckRoom(const char* what, const std::string& text, std::size_t room) {
  if (text.size() > room) return std::string(what) + " is longer than its " + std::to_string(room) + " characters";
  return "";
}

// Both user files are written side by side, a block of records at a time.
class UserFileWriter {
 public:
  // The fill byte is set once, for the whole record. Add overwrites the name and the two amounts,
  // so the remaining bytes keep it in each record.
  UserFileWriter(const fs::path& path, std::size_t recordSize, int fill)
      : out_(path, std::ios::binary | std::ios::trunc), record_(recordSize, static_cast<std::uint8_t>(fill)) {
    block_.reserve(kBlockRecords * recordSize);
  }
  bool Ok() const { return static_cast<bool>(out_); }

  // The record buffer is reused, so the room after a shorter name keeps the
  // end of a longer one, as in a file whose records were edited.
  void Add(const SampleUser& user, std::size_t nameAt, std::size_t nameRoom, std::size_t upAt, std::size_t downAt) {
    rb::WriteString(record_, nameAt, nameRoom, ShortString(user.name));
    rb::WriteDouble(record_, upAt, user.uploadBytes);
    rb::WriteDouble(record_, downAt, user.downloadBytes);
    block_.insert(block_.end(), record_.begin(), record_.end());
    // The block grows by whole records, so it reaches the limit exactly and stays within the
    // memory reserved in the constructor.
    if (block_.size() >= kBlockRecords * record_.size()) Flush();
  }
  // Has to be called after the last Add, since the destructor does not write the block. With 5000
  // users, two blocks of 2048 are already out and the last 904 records wait here. Earlier write
  // errors stay in the stream and show up in this result.
  bool Finish() {
    Flush();
    out_.close();
    return static_cast<bool>(out_);
  }

 private:
  static constexpr std::size_t kBlockRecords = 2048;
  void Flush() {
    out_.write(reinterpret_cast<const char*>(block_.data()), static_cast<std::streamsize>(block_.size()));
    block_.clear();
  }
  std::ofstream out_;
  std::vector<std::uint8_t> record_;
  std::vector<std::uint8_t> block_;
};

std::string WriteUserFiles(const SampleBbsOptions& options, const fs::path& datPath, const fs::path& cnfPath) {
  const bool dat = options.userFiles == UserFiles::Both || options.userFiles == UserFiles::DatOnly;
  const bool cnf = options.userFiles == UserFiles::Both || options.userFiles == UserFiles::CnfOnly;
  // Left empty for a file that was not asked for, so an existing one on disk is neither opened nor
  // cut to nothing.
  std::optional<UserFileWriter> datFile, cnfFile;
  if (dat) {
    datFile.emplace(datPath, kUserRecordSize, options.opaqueFill);
    if (!datFile->Ok()) return "cannot create " + datPath.string();
  }
  if (cnf) {
    cnfFile.emplace(cnfPath, kUserConfRecordSize, options.opaqueFill);
    if (!cnfFile->Ok()) return "cannot create " + cnfPath.string();
  }

  // One list feeds both files, so a given record number is the same user in each of them.
  SampleUserList users(options.seed, options.users, {options.callerName, options.uploadBytes, options.downloadBytes});
  for (SampleUser user; users.Next(user);) {
    namespace ur = user_record_layout;
    namespace uc = user_conf_record_layout;
    if (datFile) datFile->Add(user, ur::name, ur::nameRoom, ur::uploadAmount, ur::downloadAmount);
    if (cnfFile) cnfFile->Add(user, uc::name, uc::nameRoom, uc::uploadAmount, uc::downloadAmount);
  }
  if (datFile && !datFile->Finish()) return "cannot write " + datPath.string();
  if (cnfFile && !cnfFile->Finish()) return "cannot write " + cnfPath.string();
  return "";
}

}  // namespace

// Resolves and checks first, then creates directories, then writes. A refused option therefore
// leaves the disk as it was, while a later write error can leave some files behind.
SampleBbsResult WriteSampleBbs(const SampleBbsOptions& options) {
  SampleBbsResult result;
  Place data, usersCnf, capture;
  // The pairs hold pointers, so Resolve fills the three places themselves although the loop
  // variable is a copy.
  for (auto [place, value] : {std::pair{&data, &options.dataDir}, std::pair{&usersCnf, &options.usersCnfDir},
                              std::pair{&capture, &options.captureDir}}) {
    if (result.error = Resolve(options, *value, *place); !result.error.empty()) return result;
  }
  namespace nc = node_config_layout;
  namespace df = drop_file_layout;
  // The stored directory texts are measured, not the host paths, so this has to follow Resolve.
  // The first text that is too long, in this order, is the one reported.
  for (const std::string& check : {CheckRoom("--name", options.callerName, df::userNameRoom),
                                   CheckRoom("--user-info", options.userInfo, df::userInfoRoom),
                                   CheckRoom("--conf-access", options.confAccess, df::confAccessRoom),
                                   CheckRoom("--graphics", options.graphics, df::graphicsRoom),
                                   CheckRoom("--com-base", options.comBase, nc::comBaseRoom),
                                   CheckRoom("--com-vector", options.comVector, nc::comVectorRoom),
                                   CheckRoom("the data directory", data.stored, ShortString::kMaxLength),
                                   CheckRoom("the Users.Cnf directory", usersCnf.stored, ShortString::kMaxLength),
                                   CheckRoom("the capture directory", capture.stored, nc::captureDirRoom)}) {
    if (!check.empty()) {
      result.error = check;
      return result;
    }
  }
  for (const auto& macro : options.macros) {
    if (macro && macro->size() > nc::sysopMacroRoom) {
      result.error = "a --macro text is longer than its 65 characters";
      return result;
    }
  }

  const fs::path root = fs::absolute(options.dir).lexically_normal();
  // These are often the same directory, which is harmless because MakeDirectory accepts one that
  // exists.
  for (const fs::path& dir : {root, data.host, usersCnf.host, capture.host}) {
    if (result.error = MakeDirectory(dir); !result.error.empty()) return result;
  }

  NodeConfig config;
  // Must come before the setters, which would otherwise be overwritten. Bytes that no setter
  // touches keep this value.
  config.bytes.fill(static_cast<std::uint8_t>(options.opaqueFill));
  config.SetDataDir(ShortString(data.stored));
  config.SetCaptureDir(ShortString(capture.stored));
  // The casts to one byte do not check the range. main admits 0 to 255 for these numbers, and
  // another caller has to keep to that.
  config.SetComIrq(static_cast<std::uint8_t>(options.comIrq));
  config.SetComVector(ShortString(options.comVector));
  config.SetComBase(ShortString(options.comBase));
  config.SetComPort(static_cast<std::uint8_t>(options.comPort));
  config.SetBarForeground(static_cast<std::uint8_t>(options.barForeground));
  config.SetBarBackground(static_cast<std::uint8_t>(options.barBackground));
  config.SetBarAlertForeground(static_cast<std::uint8_t>(options.barAlertForeground));
  config.SetLocalColourOff(options.localColourOff);
  for (std::size_t k = 0; k < options.macros.size(); ++k) {
    // A macro that was not given is written as an empty string, as its place would otherwise hold
    // fill bytes.
    config.SetSysopMacro(k, ShortString(options.macros[k].value_or("")));
  }

  DropFile drop;
  drop.bytes.fill(static_cast<std::uint8_t>(options.opaqueFill));
  drop.SetUserName(ShortString(options.callerName));
  drop.SetUserInfo(ShortString(options.userInfo));
  drop.SetConfAccess(ShortString(options.confAccess));
  drop.SetPageLength(static_cast<std::uint8_t>(options.pageLength));
  drop.SetSecurityLevel(static_cast<std::uint8_t>(options.security));
  drop.SetUploadCount(options.uploadCount);
  drop.SetDownloadCount(options.downloadCount);
  // The same two amounts go into the caller's user record through WriteUserFiles, so the drop file
  // and the user files agree.
  drop.SetUploadAmount(options.uploadBytes);
  drop.SetDownloadAmount(options.downloadBytes);
  drop.SetSecondsLeft(options.seconds);
  drop.SetChatted(options.chatted);
  drop.SetCarrierLost(options.carrierLost);
  drop.SetFlagS(options.flagS);
  drop.SetFlagC(options.flagC);
  drop.SetStatusBarOn(options.statusBar);
  drop.SetCaptureOn(options.capture);
  drop.SetFlagF(options.flagF);
  drop.SetPageRequest(options.pageRequest);
  drop.SetGraphics(ShortString(options.graphics));
  drop.SetLocalMode(options.local);
  // This directory is kept in the drop file, whereas the data and capture directories are kept in
  // the node configuration.
  drop.SetUsersCnfDir(ShortString(usersCnf.stored));
  drop.SetBaudRate(options.baud);

  const std::string nodeText = std::to_string(options.node);
  // The configuration goes to the root and the drop file to the data directory that the
  // configuration names. For node 3 they are CONFIG.3 and KVDOOR.3.
  if (result.error = WriteBytes(root / ("CONFIG." + nodeText), config.bytes); !result.error.empty()) return result;
  if (result.error = WriteBytes(data.host / ("KVDOOR." + nodeText), drop.bytes); !result.error.empty()) return result;
  result.error = WriteUserFiles(options, data.host / "USERS.DAT", usersCnf.host / "USERS.CNF");
  if (!result.error.empty()) return result;

  if (options.dosDrive) {
    result.system = std::string(1, options.dosDrive) + ":\\";
    result.driveVariable = std::string("DOOR_DRIVE_") + options.dosDrive;
    result.driveValue = root.string();
  } else {
    result.system = root.string();
  }
  return result;
}

// Creates missing parents too. The error_code form reports failure as a value instead of throwing,
// and a directory that already exists is no error.
std::string MakeDirectory(const fs::path& dir) {
  std::error_code error;
  fs::create_directories(dir, error);
  return error ? "cannot create " + dir.string() + ": " + error.message() : "";
}
