#pragma once
// Field encodings of the host BBS's fixed records, read and written in place
// in a byte image: integers little-endian as the PC stores them, doubles as
// IEEE binary64, strings as a length byte followed by their room.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "platform/short_string.h"

namespace record_bytes {

inline std::uint8_t ReadByte(std::span<const std::uint8_t> image, std::size_t offset) { return image[offset]; }

inline void WriteByte(std::span<std::uint8_t> image, std::size_t offset, std::uint8_t value) { image[offset] = value; }

inline std::uint32_t ReadUint32(std::span<const std::uint8_t> image, std::size_t offset) {
  return static_cast<std::uint32_t>(image[offset]) | static_cast<std::uint32_t>(image[offset + 1]) << 8 |
         static_cast<std::uint32_t>(image[offset + 2]) << 16 | static_cast<std::uint32_t>(image[offset + 3]) << 24;
}

inline void WriteUint32(std::span<std::uint8_t> image, std::size_t offset, std::uint32_t value) {
  for (std::size_t i = 0; i < 4; ++i) image[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

inline std::int32_t ReadInt32(std::span<const std::uint8_t> image, std::size_t offset) {
  return static_cast<std::int32_t>(ReadUint32(image, offset));
}

inline void WriteInt32(std::span<std::uint8_t> image, std::size_t offset, std::int32_t value) {
  WriteUint32(image, offset, static_cast<std::uint32_t>(value));
}

inline double ReadDouble(std::span<const std::uint8_t> image, std::size_t offset) {
  std::uint64_t bits = 0;
  for (std::size_t i = 0; i < 8; ++i) bits |= static_cast<std::uint64_t>(image[offset + i]) << (8 * i);
  return std::bit_cast<double>(bits);
}

inline void WriteDouble(std::span<std::uint8_t> image, std::size_t offset, double value) {
  const auto bits = std::bit_cast<std::uint64_t>(value);
  for (std::size_t i = 0; i < 8; ++i) image[offset + i] = static_cast<std::uint8_t>(bits >> (8 * i));
}

// A length byte larger than the room (a corrupt or foreign record) is taken
// as the room, so a read never runs into the next field.
inline ShortString ReadString(std::span<const std::uint8_t> image, std::size_t offset, std::size_t room) {
  std::size_t length = image[offset];
  if (length > room) length = room;
  return ShortString(std::string_view(reinterpret_cast<const char*>(image.data() + offset + 1), length));
}

// The same into an existing text, for loops that read many records.
inline void ReadStringInto(std::span<const std::uint8_t> image, std::size_t offset, std::size_t room,
                           ShortString& text) {
  std::size_t length = image[offset];
  if (length > room) length = room;
  text.Clear();
  text.Append(std::string_view(reinterpret_cast<const char*>(image.data() + offset + 1), length));
}

// Only the length byte and the text are stored; the room after the text
// keeps whatever the host BBS left there.
inline void WriteString(std::span<std::uint8_t> image, std::size_t offset, std::size_t room, const ShortString& text) {
  std::size_t length = text.Length();
  if (length > room) length = room;
  image[offset] = static_cast<std::uint8_t>(length);
  if (length > 0) std::memcpy(image.data() + offset + 1, text.Data(), length);
}

}  // namespace record_bytes
