#pragma once
// The system's text: a length byte and up to 255 bytes of code page 437.
// A concatenation that would be longer keeps its first 255 characters; the
// system relies on that cut (a 255-character line loses its "\r\n"), so all
// of its texts are ShortStrings.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

class ShortString {
 public:
  static constexpr std::size_t kMaxLength = 255;

  constexpr ShortString() = default;
  ShortString(const char* text) { Assign(std::string_view(text)); }  // NOLINT: texts convert freely
  ShortString(std::string_view text) { Assign(text); }               // NOLINT
  ShortString(char c) { Assign(std::string_view(&c, 1)); }           // NOLINT

  std::size_t Length() const { return length_; }
  bool Empty() const { return length_ == 0; }

  // 0-based access to the characters 0 .. Length()-1.
  std::uint8_t operator[](std::size_t i) const { return data_[i]; }
  std::uint8_t& operator[](std::size_t i) { return data_[i]; }
  std::uint8_t Last() const { return length_ ? data_[length_ - 1] : 0; }

  const char* Data() const { return reinterpret_cast<const char*>(data_.data()); }
  std::string_view View() const { return std::string_view(Data(), length_); }
  std::string Str() const { return std::string(View()); }

  // Sets the length; growing fills with blanks so no stale bytes appear.
  void SetLength(std::size_t n) {
    n = std::min(n, kMaxLength);
    for (std::size_t i = length_; i < n; ++i) data_[i] = ' ';
    length_ = static_cast<std::uint8_t>(n);
  }
  void Clear() { length_ = 0; }

  ShortString& Append(std::string_view text) {
    std::size_t room = kMaxLength - length_;
    std::size_t n = std::min(room, text.size());
    std::memcpy(data_.data() + length_, text.data(), n);
    length_ = static_cast<std::uint8_t>(length_ + n);
    return *this;
  }
  ShortString& Append(char c) { return Append(std::string_view(&c, 1)); }
  ShortString& operator+=(const ShortString& s) { return Append(s.View()); }
  ShortString& operator+=(std::string_view s) { return Append(s); }
  ShortString& operator+=(const char* s) { return Append(std::string_view(s)); }
  ShortString& operator+=(char c) { return Append(c); }

  // Characters from 0-based position pos, at most count of them.
  ShortString Sub(std::size_t pos, std::size_t count = kMaxLength) const {
    if (pos >= length_) return ShortString();
    return ShortString(View().substr(pos, count));
  }
  // 0-based position of the first occurrence, or npos.
  std::size_t Find(std::string_view needle, std::size_t from = 0) const { return View().find(needle, from); }
  static constexpr std::size_t npos = std::string_view::npos;

  friend bool operator==(const ShortString& a, const ShortString& b) { return a.View() == b.View(); }
  friend bool operator==(const ShortString& a, std::string_view b) { return a.View() == b; }
  friend bool operator==(const ShortString& a, const char* b) { return a.View() == std::string_view(b); }

 private:
  void Assign(std::string_view text) {
    length_ = static_cast<std::uint8_t>(std::min(text.size(), kMaxLength));
    std::memcpy(data_.data(), text.data(), length_);
  }

  std::uint8_t length_ = 0;
  std::array<std::uint8_t, kMaxLength> data_{};
};

inline ShortString operator+(ShortString a, const ShortString& b) { return a += b; }
inline ShortString operator+(ShortString a, std::string_view b) { return a += b; }
inline ShortString operator+(ShortString a, const char* b) { return a += b; }
inline ShortString operator+(ShortString a, char b) { return a += b; }
inline ShortString operator+(const char* a, const ShortString& b) { return ShortString(a) += b; }
