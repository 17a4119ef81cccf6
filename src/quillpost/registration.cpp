/*
 * Runs the register dialogue in a fixed order: create the application, print its authorization
 * link, read one line, trim it, exchange it for an access token and print the credentials as TOML.
 * Each request needs the result of the step before, and a failure on the way goes to fail. The
 * link and prompt may therefore already be printed when the run ends in an error.
 */
#include "quillpost/registration.hpp"

#include <fmt/format.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cerrno>
#include <string>

#include "quillpost/error.hpp"
#include "quillpost/mastodon/credentials.hpp"
#include "quillpost/mastodon/registration_client.hpp"
#include "quillpost/utf8.hpp"

namespace quillpost {

namespace {

// One line of input, its line end included; empty at end of input. Reads a
// byte at a time so that nothing after the line is taken from the stream.
std::expected<std::string, std::string> read_line(int fd) {
  std::string line;
  char byte = 0;
  while (true) {
    const ssize_t got = ::read(fd, &byte, 1);
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(debug_text(OsError::last()));
    }
    // End of input also ends the line, so a last line without a line end is accepted.
    if (got == 0) break;
    line += byte;
    if (byte == '\n') break;
  }
  // Checked on the whole line, since a character of several bytes arrives over several reads.
  if (!is_valid_utf8(line)) {
    return std::unexpected(
        R"(Custom { kind: InvalidData, error: "stream did not contain valid UTF-8" })");
  }
  return line;
}

// text without the characters of the White_Space property at both ends.
std::string trim_whitespace(std::string_view text) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  const auto length = static_cast<int32_t>(text.size());
  int32_t begin = 0;
  while (begin < length) {
    int32_t next = begin;
    UChar32 c = 0;
    U8_NEXT(bytes, next, length, c);
    // U8_NEXT has already moved next past this character; stopping before begin follows keeps the
    // character in the result.
    if (!u_isUWhiteSpace(c)) break;
    begin = next;
  }
  int32_t end = length;
  // begin is the lower limit, so text of white space alone gives an empty string. For " ab\n"
  // begin is 1 and end becomes 3, which leaves "ab".
  while (end > begin) {
    int32_t previous = end;
    UChar32 c = 0;
    U8_PREV(bytes, 0, previous, c);
    if (!u_isUWhiteSpace(c)) break;
    end = previous;
  }
  return std::string(text.substr(static_cast<size_t>(begin), static_cast<size_t>(end - begin)));
}

}  // namespace

void register_app(std::string_view base, Output& out, int input_fd) {
  register_app(base, out, input_fd, mastodon_client_profile());
}

void register_app(std::string_view base, Output& out, int input_fd, net::ClientProfile profile) {
  const ApplicationDescriptor descriptor{"quillpost", std::string(out_of_band_redirect), "write",
                                         std::string(quillpost_website)};

  auto application = create_application(std::string(base), descriptor,
                                        new_mastodon_http_client(std::move(profile)));
  if (!application) {
    fail(fmt::format("Cannot build registration object: {}",
                     mastodon_error_debug(application.error())));
  }

  print_line(out, fmt::format("Click this link to authorize on Mastodon: {}",
                              authorization_url(*application)));
  print_line(out, "Paste the returned authorization code: ");

  auto line = read_line(input_fd);
  if (!line) fail(fmt::format("Unable to read back registration code!: {}", line.error()));
  const std::string code = trim_whitespace(*line);

  // This moves the application away, so the link has to be built before it. An empty code is
  // passed on as it is.
  auto client = exchange_code(std::move(*application), code);
  if (!client) {
    fail(fmt::format("Unable to create access token!: {}", mastodon_error_debug(client.error())));
  }

  // The block goes out in one write, after it is complete.
  auto block = credentials_block(client->credentials());
  if (!block)
    fail(fmt::format("Cannot write the credentials as TOML: {}", debug_text(block.error())));
  print(out, *block);
}

}  // namespace quillpost
