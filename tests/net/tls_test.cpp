#include "quillpost/net/tls.hpp"

#include <gtest/gtest.h>
#include <openssl/x509v3.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "quillpost/net/http_client.hpp"
#include "support/fake_server.hpp"
#include "support/http_client_helpers.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"
#include "support/test_ca.hpp"

namespace quillpost::net {
namespace {

using test::FakeServer;
using test::get_request;
using test::make_client;
using test::ScopedEnv;
using test::TempDir;

// Trusts the test CA alone.
class TlsTest : public testing::Test {
 protected:
  TempDir dir_;
  ScopedEnv certificates_{{{"SSL_CERT_FILE", test::test_certificates().ca_file},
                           {"SSL_CERT_DIR", dir_.path().string()}}};
};

void answer_ok(FakeServer& server) {
  server.on("GET", "*", [](const httplib::Request&, httplib::Response& response) {
    response.set_content("ok", "text/plain");
  });
}

TEST_F(TlsTest, ServerSignedByTheConfiguredCaIsAccepted) {
  FakeServer server(test::test_certificates());
  answer_ok(server);
  auto client = make_client();
  const auto response = client.send(get_request(server.url("/")));
  ASSERT_TRUE(response) << http_error_debug(response.error());
  EXPECT_EQ(response->body, "ok");
}

TEST_F(TlsTest, ServerNotSignedByTheConfiguredCaIsRefused) {
  FakeServer server(test::other_certificates());
  answer_ok(server);
  auto client = make_client();
  const auto response = client.send(get_request(server.url("/")));
  ASSERT_FALSE(response);
  EXPECT_EQ(response.error().kind, HttpErrorKind::request);
  EXPECT_EQ(response.error().url, server.url("/"));
  EXPECT_NE(response.error().cause.find("certificate"), std::string::npos)
      << response.error().cause;
  EXPECT_EQ(server.request_count(), 0u);
}

TEST_F(TlsTest, CertificateMustNameTheHost) {
  struct Row {
    std::vector<std::string> names;
    std::string host;
    bool accepted;
  };
  const Row rows[] = {
      {{"localhost"}, "localhost", true},
      {{"localhost"}, "127.0.0.1", false},
      {{"127.0.0.1"}, "localhost", false},
      {{"*.sub.localhost"}, "media.sub.localhost", true},
      {{"m*.sub.localhost"}, "media.sub.localhost", false},
      {{"*a.sub.localhost"}, "media.sub.localhost", false},
      {{"*.localhost"}, "a.b.localhost", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.names.front() + " for " + row.host);
    TempDir dir;
    const auto certificates = test::make_certificates(dir.path(), "names", row.names);
    const ScopedEnv trust("SSL_CERT_FILE", certificates.ca_file);
    FakeServer server(certificates);
    answer_ok(server);
    auto client = make_client();
    const auto url = "https://" + row.host + ":" + std::to_string(server.port()) + "/";
    const auto response = client.send(get_request(url));
    EXPECT_EQ(response.has_value(), row.accepted)
        << (response ? "" : http_error_debug(response.error()));
    if (!response) {
      EXPECT_EQ(response.error().kind, HttpErrorKind::request);
    }
  }
}

TEST(TlsContext, SetUpAsEveryConnectionNeedsIt) {
  const std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> context(SSL_CTX_new(TLS_client_method()),
                                                                  SSL_CTX_free);
  const std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> untouched(
      SSL_CTX_new(TLS_client_method()), SSL_CTX_free);
  ASSERT_TRUE(context && untouched);
  ASSERT_TRUE(configure_tls_context(context.get(), "media.example"));

  EXPECT_EQ(SSL_CTX_get_min_proto_version(context.get()), TLS1_VERSION);
  EXPECT_EQ(SSL_CTX_get_security_level(context.get()), SSL_CTX_get_security_level(untouched.get()));
  EXPECT_NE(SSL_CTX_get_verify_mode(context.get()) & SSL_VERIFY_PEER, 0);
  X509_VERIFY_PARAM* param = SSL_CTX_get0_param(context.get());
  EXPECT_NE(X509_VERIFY_PARAM_get_hostflags(param) & X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS, 0u);
  EXPECT_STREQ(X509_VERIFY_PARAM_get0_host(param, 0), "media.example");

  const STACK_OF(SSL_CIPHER)* ciphers = SSL_CTX_get_ciphers(context.get());
  ASSERT_GT(sk_SSL_CIPHER_num(ciphers), 0);
  for (int i = 0; i < sk_SSL_CIPHER_num(ciphers); ++i) {
    const std::string name = SSL_CIPHER_get_name(sk_SSL_CIPHER_value(ciphers, i));
    SCOPED_TRACE(name);
    for (const auto* banned :
         {"NULL", "MD5", "DES", "RC4", "IDEA", "SEED", "DSS", "SRP", "PSK", "ADH", "AECDH"}) {
      EXPECT_EQ(name.find(banned), std::string::npos);
    }
  }
}

TEST(CertificateVariables, EachUnsetOneTakesTheFirstExistingCandidate) {
  TempDir dir;
  const auto bundle = dir.write("bundle.pem", "");
  const auto later_bundle = dir.write("later.pem", "");
  const auto certs = dir.file("certs");
  std::filesystem::create_directory(certs);
  const std::vector<const char*> files{"/nonexistent/bundle.pem", certs.c_str(), bundle.c_str(),
                                       later_bundle.c_str()};
  const std::vector<const char*> dirs{"/nonexistent/certs", bundle.c_str(), certs.c_str()};
  {
    const ScopedEnv unset({{"SSL_CERT_FILE", std::nullopt}, {"SSL_CERT_DIR", std::nullopt}});
    set_unset_certificate_variables(files, dirs);
    EXPECT_STREQ(std::getenv("SSL_CERT_FILE"), bundle.c_str());
    EXPECT_STREQ(std::getenv("SSL_CERT_DIR"), certs.c_str());
  }
  {
    const ScopedEnv kept(
        {{"SSL_CERT_FILE", "/configured/file.pem"}, {"SSL_CERT_DIR", std::nullopt}});
    set_unset_certificate_variables(files, dirs);
    EXPECT_STREQ(std::getenv("SSL_CERT_FILE"), "/configured/file.pem");
    EXPECT_STREQ(std::getenv("SSL_CERT_DIR"), certs.c_str());
  }
  {
    const ScopedEnv nothing({{"SSL_CERT_FILE", std::nullopt}, {"SSL_CERT_DIR", "/configured/dir"}});
    set_unset_certificate_variables(std::vector<const char*>{"/nonexistent/bundle.pem"}, dirs);
    EXPECT_EQ(std::getenv("SSL_CERT_FILE"), nullptr);
    EXPECT_STREQ(std::getenv("SSL_CERT_DIR"), "/configured/dir");
  }
}

}  // namespace
}  // namespace quillpost::net
