// A record of Synchronet's user.tab: fields separated by TABs, the rest of
// the 999 bytes TABs, then LF. Fields are found by their place; later
// versions only ever add fields at the end.

#include <array>
#include <charconv>
#include <cstring>
#include <string_view>

#include "lister/user_sources/sbbs_user_base.h"

namespace {

namespace field {
constexpr std::size_t Number = 0;
constexpr std::size_t Alias = 1;
constexpr std::size_t Misc = 16;
constexpr std::size_t UploadBytes = 42;
constexpr std::size_t DownloadBytes = 44;
constexpr std::size_t LastRead = DownloadBytes;
}  // namespace field

constexpr char kSeparator = '\t';
constexpr std::uint8_t kLineEnd = '\n';

}  // namespace

bool ReadUserTabRecord(std::span<const std::uint8_t> record, std::uint32_t number, UserEntry& entry) {
  if (record.size() != kUserTabRecordSize || record.back() != kLineEnd) return false;
  const char* const line = reinterpret_cast<const char*>(record.data());
  const char* const end = line + record.size() - 1;

  // A field missing at the end of a short line reads as empty.
  std::array<std::string_view, field::LastRead + 1> fields{};
  const char* at = line;
  for (std::size_t i = 0; i <= field::LastRead && at <= end; ++i) {
    const void* tab = std::memchr(at, kSeparator, static_cast<std::size_t>(end - at));
    const char* const fieldEnd = tab != nullptr ? static_cast<const char*>(tab) : end;
    fields[i] = std::string_view(at, static_cast<std::size_t>(fieldEnd - at));
    at = fieldEnd + 1;
  }

  // A record whose number is not its place is not a user's: a slot being
  // written, or a damaged file.
  const std::string_view own = fields[field::Number];
  std::uint32_t stated = 0;
  const auto [parsed, error] = std::from_chars(own.data(), own.data() + own.size(), stated);
  if (error != std::errc() || parsed != own.data() + own.size() || stated != number) return false;

  const std::string_view alias = fields[field::Alias];
  if (alias.empty()) return false;
  if ((SbbsHexFlags(fields[field::Misc]) & (sbbs_misc::Deleted | sbbs_misc::Inactive)) != 0) return false;

  entry.name = ShortString(alias);
  entry.uploadAmount = SbbsByteCount(fields[field::UploadBytes]);
  entry.downloadAmount = SbbsByteCount(fields[field::DownloadBytes]);
  return true;
}
