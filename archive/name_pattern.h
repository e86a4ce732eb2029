// The fixed 8.3 form to which a mask and a name are both brought before they are compared.
#pragma once

#include <array>
#include <string_view>

namespace archive {

// Bytes 0-7 the base field, byte 8 ".", bytes 9-11 the extension field; unfilled places hold
// 00h, or "*" where a wildcard filled them.
using NamePattern = std::array<char, 12>;

// The pattern of `text`: a base longer than 8 or an extension longer than 3 is cut, a text
// starting with "." has a base of stars, and "*" fills the rest of its field.
NamePattern NamePatternOf(std::string_view text);

// True when every place of `mask` is a star ("*.*"), which fits every name.
bool TakesEveryName(const NamePattern& mask);

// True when `name` fits the mask whose pattern is `mask`.
bool PatternMatches(const NamePattern& mask, std::string_view name);

}  // namespace archive
