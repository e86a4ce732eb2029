// 7Z, TAR and gzip bytes built field by field, for the tests and the fuzz seeds of the libarchive
// reader: the same bytes on every machine, and no archiver needed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

struct ImageMember {
  std::string name = {};  // a directory's without its "/"
  std::string data = {};
  std::int64_t modified = 0;  // seconds since 1970 (UTC)
  bool directory = false;
  // TAR only: ustar's type flag of a link, a FIFO or a device ('1' hard link, '2' symbolic link,
  // '3' character device, '4' block device, '6' FIFO) and the name a link points to.
  char special_type = '\0';
  std::string link_name = {};
};

// A ustar archive of `members`, ended by its two blocks of zeros.
std::string TarImage(const std::vector<ImageMember>& members);

// `bytes` as one gzip member in stored deflate blocks, as `gzip` would hold them uncompressed.
std::string GzipImage(std::string_view bytes);

// A 7Z archive of `members`: their data one stream stored by the Copy method, with the CRC of
// each member, and the header not compressed.
std::string SevenZipImage(const std::vector<ImageMember>& members);

}  // namespace testing_support
