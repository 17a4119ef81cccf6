// Environment variables set or unset for one test and restored afterwards.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quillpost::test {

class ScopedEnv {
 public:
  using Setting = std::pair<std::string, std::optional<std::string>>;

  // Sets name to value, or unsets it for nullopt.
  ScopedEnv(std::string name, std::optional<std::string> value);
  // Applies each setting in order.
  explicit ScopedEnv(const std::vector<Setting>& settings);
  // Restores every variable as it was, in reverse order.
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  void apply(const Setting& setting);
  std::vector<Setting> previous_;
};

// Settings that unset every proxy variable that the HTTP layer or curl reads,
// REQUEST_METHOD included; append to them what a test needs.
[[nodiscard]] std::vector<ScopedEnv::Setting> without_proxy_variables();

}  // namespace quillpost::test
