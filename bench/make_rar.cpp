// Writes a RAR of stored members for bench/run.sh with the tests' RAR builder: COUNT small text
// members named and dated as the ZIP rows' are (F0000001.TXT on, a week apart for every 100),
// RAR 1.5 to 4 as WinRAR 2.9 lays them out or RAR 5 as WinRAR does (time records, sizes written
// wider than small values need), and with --diz FILE that file added at the end as FILE_ID.DIZ.
//   make_rar 4|5 COUNT OUTPUT [--diz FILE]
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "testing/rar_builder.h"

namespace {

using namespace testing_support;

constexpr std::int64_t kFirstDate = 946728000;  // 2000-01-01 12:00 UTC
constexpr std::int64_t kWeek = 604800;
constexpr std::int64_t kDizDate = 981173106;  // 2001-02-03 04:05:06 UTC

// The DOS date word of a Unix time, in UTC.
unsigned DosDateOf(std::int64_t unix_time) {
  const std::int64_t days = unix_time / 86400 + 719468;
  const std::int64_t era = days / 146097;
  const std::int64_t day_of_era = days - era * 146097;
  const std::int64_t year_of_era =
      (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const std::int64_t day_of_year =
      day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const std::int64_t shifted_month = (5 * day_of_year + 2) / 153;
  const int day = static_cast<int>(day_of_year - (153 * shifted_month + 2) / 5 + 1);
  const int month = static_cast<int>(shifted_month < 10 ? shifted_month + 3 : shifted_month - 9);
  const int year = static_cast<int>(year_of_era + era * 400 + (month <= 2 ? 1 : 0));
  return DosDate(year, month, day);
}

std::string MemberText(int number, int count) {
  char text[96];
  std::snprintf(text, sizeof text, "Member %d of %d, a small text file of the benchmark.\r\n",
                number, count);
  return text;
}

std::string MemberName(int number) {
  char name[16];
  std::snprintf(name, sizeof name, "F%07d.TXT", number);
  return name;
}

std::string Rar4Of(int count, const std::optional<std::string>& diz) {
  std::string rar = std::string(kRarMarker) + RarMainHeader();
  for (int i = 1; i <= count; ++i) {
    const std::int64_t date = kFirstDate + (i - 1) / 100 * kWeek;
    rar += RarFile({.name = MemberName(i), .data = MemberText(i, count), .date = DosDateOf(date)});
  }
  if (diz) rar += RarFile({.name = "FILE_ID.DIZ", .data = *diz, .date = DosDateOf(kDizDate)});
  return rar + RarEnd();
}

// As WinRAR writes a member of some kilobytes: its sizes in 3 bytes, its compression
// information in 2, a time record with a Windows time.
Rar5Member Rar5MemberOf(std::string name, std::string data, std::int64_t date) {
  return {.name = std::move(name),
          .data = std::move(data),
          .time = static_cast<std::uint32_t>(date),
          .size_width = 3,
          .compression_width = 2};
}

std::string Rar5Of(int count, const std::optional<std::string>& diz) {
  std::string rar = std::string(kRar5Marker) + Rar5Main();
  for (int i = 1; i <= count; ++i) {
    const std::int64_t date = kFirstDate + (i - 1) / 100 * kWeek;
    rar += Rar5File(Rar5MemberOf(MemberName(i), MemberText(i, count), date));
  }
  if (diz) rar += Rar5File(Rar5MemberOf("FILE_ID.DIZ", *diz, kDizDate));
  return rar + Rar5End();
}

int Usage() {
  std::fprintf(stderr, "usage: make_rar 4|5 COUNT OUTPUT [--diz FILE]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 && argc != 6) return Usage();
  const std::string_view generation = argv[1];
  const int count = std::stoi(argv[2]);
  std::optional<std::string> diz;
  if (argc == 6) {
    if (std::string_view(argv[4]) != "--diz") return Usage();
    std::ifstream in(argv[5], std::ios::binary);
    if (!in) return Usage();
    diz = std::string(std::istreambuf_iterator<char>(in), {});
  }
  if (generation != "4" && generation != "5") return Usage();
  const std::string rar = generation == "4" ? Rar4Of(count, diz) : Rar5Of(count, diz);
  std::ofstream out(argv[3], std::ios::binary | std::ios::trunc);
  out << rar;
  return out.flush() ? 0 : 1;
}
