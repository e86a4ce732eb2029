// An environment variable or a kernel setting set for a scope, as a test needs one, and put back
// as it was.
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

// Writes `value` to the kernel setting at `path` (/proc/sys/...) where the test may, and on
// destruction writes the old value back.
class ScopedKernelSetting {
 public:
  ScopedKernelSetting(std::string path, const std::string& value);
  ~ScopedKernelSetting();
  ScopedKernelSetting(const ScopedKernelSetting&) = delete;
  ScopedKernelSetting& operator=(const ScopedKernelSetting&) = delete;

  // False when the setting could not be written (not root, a read-only /proc/sys).
  bool set() const { return set_; }

 private:
  std::string path_;
  std::string saved_;
  bool set_ = false;
};

// fs.protected_symlinks, for ScopedKernelSetting.
inline constexpr const char* kProtectedSymlinks = "/proc/sys/fs/protected_symlinks";

}  // namespace testing_support
