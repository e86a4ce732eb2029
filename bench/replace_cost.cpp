// Times what a run pays for its private directory and for replacing the description file, with
// the program's own services, against writing the file in place: medians of many rounds.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/children.h"
#include "support/files.h"
#include "support/names.h"
#include "support/replace.h"

namespace {

using Clock = std::chrono::steady_clock;

// Runs the action `rounds` times, timing each call on its own, and returns the middle time in
// microseconds, so a few slow rounds barely move the result. `rounds` must be at least 1: with no
// times the index at the end would fall outside the vector.
template <typename Action>
double MedianMicroseconds(int rounds, Action action) {
  std::vector<double> times;
  for (int i = 0; i < rounds; ++i) {
    const auto start = Clock::now();
    action();
    times.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  // With an even count this is the upper of the two middle values: for 1000 rounds, index 500, the
  // 501st smallest.
  return times[times.size() / 2];
}

// Uses file number 1, as the append row and the surveyed file below do, so no two of them may
// overlap.
void InPlace(const std::string& name, const std::string& bytes) {
  support::OpenFile(1, name, support::FileMode::kOutput);
  support::WriteText(1, bytes);
  support::CloseFile(1);
}

}  // namespace

// Works on HELD.ZIP, COST.TXT and LISTING.TXT in the current directory, overwriting files of those
// names; the times are those of the file system it is run on.
int main(int argc, char** argv) {
  // atoi gives 0 for a word that is no number, which max raises to the one round the median needs.
  const int rounds = std::max(1, argc > 1 ? std::atoi(argv[1]) : 1000);
  const std::string entry(600, 'e');
  // Grows by whole 80-byte lines until it reaches 1 MiB: 13108 lines, 1048640 bytes.
  std::string listing;
  while (listing.size() < 1024 * 1024) listing += std::string(78, 'l') + "\r\n";
  const std::string line(80, 'a');
  std::printf("| what | median µs |\n|---|---:|\n");
  std::printf("| private directory made and removed, empty | %.1f |\n",
              MedianMicroseconds(rounds, [] {
                support::PrivateDirectory directory = support::MakePrivateDirectory();
                support::RemovePrivateDirectory(directory);
              }));
  std::printf("| private directory with one extracted file, removed | %.1f |\n",
              MedianMicroseconds(rounds, [&] {
                support::PrivateDirectory directory = support::MakePrivateDirectory();
                InPlace(directory.inside + "/FILE_ID.DIZ", entry);
                support::RemovePrivateDirectory(directory);
              }));
  std::printf("| an archiver found on PATH, every directory from the root checked | %.1f |\n",
              MedianMicroseconds(rounds, [] { support::FindProgram("sh"); }));
  InPlace("HELD.ZIP", entry);
  std::printf("| the archive held open for the archivers before the survey, and let go | %.1f |\n",
              MedianMicroseconds(rounds, [] {
                support::HandedFile held = support::HoldFileToHand("HELD.ZIP");
                support::ReleaseHandedFile(held);
              }));
  {
    // Held and opened once, outside the timed action, so that the row counts the checks alone.
    support::HandedFile held = support::HoldFileToHand("HELD.ZIP");
    const support::OpenedFile surveyed(1, "HELD.ZIP", support::FileMode::kBinary);
    std::printf(
        "| at the hand-over: the survey's file told, the name checked to lead to it, /proc "
        "asked | %.1f |\n",
        MedianMicroseconds(rounds, [&] {
          // A check that fails would cut the condition short and make the row too cheap, so the
          // run is aborted rather than timed.
          if (support::FileIdentityOf(surveyed.number()) != held.identity ||
              !support::StillNamed(held, "HELD.ZIP") || !support::ReachedThroughProc(held)) {
            std::abort();
          }
        }));
    support::ReleaseHandedFile(held);
  }
  std::printf("| 600-byte entry written in place (open with truncation) | %.1f |\n",
              MedianMicroseconds(rounds, [&] { InPlace("COST.TXT", entry); }));
  std::printf("| 600-byte entry replaced (new file, fsync, rename, directory fsync) | %.1f |\n",
              MedianMicroseconds(rounds, [&] {
                support::ReplaceFile("COST.TXT", entry, support::Replacement::kWhole);
              }));
  InPlace("LISTING.TXT", listing);
  std::printf("| one line appended in place to a 1 MiB listing | %.1f |\n",
              MedianMicroseconds(std::max(1, rounds / 10), [&] {
                // Each round leaves the listing one line longer; a tenth of the rounds keeps that
                // growth small beside 1 MiB.
                support::OpenFile(1, "LISTING.TXT", support::FileMode::kAppend);
                support::WriteText(1, line);
                support::CloseFile(1);
              }));
  // Written afresh, so that replacing starts from the same size as appending in place did.
  InPlace("LISTING.TXT", listing);
  std::printf("| one line appended to a 1 MiB listing by replacing it | %.1f |\n",
              MedianMicroseconds(std::max(1, rounds / 10), [&] {
                support::ReplaceFile("LISTING.TXT", line, support::Replacement::kAppend);
              }));
  support::DeleteFiles("COST.TXT");
  support::DeleteFiles("LISTING.TXT");
  return 0;
}
