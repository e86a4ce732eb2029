// Real archives made at test time by the tools that create them (zip, arj).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace testing_support {

struct Member {
  std::string name;  // may hold a directory part ("DOCS/README.TXT")
  std::string content;
  std::string date = "1994-03-15";  // YYYY-MM-DD, stored as a DOS date
};

// True when `program` is on PATH.
bool ToolInstalled(const std::string& program);
// Where `program` is on PATH, or empty.
std::string ProgramPath(const std::string& program);

// Makes `archive` in `directory` with `zip -X` (or `arj a`) from `members`. False when the tool
// is not installed or failed.
bool MakeZip(const std::filesystem::path& directory, const std::string& archive,
             const std::vector<Member>& members);
bool MakeArj(const std::filesystem::path& directory, const std::string& archive,
             const std::vector<Member>& members);
// The same with `7zz a`, `arc a`, or `tar` compressing as its option letter `compression` says
// ('z' gzip, 'j' bzip2, 'J' xz, '\0' none, or 'Z' compress, made by `bsdtar`).
bool MakeSevenZip(const std::filesystem::path& directory, const std::string& archive,
                  const std::vector<Member>& members);
bool MakeArc(const std::filesystem::path& directory, const std::string& archive,
             const std::vector<Member>& members);
bool MakeTar(const std::filesystem::path& directory, const std::string& archive,
             const std::vector<Member>& members, char compression);
// Makes `archive` as `zip -X - MEMBERS | cat > archive` does: written into a pipe, each member's
// sizes follow its data. False when zip is not installed or failed.
bool MakeStreamedZip(const std::filesystem::path& directory, const std::string& archive,
                     const std::vector<Member>& members);

}  // namespace testing_support
