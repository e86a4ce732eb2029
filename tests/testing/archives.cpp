/*
 * Lays members out as dated files in a staging directory, then runs an archiver from inside it, so
 * members are named by their relative paths. Most makers only choose a tool and its switches for
 * Archive; the streamed zip shares the staging but builds its own shell pipeline. A tool that is
 * not on PATH ends the call with false before anything is staged. The staging directory has one
 * fixed name, so two calls on the same directory must not overlap.
 */
#include "testing/archives.h"

#include <cstdlib>
#include <sstream>

#include "testing/files.h"
#include "testing/process.h"

namespace testing_support {

namespace fs = std::filesystem;

namespace {

// Writes the members under a fresh staging directory, dated in UTC.
fs::path Stage(const fs::path& directory, const std::vector<Member>& members) {
  fs::path staging = directory / ".staging";
  fs::remove_all(staging);
  fs::create_directories(staging);
  for (const auto& member : members) {
    fs::path file = staging / member.name;
    // A name such as "DOCS/README.TXT" needs its DOCS directory before the file can be written.
    fs::create_directories(file.parent_path());
    WriteFile(file, member.content);
    // Must follow the write, which would reset the modification time. Noon UTC matches the TZ=UTC
    // given to the archiver, so the stored local day is the member's date.
    RunProgram("/usr/bin/touch", {"-d", member.date + " 12:00:00 UTC", file.string()}, {});
  }
  return staging;
}

bool Archive(const fs::path& directory, const std::string& archive,
             const std::vector<Member>& members, const std::string& tool,
             std::vector<std::string> arguments) {
  if (!ToolInstalled(tool)) return false;
  fs::path staging = Stage(directory, members);
  // Absolute because the tool runs in the staging directory, where a relative path would point
  // elsewhere.
  fs::path target = fs::absolute(directory / archive);
  arguments.push_back(target.string());
  for (const auto& member : members) arguments.push_back(member.name);
  ProcessOptions options;
  options.directory = staging;
  options.environment = {"TZ=UTC"};
  ProcessResult result = RunProgram(
      "/usr/bin/env",
      [&] {
        std::vector<std::string> all{tool};
        all.insert(all.end(), arguments.begin(), arguments.end());
        return all;
      }(),
      options);
  // The target lies beside the staging directory, not in it, so it outlives this removal.
  fs::remove_all(staging);
  return result.exit_status == 0 && fs::exists(target);
}

}  // namespace

std::string ProgramPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    // With an error code, a directory that can't be examined is passed over instead of throwing.
    std::error_code unreadable;
    if (!dir.empty() && fs::exists(fs::path(dir) / program, unreadable)) {
      return (fs::path(dir) / program).string();
    }
  }
  return {};
}

bool ToolInstalled(const std::string& program) { return !ProgramPath(program).empty(); }

bool MakeZip(const fs::path& directory, const std::string& archive,
             const std::vector<Member>& members) {
  return Archive(directory, archive, members, "zip", {"-X", "-q"});
}

bool MakeStreamedZip(const fs::path& directory, const std::string& archive,
                     const std::vector<Member>& members) {
  if (!ToolInstalled("zip")) return false;
  const fs::path staging = Stage(directory, members);
  const fs::path target = fs::absolute(directory / archive);
  // The shell's single quotes keep every name as it is: none of these holds one.
  std::string command = "zip -q -X -";
  // A member A.TXT gives: zip -q -X - 'A.TXT' | cat > 'target'.
  for (const auto& member : members) command += " '" + member.name + "'";
  command += " | cat > '" + target.string() + "'";
  ProcessOptions options;
  options.directory = staging;
  options.environment = {"TZ=UTC"};
  const ProcessResult result = RunProgram("/bin/sh", {"-c", command}, options);
  fs::remove_all(staging);
  return result.exit_status == 0 && fs::exists(target);
}

bool MakeArj(const fs::path& directory, const std::string& archive,
             const std::vector<Member>& members) {
  // -y answers arj's questions; -i hides its progress indicator.
  return Archive(directory, archive, members, "arj", {"a", "-y", "-i"});
}

bool MakeSevenZip(const fs::path& directory, const std::string& archive,
                  const std::vector<Member>& members) {
  return Archive(directory, archive, members, "7zz", {"a", "-bso0", "-bsp0"});
}

bool MakeArc(const fs::path& directory, const std::string& archive,
             const std::vector<Member>& members) {
  return Archive(directory, archive, members, "arc", {"a"});
}

bool MakeTar(const fs::path& directory, const std::string& archive,
             const std::vector<Member>& members, char compression) {
  std::string option = "c";
  if (compression != '\0') option += compression;
  // GNU tar's Z runs compress(1), which few systems have; bsdtar writes compress's .Z itself.
  const std::string tool = compression == 'Z' ? "bsdtar" : "tar";
  // The f comes last because the archive path is the next argument: 'z' gives "czf", '\0' gives
  // "cf".
  return Archive(directory, archive, members, tool, {option + "f"});
}

}  // namespace testing_support
