// How a name is taken apart once its "\" has been read as the platform reads it
// (support::SeparatedName): its last component. How it is shown is support/terminal_text.h's.
#pragma once

#include <cstddef>
#include <string_view>

namespace support {

// What follows the last "/" (all of `name` without one).
inline std::string_view LastComponent(std::string_view name) {
  const std::size_t slash = name.rfind('/');
  return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

}  // namespace support
