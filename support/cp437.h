// Code page 437, the DOS character set of every text the program handles, and its UTF-8 form
// for the console.
#pragma once

#include <string>
#include <string_view>

namespace support {

// The UTF-8 form of code-page-437 text, as the console shows it (bytes below 80h unchanged).
std::string Utf8FromCp437(std::string_view text);

}  // namespace support
