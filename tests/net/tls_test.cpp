#include "quillpost/net/tls.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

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

}  // namespace
}  // namespace quillpost::net
