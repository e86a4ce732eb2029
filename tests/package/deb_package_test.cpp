// The Debian package made from this build folder with its own CPack configuration: the files and
// fields a sysop's apt relies on, and the packed program writing the sample upload's entry.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "archive/type_table.h"
#include "testing/archives.h"
#include "testing/expect.h"
#include "testing/files.h"
#include "testing/process.h"
#include "testing/skip.h"

namespace {

namespace fs = std::filesystem;
using testing_support::IsDemoEntry;
using testing_support::ProcessResult;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::TodayShort;

// `program`, looked up on PATH, run with `arguments` outside the build folder.
ProcessResult RunTool(const std::string& program, std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), program);
  testing_support::ProcessOptions options;
  options.directory = fs::temp_directory_path();
  options.timeout_seconds = 300;
  return testing_support::RunProgram("/usr/bin/env", arguments, options);
}

struct PackedFile {
  std::string mode;   // as ls shows it, "-rwxr-xr-x"
  std::string owner;  // "root/root"
};

// The package's files by path ("./usr/bin/updesc"), from `dpkg-deb --contents`.
std::map<std::string, PackedFile> Contents(const fs::path& deb) {
  std::map<std::string, PackedFile> files;
  std::istringstream listing(RunTool("dpkg-deb", {"--contents", deb.string()}).out);
  std::string line;
  while (std::getline(listing, line)) {
    std::istringstream fields(line);
    PackedFile file;
    std::string size, date, time, path;
    if (fields >> file.mode >> file.owner >> size >> date >> time >> path) files[path] = file;
  }
  return files;
}

// One control field of the package, without its line end.
std::string Field(const fs::path& deb, const std::string& name) {
  std::string value = RunTool("dpkg-deb", {"--field", deb.string(), name}).out;
  while (!value.empty() && value.back() == '\n') value.pop_back();
  return value;
}

// Checks that the package holds the program, its manual and its documents, owned by root.
void ExpectFiles(const fs::path& deb) {
  const std::map<std::string, PackedFile> files = Contents(deb);
  struct Packed {
    std::string path;
    std::string mode;
  };
  for (const Packed& want : std::vector<Packed>{
           {"./usr/bin/updesc", "-rwxr-xr-x"},
           {"./usr/share/man/man1/updesc.1.gz", "-rw-r--r--"},
           {"./usr/share/doc/updesc/README.md", "-rw-r--r--"},
           {"./usr/share/doc/updesc/PERFORMANCE.md", "-rw-r--r--"},
           {"./usr/share/doc/updesc/RELIABILITY.md", "-rw-r--r--"},
           {"./usr/share/doc/updesc/doc/DEVELOPING.md", "-rw-r--r--"},
           {"./usr/share/doc/updesc/examples/DEMO.ZIP", "-rw-r--r--"},
           {"./usr/share/doc/updesc/copyright", "-rw-r--r--"},
           {"./usr/share/doc/updesc/changelog.gz", "-rw-r--r--"},
           {"./usr/share/doc/updesc/examples/upload-hook.sh", "-rwxr-xr-x"},
       }) {
    SCOPED_TRACE(want.path);
    auto found = files.find(want.path);
    ASSERT_NE(found, files.end());
    EXPECT_EQ(found->second.mode, want.mode);
  }
  for (const auto& [path, file] : files) EXPECT_EQ(file.owner, "root/root") << path;
}

// Checks the control fields that apt and a sysop read.
void ExpectFields(const fs::path& deb) {
  struct ControlField {
    std::string name;
    std::string value;
  };
  for (const ControlField& want : std::vector<ControlField>{
           {"Package", "updesc"},
           {"Version", UPDESC_VERSION},
           {"Section", "utils"},
           {"Priority", "optional"},
           {"Recommends", "unzip, arj, lhasa, nomarch, unar"},
           {"Suggests", "7zip, libarchive-tools, arc"},
       }) {
    SCOPED_TRACE(want.name);
    EXPECT_EQ(Field(deb, want.name), want.value);
  }
  // libarchive's objects are linked in: shared, it would load libxml2 and ICU at every start.
  EXPECT_NE(Field(deb, "Depends").find("libc6 (>= "), std::string::npos) << Field(deb, "Depends");
  EXPECT_EQ(Field(deb, "Depends").find("libarchive"), std::string::npos) << Field(deb, "Depends");
  EXPECT_NE(Field(deb, "Maintainer").find('@'), std::string::npos) << Field(deb, "Maintainer");
  // A synopsis line, then the long description on indented lines, which names every type.
  const std::string description = Field(deb, "Description");
  EXPECT_NE(description.find("\n "), std::string::npos);
  for (const archive::ArchiveTypeRow& row : archive::kArchiveTypes) {
    EXPECT_NE(description.find(row.type), std::string::npos) << row.type;
  }
}

