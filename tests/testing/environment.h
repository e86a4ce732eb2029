// An environment variable set for a scope, as a test needs one, and put back as it was.
#pragma once

#include <optional>
#include <string>

namespace testing_support {

// Sets `name` to `value`, or unsets it when `value` is absent; on destruction the old value
// comes back, or the variable is unset when it had none. TZ takes effect at once (tzset).
class ScopedEnvironmentVariable {
 public:
  ScopedEnvironmentVariable(std::string name, std::optional<std::string> value);
  ~ScopedEnvironmentVariable();
  ScopedEnvironmentVariable(const ScopedEnvironmentVariable&) = delete;
  ScopedEnvironmentVariable& operator=(const ScopedEnvironmentVariable&) = delete;

  // Changes the value within the scope; the destructor still restores the first old one.
  void Set(const std::optional<std::string>& value);

 private:
  std::string name_;
  std::optional<std::string> saved_;
};

}  // namespace testing_support
