// Random names through the system table, with a fallback that still differs per run and moment.
#include "support/posix/random_names.h"

#include <sys/random.h>
#include <time.h>

#include <cstdint>
#include <vector>

#include "support/posix/system_calls.h"

namespace support::posix {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

// The nanoseconds, process number and seconds are mixed into one seed, which is stepped once for
// each byte, so a single clock reading fills any length.
void FillFromClock(std::vector<unsigned char>& random) {
  timespec now{};
  System().ClockGetTime(CLOCK_REALTIME, &now);
  std::uint64_t mixed = static_cast<std::uint64_t>(now.tv_nsec) * 0x9E3779B97F4A7C15u ^
                        static_cast<std::uint64_t>(System().GetPid()) << 32 ^
                        static_cast<std::uint64_t>(now.tv_sec);
  for (unsigned char& byte : random) {
    mixed = mixed * 6364136223846793005u + 1442695040888963407u;
    // The top eight bits are taken because the low bits of such a generator repeat after few
    // steps.
    byte = static_cast<unsigned char>(mixed >> 56);
  }
}

}  // namespace

std::string RandomName(std::size_t length) {
  std::vector<unsigned char> random(length);
  // With GRND_NONBLOCK an unready kernel pool gives an error, not a wait; that or a short count
  // has every byte refilled.
  if (System().GetRandom(random.data(), length, GRND_NONBLOCK) != static_cast<ssize_t>(length)) {
    FillFromClock(random);
  }
  std::string name;
  // The terminating NUL is left out of the 62 choices: byte 63 gives index 1, "B".
  for (const unsigned char byte : random) name.push_back(kAlphabet[byte % (sizeof kAlphabet - 1)]);
  return name;
}

}  // namespace support::posix
