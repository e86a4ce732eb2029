// The one error type of the program: a run-time error number, the place that raised it, and
// for a sysop reading standard error, what was being done and the system's reason.
#pragma once

#include <stdexcept>
#include <string>

namespace support {

// Error numbers as the report shows them.
inline constexpr int kInvalidArgument = 5;
inline constexpr int kOverflow = 6;
inline constexpr int kOutOfMemory = 7;
inline constexpr int kTextTooLong = 15;
// SIGTERM, SIGINT or SIGHUP asked the run to end.
inline constexpr int kInterrupted = 17;
// An exception the program has no number for.
inline constexpr int kInternalError = 51;
inline constexpr int kBadFileNumber = 52;
inline constexpr int kFileNotFound = 53;
inline constexpr int kBadFileMode = 54;
inline constexpr int kFileAlreadyOpen = 55;
inline constexpr int kDeviceFault = 57;
inline constexpr int kDiskFull = 61;
inline constexpr int kInputPastEnd = 62;
inline constexpr int kBadRecordNumber = 63;
inline constexpr int kBadFileName = 64;
inline constexpr int kTooManyFiles = 67;
inline constexpr int kDeviceUnavailable = 68;
inline constexpr int kPermissionDenied = 70;
inline constexpr int kDiskNotReady = 71;
inline constexpr int kDiskMediaError = 72;
inline constexpr int kPathFileAccessError = 75;
inline constexpr int kPathNotFound = 76;

// Places, shown after "at pgm-ctr:": one stable number per text rule or service that raises (a
// service raises it wherever it fails, with the detail saying which failure it was).
enum class Place : int {
  kFormatMasked = 100,
  kOverwrite,
  kFindFrom,
  kLeftPart,
  kRightPart,
  kMidPart,
  kCharCode,
  kCharText,
  kRepeatChar,
  kBlanks,
  kJoin,
  kInt16FromBytes,
  kInt32FromBytes,
  kPadRight,
  kOpenFile = 200,
  kCloseFile,
  kWriteText,
  kReadLine,
  kAtEnd,
  kFileLength,
  kSeekTo,
  kPosition,
  kReadBytes,
  kFindFirstName,
  kDeleteFiles,
  kRunCommand,
  kFreeFileNumber,
  kRun = 300,
  kSignal = 400,
};

class RunTimeError : public std::runtime_error {
 public:
  // `detail` names the file or argument and the system's reason; it may be empty.
  RunTimeError(int number, Place place, std::string detail = {})
      : std::runtime_error(detail), number_(number), place_(place) {}

  int number() const { return number_; }
  int place() const { return static_cast<int>(place_); }
  std::string detail() const { return what(); }

 private:
  int number_;
  Place place_;
};

}  // namespace support
