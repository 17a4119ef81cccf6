// The proxy of a hop, chosen from the environment by our own rules rather than
// curl's: HTTP_PROXY else http_proxy for http URLs (neither when REQUEST_METHOD
// is set, as under CGI a client can set HTTP_PROXY), HTTPS_PROXY else
// https_proxy for https URLs, exclusions from NO_PROXY else no_proxy, never
// ALL_PROXY. A variable set to the empty text counts as unset.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quillpost::net {

struct ProxyEnvironment {
  std::string http{};      // the proxy for http URLs; empty: none
  std::string https{};     // the proxy for https URLs; empty: none
  std::string no_proxy{};  // the exclusion list; empty: none
};

// Reads one variable; none when it is unset.
using EnvironmentLookup = std::function<std::optional<std::string>(const char* name)>;

// The variables as the process holds them now.
[[nodiscard]] std::optional<std::string> process_environment(const char* name);

// The proxy settings that the lookup gives.
[[nodiscard]] ProxyEnvironment read_proxy_environment(
    const EnvironmentLookup& lookup = process_environment);

// True when the exclusion list names host (lower case, IPv6 without brackets)
// on port: comma-separated entries, each "*" (every host), an IPv4 or IPv6
// address, an address range in CIDR form, or a domain that matches itself and
// its subdomains (a leading "." changes nothing); an entry may end in ":port"
// ("[v6]:port" for IPv6) and then matches that port only.
[[nodiscard]] bool is_excluded_from_proxy(std::string_view no_proxy, std::string_view host,
                                          long port);

// The proxy URL for a hop to scheme://host:port, or the empty text for a direct
// connection.
[[nodiscard]] std::string choose_proxy(const ProxyEnvironment& environment, std::string_view scheme,
                                       std::string_view host, long port);

}  // namespace quillpost::net
