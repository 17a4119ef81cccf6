/*
 * Decides which proxy, if there is one, a request hop goes through. read_proxy_environment takes
 * the settings through a lookup function, so they need not come from the real process environment.
 * choose_proxy then picks the setting for the scheme and drops it when the exclusion list names
 * the host and port. That list is parsed again on each call, entry by entry: blanks are trimmed,
 * the port is split off, and the rest is compared as a wildcard, address range, address or domain.
 */
#include "quillpost/net/proxy.hpp"

#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <cstring>

#include "quillpost/ascii.hpp"

namespace quillpost::net {

namespace {

// The first of two variables that is set to a non-empty text.
std::string first_set(const EnvironmentLookup& lookup, const char* first, const char* second) {
  for (const char* name : {first, second}) {
    if (auto value = lookup(name); value && !value->empty()) return std::move(*value);
  }
  return {};
}

std::string_view trim(std::string_view text) {
  const auto is_blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  return text;
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  return equals_ignoring_ascii_case(a, b);
}

// An IPv4 or IPv6 address in binary form, with its length in bits.
struct Address {
  std::array<unsigned char, 16> bytes{};
  int bits = 0;
};

std::optional<Address> parse_address(std::string_view text) {
  // inet_pton needs a terminated string, which a view does not promise.
  const std::string copy(text);
  Address address;
  if (inet_pton(AF_INET, copy.c_str(), address.bytes.data()) == 1) {
    address.bits = 32;
  } else if (inet_pton(AF_INET6, copy.c_str(), address.bytes.data()) == 1) {
    address.bits = 128;
  } else {
    return std::nullopt;
  }
  return address;
}

bool same_prefix(const Address& a, const Address& b, int prefix_bits) {
  // Addresses of different families do not match, and a prefix such as /33 on IPv4 matches
  // nothing.
  if (a.bits != b.bits || prefix_bits < 0 || prefix_bits > a.bits) return false;
  const auto whole = static_cast<std::size_t>(prefix_bits / 8);
  if (std::memcmp(a.bytes.data(), b.bytes.data(), whole) != 0) return false;
  const int rest = prefix_bits % 8;
  // Needed before the partial byte is read: with a /128 prefix, whole is 16, one past the end of
  // bytes.
  if (rest == 0) return true;
  const auto mask = static_cast<unsigned char>(0xFF << (8 - rest));
  return (a.bytes[whole] & mask) == (b.bytes[whole] & mask);
}

// One entry of the list, split into its host pattern and optional port.
struct Entry {
  std::string_view pattern;
  std::optional<long> port;
};

// Splits at a colon when it is the sole one or follows a bracket, so a bare IPv6 address such as
// "::1" stays whole. "host:" with nothing after the colon counts as having no port. The pattern is
// a view into the caller's list.
Entry split_port(std::string_view entry) {
  std::string_view port_text;
  if (entry.starts_with('[')) {
    const auto close = entry.find(']');
    if (close == std::string_view::npos) return {entry, std::nullopt};
    if (entry.substr(close + 1).starts_with(':')) port_text = entry.substr(close + 2);
    entry = entry.substr(1, close - 1);
  } else if (std::ranges::count(entry, ':') == 1) {
    const auto colon = entry.find(':');
    port_text = entry.substr(colon + 1);
    entry = entry.substr(0, colon);
  }
  if (port_text.empty()) return {entry, std::nullopt};
  long port = 0;
  const auto [end, error] =
      std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
  // A port that does not read matches no port at all.
  if (error != std::errc{} || end != port_text.data() + port_text.size()) return {entry, -1};
  return {entry, port};
}

bool entry_matches(std::string_view pattern, std::string_view host) {
  if (pattern == "*") return true;
  if (const auto slash = pattern.find('/'); slash != std::string_view::npos) {
    const auto network = parse_address(pattern.substr(0, slash));
    const auto address = parse_address(host);
    // The range test comes before the plain address test, since text with a slash does not parse
    // as an address. A length that does not read to its last character makes the entry match
    // nothing.
    int bits = -1;
    const auto length = pattern.substr(slash + 1);
    const auto [end, error] = std::from_chars(length.data(), length.data() + length.size(), bits);
    if (!network || !address || error != std::errc{} || end != length.data() + length.size()) {
      return false;
    }
    return same_prefix(*network, *address, bits);
  }
  if (const auto network = parse_address(pattern)) {
    const auto address = parse_address(host);
    return address && same_prefix(*network, *address, network->bits);
  }
  if (pattern.starts_with('.')) pattern.remove_prefix(1);
  if (pattern.empty()) return false;
  if (equals_ignoring_case(host, pattern)) return true;
  // The dot before the suffix keeps whole labels together: "example.com" matches
  // "api.example.com", where index 15 - 11 - 1 = 3 is a dot, but not "notexample.com".
  return host.size() > pattern.size() && host[host.size() - pattern.size() - 1] == '.' &&
         equals_ignoring_case(host.substr(host.size() - pattern.size()), pattern);
}

}  // namespace

std::optional<std::string> process_environment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

ProxyEnvironment read_proxy_environment(const EnvironmentLookup& lookup) {
  ProxyEnvironment environment;
  // The mere presence of REQUEST_METHOD counts here, even with an empty value.
  if (!lookup("REQUEST_METHOD")) environment.http = first_set(lookup, "HTTP_PROXY", "http_proxy");
  environment.https = first_set(lookup, "HTTPS_PROXY", "https_proxy");
  environment.no_proxy = first_set(lookup, "NO_PROXY", "no_proxy");
  return environment;
}

bool is_excluded_from_proxy(std::string_view no_proxy, std::string_view host, long port) {
  while (!no_proxy.empty()) {
    const auto comma = no_proxy.find(',');
    const auto entry = trim(no_proxy.substr(0, comma));
    // Moves on before the entry is judged, so the continue statements below cannot loop on the
    // same entry.
    no_proxy = comma == std::string_view::npos ? std::string_view{} : no_proxy.substr(comma + 1);
    if (entry.empty()) continue;
    const auto [pattern, entry_port] = split_port(entry);
    if (entry_port && *entry_port != port) continue;
    if (entry_matches(pattern, host)) return true;
  }
  return false;
}

std::string choose_proxy(const ProxyEnvironment& environment, std::string_view scheme,
                         std::string_view host, long port) {
  // Any scheme other than "https" takes the http setting.
  const std::string& proxy = scheme == "https" ? environment.https : environment.http;
  if (proxy.empty() || is_excluded_from_proxy(environment.no_proxy, host, port)) return {};
  return proxy;
}

}  // namespace quillpost::net
