#include "testing/environment.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>

namespace testing_support {

ScopedEnvironmentVariable::ScopedEnvironmentVariable(std::string name,
                                                     std::optional<std::string> value)
    : name_(std::move(name)) {
  if (const char* old = std::getenv(name_.c_str())) saved_ = old;
  Set(value);
}

ScopedEnvironmentVariable::~ScopedEnvironmentVariable() { Set(saved_); }

void ScopedEnvironmentVariable::Set(const std::optional<std::string>& value) {
  if (value) {
    setenv(name_.c_str(), value->c_str(), 1);
  } else {
    unsetenv(name_.c_str());
  }
  // The C library reads TZ once and caches it; local dates must follow the new value.
  if (name_ == "TZ") tzset();
}

namespace {

bool WriteSetting(const std::string& path, const std::string& value) {
  const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool written = write(fd, value.data(), value.size()) == static_cast<ssize_t>(value.size());
  return close(fd) == 0 && written;
}

}  // namespace

ScopedKernelSetting::ScopedKernelSetting(std::string path, const std::string& value)
    : path_(std::move(path)) {
  std::ifstream current(path_);
  std::ostringstream text;
  text << current.rdbuf();
  saved_ = text.str();
  set_ = current && !saved_.empty() && WriteSetting(path_, value);
}

ScopedKernelSetting::~ScopedKernelSetting() {
  if (set_) WriteSetting(path_, saved_);
}

}  // namespace testing_support
