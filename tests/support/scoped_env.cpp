/*
 * Changes environment variables for the lifetime of an object, saving each old value just before
 * its change and putting the values back on destruction.
 */
#include "support/scoped_env.hpp"

#include <stdlib.h>

#include <ranges>

namespace quillpost::test {

ScopedEnv::ScopedEnv(std::string name, std::optional<std::string> value)
    : ScopedEnv(std::vector<Setting>{{std::move(name), std::move(value)}}) {}

ScopedEnv::ScopedEnv(const std::vector<Setting>& settings) {
  for (const auto& setting : settings) {
    const char* old = ::getenv(setting.first.c_str());
    // The value is copied because setenv may invalidate the pointer from getenv. An unset variable
    // is saved as nullopt, distinct from an empty one.
    previous_.emplace_back(setting.first,
                           old == nullptr ? std::nullopt : std::optional<std::string>(old));
    apply(setting);
  }
}

ScopedEnv::~ScopedEnv() {
  // Reverse order matters when a name occurs twice: with X=1 changed to 2 and then 3, the saved
  // values 1 and 2 are applied as 2, then 1.
  for (const auto& setting : std::views::reverse(previous_)) apply(setting);
}

void ScopedEnv::apply(const Setting& setting) {
  if (setting.second) {
    ::setenv(setting.first.c_str(), setting.second->c_str(), 1);
  } else {
    ::unsetenv(setting.first.c_str());
  }
}

std::vector<ScopedEnv::Setting> without_proxy_variables() {
  std::vector<ScopedEnv::Setting> settings;
  for (const char* name : {"HTTP_PROXY", "http_proxy", "HTTPS_PROXY", "https_proxy", "NO_PROXY",
                           "no_proxy", "ALL_PROXY", "all_proxy", "REQUEST_METHOD"}) {
    settings.emplace_back(name, std::nullopt);
  }
  return settings;
}

}  // namespace quillpost::test
