// Certificate authorities and server certificates made while the tests run, so
// no key is ever committed.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace quillpost::test {

// PEM files of one CA and one server certificate that it signed.
struct CertificateFiles {
  std::string ca_file;    // the CA's certificate: what SSL_CERT_FILE names to trust it
  std::string cert_file;  // the server's certificate
  std::string key_file;   // the server's private key
};

// Makes a new CA called ca_name and a server certificate signed by it for the
// names (IP addresses as such, anything else as a DNS name), written into dir.
// Throws std::runtime_error when OpenSSL fails.
[[nodiscard]] CertificateFiles make_certificates(const std::filesystem::path& dir,
                                                 std::string_view ca_name,
                                                 const std::vector<std::string>& server_names);

// The test CA with a server certificate for 127.0.0.1 and localhost, made on
// first use and kept for the whole test process.
[[nodiscard]] const CertificateFiles& test_certificates();

// A second CA, unrelated to the first, with a server certificate for the same
// names: a server presenting it is not signed by the test CA.
[[nodiscard]] const CertificateFiles& other_certificates();

}  // namespace quillpost::test
