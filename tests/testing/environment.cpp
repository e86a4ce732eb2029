#include "testing/environment.h"

#include <cstdlib>
#include <ctime>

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

}  // namespace testing_support