// The package names of a Depends field ("libc6 (>= 2.36), zlib1g (>= 1:1.1.4)").
std::set<std::string> NamesIn(const std::string& depends) {
  std::set<std::string> names;
  std::istringstream items(depends);
  std::string item;
  while (std::getline(items, item, ',')) {
    std::istringstream words(item);
    std::string name;
    if (words >> name) names.insert(name);
  }
  return names;
}

// The shared libraries `program` names as needed, each with the Debian packages that hold a file
// of that name ("libz.so.1": zlib1g).
std::map<std::string, std::set<std::string>> NeededLibraries(const fs::path& program) {
  std::map<std::string, std::set<std::string>> libraries;
  std::istringstream headers(RunTool("objdump", {"-p", program.string()}).out);
  std::string word, library;
  while (headers >> word) {
    if (word != "NEEDED" || !(headers >> library)) continue;
    // "zlib1g:amd64: /lib/x86_64-linux-gnu/libz.so.1"
    std::istringstream owners(RunTool("dpkg", {"-S", "*/" + library}).out);
    std::string line;
    while (std::getline(owners, line)) libraries[library].insert(line.substr(0, line.find(':')));
  }
  return libraries;
}

// Checks that Depends names a package of every shared library the packed program needs, as
// dpkg-shlibdeps computes it, and that the decompressors are among them: a library linked in is
// a copy Debian refuses, and one missing from Depends leaves a program that cannot start.
void ExpectDependsOnWhatTheProgramLinks(const fs::path& deb, const fs::path& program) {
  const std::set<std::string> depends = NamesIn(Field(deb, "Depends"));
  const auto libraries = NeededLibraries(program);
  for (const char* library : {"libc.so.6", "libz.so.1", "libbz2.so.1.0", "liblzma.so.5"}) {
    EXPECT_EQ(libraries.count(library), 1u) << library << " is not linked as a shared library";
  }
  for (const auto& [library, packages] : libraries) {
    SCOPED_TRACE(library);
    EXPECT_TRUE(std::any_of(packages.begin(), packages.end(),
                            [&](const std::string& package) { return depends.count(package); }))
        << Field(deb, "Depends");
  }
}

// The files that the Markdown links of `text` lead to ("](PERFORMANCE.md#figures)" gives
// PERFORMANCE.md), without the links within the page and those to other sites.
std::vector<std::string> LinkedFiles(const std::string& text) {
  std::vector<std::string> targets;
  for (std::size_t at = text.find("]("); at != std::string::npos; at = text.find("](", at + 2)) {
    const std::size_t end = text.find(')', at + 2);
    if (end == std::string::npos) break;
    std::string target = text.substr(at + 2, end - at - 2);
    target = target.substr(0, target.find('#'));
    if (!target.empty() && target.find("://") == std::string::npos) targets.push_back(target);
  }
  return targets;
}

// Checks the files unpacked under `root` against the sources they are made from, and that every
// link of the documents leads to a file installed beside them.
void ExpectDocuments(const fs::path& root) {
  const fs::path source(UPDESC_SOURCE_DIR);
  const fs::path doc = root / "usr/share/doc/updesc";
  EXPECT_EQ(ReadFile(doc / "copyright"), ReadFile(source / "doc/copyright"));
  for (const char* shipped : {"README.md", "PERFORMANCE.md", "RELIABILITY.md",
                              "doc/DEVELOPING.md", "examples/upload-hook.sh", "examples/DEMO.ZIP"}) {
    SCOPED_TRACE(shipped);
    if (fs::is_regular_file(doc / shipped)) {
      EXPECT_EQ(ReadFile(doc / shipped), ReadFile(source / shipped));
    } else {
      ADD_FAILURE() << "not installed";
    }
  }
  std::size_t links = 0;
  for (const char* page : {"README.md", "PERFORMANCE.md", "RELIABILITY.md", "doc/DEVELOPING.md"}) {
    if (!fs::is_regular_file(doc / page)) continue;
    for (const std::string& target : LinkedFiles(ReadFile(doc / page))) {
      SCOPED_TRACE(std::string(page) + " links to " + target);
      ++links;
      EXPECT_TRUE(fs::is_regular_file((doc / page).parent_path() / target));
    }
  }
  EXPECT_GE(links, 3u);
  const fs::path manual = root / "usr/share/man/man1/updesc.1.gz";
  // gzip -9n: no name and no time in the header (bytes 3-7), so a rebuild gives the same bytes.
  for (const fs::path& compressed : {manual, doc / "changelog.gz"}) {
    SCOPED_TRACE(compressed.string());
    const std::string bytes = ReadFile(compressed);
    ASSERT_GE(bytes.size(), 10u);
    EXPECT_EQ(bytes.substr(0, 2), "\x1F\x8B");
    EXPECT_EQ(bytes.substr(3, 5), std::string(5, '\0'));
  }
  const std::string page = RunTool("gzip", {"-dc", manual.string()}).out;
  EXPECT_EQ(page, ReadFile(fs::path(UPDESC_BUILD_DIR) / "doc/updesc.1.in"));
  EXPECT_NE(page.find("\"updesc " UPDESC_VERSION "\""), std::string::npos);
  const std::string changelog = RunTool("gzip", {"-dc", (doc / "changelog.gz").string()}).out;
  EXPECT_EQ(changelog.rfind("updesc (" UPDESC_VERSION ") ", 0), 0u) << changelog;
}

