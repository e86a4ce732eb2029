// Code page 437 shown as UTF-8, and UTF-8 taken back into it.
#include "support/cp437.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>

namespace support {

namespace {

// The characters of bytes 80h to FFh.
// clang-format off
constexpr std::uint16_t kCodePage437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};
// clang-format on

void AppendUtf8(std::string& out, std::uint16_t code) {
  // Every value passed in comes from kCodePage437High, whose lowest is 00A0h, so there is no
  // one-byte form here. 00C7h becomes C3 87, and 2591h becomes E2 96 91.
  if (code < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code >> 6)));
  } else {
    out.push_back(static_cast<char>(0xE0 | (code >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
  }
  out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
}

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

struct Utf8Character {
  std::uint16_t code = 0;
  std::size_t length = 0;  // 0: no valid character of up to three bytes there
};

// The character whose UTF-8 form starts at text[at]. Code page 437 shows nothing past FFFFh, so
// a four-byte form counts as none.
Utf8Character CharacterAt(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  if (lead < 0x80) return {lead, 1};
  // C0h and C1h could only start overlong two-byte forms, so they get length 0, as do stray
  // continuation bytes and leads from F0h up.
  const std::size_t length = lead >= 0xC2 && lead <= 0xDF ? 2 : (lead & 0xF0) == 0xE0 ? 3 : 0;
  // `at` must be below text.size(), or the subtraction would wrap. A character cut off by the end
  // of the text counts as none.
  if (length == 0 || text.size() - at < length) return {};
  // The lead byte keeps five payload bits in a two-byte form and four in a three-byte one; each
  // later byte adds six.
  std::uint32_t code = lead & (length == 2 ? 0x1F : 0x0F);
  for (std::size_t i = 1; i < length; ++i) {
    const auto byte = static_cast<unsigned char>(text[at + i]);
    if (!IsContinuation(byte)) return {};
    code = code << 6 | (byte & 0x3F);
  }
  // Overlong three-byte forms and the surrogates are no characters.
  if (length == 3 && (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF))) return {};
  // The cast loses nothing: three bytes carry at most 4 + 6 + 6 = 16 bits.
  return {static_cast<std::uint16_t>(code), length};
}

}  // namespace

std::optional<std::string> Cp437FromUtf8(std::string_view text) {
  std::string cp437;
  // Each character takes at least one byte and gives exactly one, so the result never outgrows
  // this.
  cp437.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const Utf8Character character = CharacterAt(text, at);
    // Besides refusing the text, this keeps the loop from standing still on a length of 0.
    if (character.length == 0) return std::nullopt;
    at += character.length;
    if (character.code < 0x80) {
      cp437.push_back(static_cast<char>(character.code));
      continue;
    }
    const auto* found =
        std::find(std::begin(kCodePage437High), std::end(kCodePage437High), character.code);
    // One character without a byte refuses the whole text; nothing is substituted or dropped.
    if (found == std::end(kCodePage437High)) return std::nullopt;
    // The index in the table gives the byte: 00E9h stands at index 2, so it becomes 82h.
    cp437.push_back(static_cast<char>(0x80 + (found - std::begin(kCodePage437High))));
  }
  return cp437;
}

std::string Utf8FromCp437(std::string_view text) {
  std::string utf8;
  // Only a lower bound, since a byte from 80h up grows to two or three.
  utf8.reserve(text.size());
  for (const char byte : text) {
    // Where char is signed, bytes from 80h up are negative and would pass the test below as ASCII
    // without this cast.
    const auto code = static_cast<unsigned char>(byte);
    if (code < 0x80) {
      utf8.push_back(byte);
    } else {
      AppendUtf8(utf8, kCodePage437High[code - 0x80]);
    }
  }
  return utf8;
}

}  // namespace support
