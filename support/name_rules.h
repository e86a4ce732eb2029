// How a name is taken apart and shown, once a name's "\" has been read as the platform reads it
// (support::SeparatedName): its last component, and its control characters made harmless.
#pragma once

#include <string>
#include <string_view>

namespace support {

// What follows the last "/" (all of `name` without one).
inline std::string_view LastComponent(std::string_view name) {
  const std::size_t slash = name.rfind('/');
  return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

// `name` with its control characters shown as "_": a CR LF in an uploaded name would end a
// line of the listing or of a log and start a forged one.
inline std::string ShownName(std::string_view name) {
  std::string shown(name);
  for (char& c : shown) {
    if (static_cast<unsigned char>(c) < 0x20) c = '_';
  }
  return shown;
}

}  // namespace support