// Checks that `program` writes the sample upload's entry in the work directory `work`.
void ExpectSampleEntry(const fs::path& program, const fs::path& work) {
  fs::create_directory(work);
  fs::copy_file(fs::path(UPDESC_SOURCE_DIR) / "examples" / "DEMO.ZIP", work / "DEMO.ZIP");
  testing_support::ProcessOptions options;
  options.directory = work;
  const std::string before = TodayShort();
  ProcessResult run =
      testing_support::RunProgram(program.string(), {"DEMO.ZIP", "DESC.TXT", "/D", "/U"}, options);
  const std::string after = TodayShort();
  EXPECT_EQ(run.exit_status, 0) << run.out << run.err;
  ASSERT_TRUE(fs::is_regular_file(work / "DESC.TXT")) << run.out << run.err;
  EXPECT_TRUE(IsDemoEntry(ReadFile(work / "DESC.TXT"), work / "DEMO.ZIP", before, after));
}

// One test, so that one cpack at a time packs this build folder.
TEST(DebPackageTest, PackageInstallsAProgramThatWritesTheSampleEntry) {
  // cpack's DEB generator needs dpkg-shlibdeps (dpkg-dev) and file to compute Depends.
  UPDESC_SKIP_WITHOUT("dpkg-deb", "dpkg-shlibdeps", "file", "gzip", "unzip", "objdump");
  TempDir scratch;
  ProcessResult packed =
      RunTool(UPDESC_CPACK, {"-G", "DEB", "--config", UPDESC_BUILD_DIR "/CPackConfig.cmake", "-B",
                             (scratch / "cpack").string()});
  ASSERT_EQ(packed.exit_status, 0) << packed.out << packed.err;
  std::string architecture = RunTool("dpkg", {"--print-architecture"}).out;
  architecture = architecture.substr(0, architecture.find('\n'));
  const fs::path deb = scratch / "cpack" / ("updesc_" UPDESC_VERSION "_" + architecture + ".deb");
  ASSERT_TRUE(fs::is_regular_file(deb)) << packed.out;

  ExpectFiles(deb);
  ExpectFields(deb);
  const fs::path root = scratch / "root";
  ProcessResult extracted = RunTool("dpkg-deb", {"-x", deb.string(), root.string()});
  ASSERT_EQ(extracted.exit_status, 0) << extracted.err;
  const fs::path program = root / "usr/bin/updesc";
  EXPECT_NE(RunTool("file", {"-b", program.string()}).out.find(", stripped"), std::string::npos);
  ExpectDependsOnWhatTheProgramLinks(deb, program);
  // Debian refuses a package with a copy of a library it ships (zlib, bzip2, ...) built in.
  if (testing_support::ToolInstalled("lintian")) {
    const ProcessResult checked = RunTool("lintian", {"--fail-on", "error", deb.string()});
    EXPECT_EQ(checked.exit_status, 0) << checked.out << checked.err;
    EXPECT_EQ(checked.out.find("E: "), std::string::npos) << checked.out;
  } else {
    std::cout << "lintian not installed: the package is not checked by it\n";
  }
  ExpectDocuments(root);
  ExpectSampleEntry(program, scratch / "work");
}

}  // namespace
