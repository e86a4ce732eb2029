// The program's two wildcard rules and why both are needed: a member mask is compared with a
// name as DOS compares 8.3 names, and a name on the host's file system is matched whole.
#pragma once

#include <array>
#include <string_view>

namespace support {

// ---- 8.3 patterns: the member mask of an archive -------------------------------------------
// Mask and name are both brought to fixed fields and compared place by place, exactly in case,
// as the DOS reader of an archive selected its members: "X.Y" takes "X.Y.Z", "FILE_ID.DIZ" does
// not take "file_id.diz".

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

// ---- Whole names: the directory search on the host -----------------------------------------
// A Linux name is neither 8.3 nor in the caller's case: cut to 8.3 fields "MY.LONG.NAME.ZIP"
// would be taken for "MY.LONGER.ZIP", so the search matches the whole name, in any case.

// Whether `name` matches `pattern`, "*" standing for any run of bytes and "?" for one, letters
// compared as UpperCase folds them; "*.*" matches every name, one without a dot too.
bool WildcardMatch(std::string_view pattern, std::string_view name);

}  // namespace support
