// One file of a listing: the steps of a single run with its console and standard error held
// back, what became of it, and that result as it crosses from a worker process as bytes.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/errors.h"

namespace driver {

// What a listing does with each file, from its arguments.
struct FileRequest {
  std::vector<std::string> option_words;  // "/D", "/U", "/AV", "/A:text", as given
  bool file_dates = false;                // header dates from each file's last change
  bool verbose = false;                   // a line on each file listed
  std::optional<std::string> list_file;   // absent for standard output
};

enum class FileOutcome : char {
  kDescribed = 'D',   // its entry, with its FILE_ID.DIZ
  kWithoutDiz = 'W',  // its whole entry: the archive holds no FILE_ID.DIZ
  kIncomplete = 'I',  // an entry that lacks what the file holds
  kNoEntry = 'X',
  kSkipped = 'S',   // no file to list: a directory, the listing itself
  kRunEnded = 'E',  // an error that ends the whole listing
  kLost = 'L',      // its worker ended without a result
};

// What became of one file: its entry, and its lines for standard error in order (whole lines,
// "updesc: " first), or the error that ends the listing.
struct FileListing {
  FileOutcome outcome = FileOutcome::kLost;
  std::string entry;
  std::vector<std::string> lines;
  int error_number = 0;
  int error_place = 0;
};

// Lists `file`: the steps of `updesc FILE ENTRY.TXT options` into an absent description file,
// the entry kept in memory. A file with no FILE_ID.DIZ read gets its header and option lines,
// one that is no archive of a type taken (or not of the type its name says) its header line
// alone, and these each a line saying why; the file's own run-time error is its problem line
// and gives no entry. Raises an end signal's kInterrupted; other errors that end the listing
// (too few resources) come back as kRunEnded.
FileListing ListFile(const FileRequest& request, const std::string& file);

// The line a listing writes for a file whose worker ended without a result.
FileListing LostFile(const std::string& file);

// A listing as bytes, and back; bytes that are none give kLost.
std::string Encoded(const FileListing& listing);
FileListing Decoded(std::string_view bytes);

// The error of a kRunEnded listing, to be raised again.
support::RunTimeError ErrorOf(const FileListing& listing);

}  // namespace driver
