// Code page 437, the DOS character set of every text the program handles, and its UTF-8 form
// both ways: for the console, and for descriptions written in UTF-8.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace support {

// The UTF-8 form of code-page-437 text, as the console shows it (bytes below 80h unchanged).
std::string Utf8FromCp437(std::string_view text);

// The code-page-437 bytes of UTF-8 `text` (characters below 80h unchanged); nothing when it is
// no valid UTF-8 (an overlong form or a surrogate included) or holds a character that bytes
// 80h-FFh of code page 437 do not show.
std::optional<std::string> Cp437FromUtf8(std::string_view text);

}  // namespace support
