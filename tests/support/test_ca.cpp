/*
 * Builds a throwaway CA and a server certificate with OpenSSL and writes both certificates and the
 * server's key as PEM files. The CA's key stays in memory and is freed when make_certificates
 * returns, so nothing more can be signed by that CA. Each certificate is filled in by new_cert,
 * given its extensions and signed last, because the signature covers all the other fields. The two
 * shared sets are made once per process, in one common temporary directory.
 */
#include "support/test_ca.hpp"

#include <arpa/inet.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>

#include <array>
#include <cstdio>
#include <memory>
#include <stdexcept>

#include "support/temp_dir.hpp"

namespace quillpost::test {

namespace {

struct KeyDeleter {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertDeleter {
  void operator()(X509* cert) const { X509_free(cert); }
};
struct ExtensionDeleter {
  void operator()(X509_EXTENSION* extension) const { X509_EXTENSION_free(extension); }
};
struct FileDeleter {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyDeleter>;
using Cert = std::unique_ptr<X509, CertDeleter>;

// Reports the earliest error in the thread's OpenSSL queue; a message longer than the buffer is
// cut and still terminated.
[[noreturn]] void openssl_failed(std::string_view what) {
  std::array<char, 256> buffer{};
  ERR_error_string_n(ERR_get_error(), buffer.data(), buffer.size());
  throw std::runtime_error(std::string(what) + ": " + buffer.data());
}

Key new_key() {
  Key key(EVP_EC_gen("P-256"));
  if (!key) openssl_failed("EVP_EC_gen");
  return key;
}

void add_extension(X509* cert, X509* issuer, int nid, const std::string& value) {
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  // The context supplies the keys behind symbolic values: "hash" is worked out from the subject's
  // public key, and "keyid" is copied from the issuer's subject key identifier.
  X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
  const std::unique_ptr<X509_EXTENSION, ExtensionDeleter> extension(
      X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str()));
  // X509_add_ext stores a copy, so the unique_ptr still frees its own extension; -1 appends at the
  // end.
  if (!extension || X509_add_ext(cert, extension.get(), -1) != 1) openssl_failed(value);
}

// A certificate for subject's key, valid from an hour ago for a day; self-signed
// when issuer is null.
Cert new_cert(std::string_view common_name, EVP_PKEY* subject_key, X509* issuer) {
  Cert cert(X509_new());
  std::array<unsigned char, 16> serial{};
  if (!cert || RAND_bytes(serial.data(), serial.size()) != 1) openssl_failed("X509_new");
  // With the top bit clear the serial needs no leading zero byte in DER, so it fits in 16 bytes:
  // 0xF3 becomes 0x73.
  serial[0] &= 0x7F;
  BIGNUM* number = BN_bin2bn(serial.data(), serial.size(), nullptr);
  BN_to_ASN1_INTEGER(number, X509_get_serialNumber(cert.get()));
  BN_free(number);
  X509_set_version(cert.get(), X509_VERSION_3);
  // Both offsets count from now, so the whole window is 25 hours: 3600 seconds back and 86400
  // ahead.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 24 * 3600);
  X509_NAME* name = X509_get_subject_name(cert.get());
  // The length -1 asks for a terminated string, which a string_view need not be; the temporary
  // copy lives until the call ends.
  X509_NAME_add_entry_by_txt(
      name, "CN", MBSTRING_UTF8,
      reinterpret_cast<const unsigned char*>(std::string(common_name).c_str()), -1, -1, 0);
  // A self-signed certificate copies its own subject as issuer, so the subject name must be set
  // before this.
  X509* signer = issuer != nullptr ? issuer : cert.get();
  X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
  X509_set_pubkey(cert.get(), subject_key);
  return cert;
}

void sign(X509* cert, EVP_PKEY* key) {
  if (X509_sign(cert, key, EVP_sha256()) == 0) openssl_failed("X509_sign");
}

bool is_ip_address(const std::string& name) {
  std::array<unsigned char, 16> bytes{};
  return inet_pton(AF_INET, name.c_str(), bytes.data()) == 1 ||
         inet_pton(AF_INET6, name.c_str(), bytes.data()) == 1;
}

std::unique_ptr<std::FILE, FileDeleter> open_for_writing(const std::string& path) {
  std::unique_ptr<std::FILE, FileDeleter> file(std::fopen(path.c_str(), "wb"));
  if (!file) throw std::runtime_error("cannot write " + path);
  return file;
}

void write_cert(const std::string& path, X509* cert) {
  // The temporary file handle lives until the condition has been evaluated, so the file is closed
  // before a failure is reported.
  if (PEM_write_X509(open_for_writing(path).get(), cert) != 1) openssl_failed(path);
}

void write_key(const std::string& path, EVP_PKEY* key) {
  // Without a cipher or passphrase the key is written unencrypted, and a server can load it
  // without a prompt.
  if (PEM_write_PrivateKey(open_for_writing(path).get(), key, nullptr, nullptr, 0, nullptr,
                           nullptr) != 1) {
    openssl_failed(path);
  }
}

}  // namespace

CertificateFiles make_certificates(const std::filesystem::path& dir, std::string_view ca_name,
                                   const std::vector<std::string>& server_names) {
  const Key ca_key = new_key();
  const Cert ca = new_cert(ca_name, ca_key.get(), nullptr);
  add_extension(ca.get(), ca.get(), NID_basic_constraints, "critical,CA:TRUE");
  add_extension(ca.get(), ca.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
  // The server's "keyid" extension below is taken from this identifier, so the CA must have it
  // first.
  add_extension(ca.get(), ca.get(), NID_subject_key_identifier, "hash");
  sign(ca.get(), ca_key.get());

  const Key server_key = new_key();
  const Cert server =
      new_cert(server_names.empty() ? "server" : server_names.front(), server_key.get(), ca.get());
  std::string alt_names;
  for (const auto& name : server_names) {
    if (!alt_names.empty()) alt_names += ',';
    alt_names += (is_ip_address(name) ? "IP:" : "DNS:") + name;
  }
  add_extension(server.get(), ca.get(), NID_basic_constraints, "critical,CA:FALSE");
  add_extension(server.get(), ca.get(), NID_key_usage, "critical,digitalSignature");
  add_extension(server.get(), ca.get(), NID_ext_key_usage, "serverAuth");
  add_extension(server.get(), ca.get(), NID_authority_key_identifier, "keyid");
  if (!alt_names.empty()) add_extension(server.get(), ca.get(), NID_subject_alt_name, alt_names);
  sign(server.get(), ca_key.get());

  // The CA's name starts each file name, so several CAs can share a directory, but a second one of
  // the same name overwrites the first.
  const std::string stem = (dir / std::string(ca_name)).string();
  CertificateFiles files{.ca_file = stem + "-ca.pem",
                         .cert_file = stem + "-server.pem",
                         .key_file = stem + "-server-key.pem"};
  write_cert(files.ca_file, ca.get());
  write_cert(files.cert_file, server.get());
  write_key(files.key_file, server_key.get());
  return files;
}

namespace {

// Finished before the static that asks for its path, so it is destroyed after it; the files go at
// normal process exit.
const TempDir& certificate_dir() {
  static const TempDir dir;
  return dir;
}

}  // namespace

const CertificateFiles& test_certificates() {
  static const CertificateFiles files =
      make_certificates(certificate_dir().path(), "quillpost-test", {"127.0.0.1", "localhost"});
  return files;
}

const CertificateFiles& other_certificates() {
  static const CertificateFiles files =
      make_certificates(certificate_dir().path(), "unrelated-test", {"127.0.0.1", "localhost"});
  return files;
}

}  // namespace quillpost::test
