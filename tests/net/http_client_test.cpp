/*
 * Sends real requests through HttpClient to a local fake server and checks the bytes that arrive
 * as well as the response or error that comes back. The parameterized fixture repeats the basic
 * exchanges over HTTP and HTTPS; the plain fixture covers profiles, URL handling, streaming, gzip,
 * uploads and header checks. Bodies are either collected in the response or handed piece by piece
 * to a RecordingSink. Errors are told apart by kind, which shows the stage that failed: building,
 * sending, reading the body or decoding it.
 */
#include "quillpost/net/http_client.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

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
using test::RecordingSink;
using test::request_with_body;
using test::ScopedEnv;
using test::TempDir;

// The same requests over HTTP and over HTTPS, trusting the test CA alone.
class PlainAndTls : public testing::TestWithParam<bool> {
 protected:
  // The parameter is true for HTTPS. Both branches yield the same pointer type, so the tests can
  // use server_ without knowing which scheme is running.
  PlainAndTls()
      : server_(GetParam() ? std::make_unique<FakeServer>(test::test_certificates())
                           : std::make_unique<FakeServer>()) {}

  // Member order matters here: certificates_ reads this directory's path while it is being
  // initialized, so the directory has to be declared first. Destruction runs the other way, with
  // the server going first and the directory last.
  TempDir empty_dir_;
  // The certificate file names the test CA, and the certificate directory is an empty one, so no
  // certificates installed on the machine can make a handshake succeed.
  ScopedEnv certificates_{{{"SSL_CERT_FILE", test::test_certificates().ca_file},
                           {"SSL_CERT_DIR", empty_dir_.path().string()}}};
  std::unique_ptr<FakeServer> server_;
};

TEST_P(PlainAndTls, GetReturnsTheHeadTheBodyAndTheFinalUrl) {
  server_->on("GET", "/hello", [](const httplib::Request&, httplib::Response& response) {
    response.set_header("X-Answer", "42");
    response.set_content("hi there", "text/plain");
  });
  auto client = make_client();
  const auto response =
      client.send(get_request(server_->url("/hello?name=a%20b"), {{"X-Custom", "custom value"}}));
  ASSERT_TRUE(response) << http_error_debug(response.error());
  EXPECT_EQ(response->head.status, 200);
  EXPECT_EQ(response->body, "hi there");
  // The final URL keeps the %20 as it was given, whereas the server's parsed parameter below is
  // the decoded "a b".
  EXPECT_EQ(response->head.url, server_->url("/hello?name=a%20b"));
  // The header was set as X-Answer, so this lookup also shows that names are matched without
  // regard to case.
  EXPECT_EQ(find_header(response->head.headers, "x-answer"), "42");
  EXPECT_EQ(find_header(response->head.headers, "Content-Type"), "text/plain");

  const auto requests = server_->requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].path, "/hello");
  EXPECT_EQ(requests[0].params.find("name")->second, "a b");
  EXPECT_EQ(requests[0].header("X-Custom"), "custom value");
  EXPECT_EQ(requests[0].header("Accept"), "*/*");
  // Comparing with nullopt asks for the header to be absent, which is different from being sent
  // with an empty value.
  EXPECT_EQ(requests[0].header("User-Agent"), std::nullopt);
  EXPECT_EQ(requests[0].header("Accept-Encoding"), std::nullopt);
  EXPECT_EQ(requests[0].body, "");
}

TEST_P(PlainAndTls, PostSendsTheBytesUnderTheirTypeWithoutExpect) {
  server_->on("POST", "/api", [](const httplib::Request& request, httplib::Response& response) {
    response.status = 201;
    response.set_content(std::to_string(request.body.size()), "text/plain");
  });
  // Past curl's threshold for "Expect: 100-continue".
  const std::string body = R"({"status":")" + std::string(2 * 1024 * 1024, 'x') + R"("})";
  auto client = make_client();
  const auto response =
      client.send(Request{.method = "POST",
                          .url = server_->url("/api"),
                          .headers = {{"Authorization", "Bearer t0ken"}},
                          .body = BytesBody{.content_type = "application/json", .data = body}});
  ASSERT_TRUE(response) << http_error_debug(response.error());
  EXPECT_EQ(response->head.status, 201);
  // The handler answers with the number of bytes it received: 2097152 for the filler plus 13 for
  // the JSON around it, 2097165 in all.
  EXPECT_EQ(response->body, std::to_string(body.size()));
  const auto request = server_->requests().at(0);
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.body, body);
  EXPECT_EQ(request.header("Content-Type"), "application/json");
  EXPECT_EQ(request.header("Authorization"), "Bearer t0ken");
  // With "Expect: 100-continue" curl would hold back the body until the server replied or a delay
  // ran out, so large posts have to go out without it.
  EXPECT_EQ(request.header("Expect"), std::nullopt);
}

// An error status is still a complete HTTP exchange, so send succeeds and the caller has to look
// at head.status. HttpError is kept for exchanges that could not be completed.
TEST_P(PlainAndTls, ErrorStatusesAreResults) {
  server_->on("*", "*", [](const httplib::Request&, httplib::Response& response) {
    response.status = 503;
    response.set_content("try later", "text/plain");
  });
  auto client = make_client();
  for (const auto* method : {"GET", "POST"}) {
    SCOPED_TRACE(method);
    const auto response = client.send(request_with_body(method, server_->url("/x"), NoBody{}));
    ASSERT_TRUE(response) << http_error_debug(response.error());
    EXPECT_EQ(response->head.status, 503);
    EXPECT_EQ(response->body, "try later");
  }
}

TEST_P(PlainAndTls, ConnectionsAreReusedAcrossRequests) {
  server_->on("GET", "*", [](const httplib::Request&, httplib::Response& response) {
    response.set_content("ok", "text/plain");
  });
  auto client = make_client();
  ASSERT_TRUE(client.send(get_request(server_->url("/one"))));
  ASSERT_TRUE(client.send(get_request(server_->url("/two"))));
  const auto requests = server_->requests();
  ASSERT_EQ(requests.size(), 2u);
  // The client's port identifies the TCP connection. A second connection would come from another
  // port, so equal ports mean that the first one was used again.
  EXPECT_EQ(requests[0].remote_port, requests[1].remote_port);
}

// The generator turns the parameter into a readable test name suffix; false runs first, as http.
INSTANTIATE_TEST_SUITE_P(Schemes, PlainAndTls, testing::Values(false, true),
                         [](const auto& info) { return info.param ? "https" : "http"; });

class HttpClientTest : public testing::Test {
 protected:
  // GoogleTest builds a new fixture object for each test, so every test starts with its own server
  // and an empty request list, and indexes such as requests()[0] are reliable.
  FakeServer server_;
};

TEST_F(HttpClientTest, UserAgentIsSentOnlyWhenTheProfileSetsOne) {
  // The handler does nothing because only the recorded request headers matter here.
  server_.on("GET", "*", [](const httplib::Request&, httplib::Response&) {});
  auto plain = make_client();
  ASSERT_TRUE(plain.send(get_request(server_.url("/"))));
  auto named = make_client(ClientProfile{.user_agent = "quillpost-test/1.0"});
  ASSERT_TRUE(named.send(get_request(server_.url("/"))));
  const auto requests = server_.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].header("User-Agent"), std::nullopt);
  EXPECT_EQ(requests[1].header("User-Agent"), "quillpost-test/1.0");
}

TEST_F(HttpClientTest, UrlsAreSentInNormalForm) {
  server_.on("GET", "*", [](const httplib::Request&, httplib::Response&) {});
  auto client = make_client();
  // Traced by part: the scheme becomes lower case, the space becomes %20, "./" disappears, "c/../"
  // cancels out, and the two bytes of the accented letter become %C3%A9. The existing %41 is
  // neither decoded to "A" nor encoded again. In the query the quotes become %22.
  const auto response =
      client.send(get_request("HTTP://127.0.0.1:" + std::to_string(server_.port()) +
                              "/a b/./c/../\xc3\xa9%41?q=\"x y\"#frag"));
  ASSERT_TRUE(response) << http_error_text(response.error());
  // The fragment is not part of what goes to the server, but the URL reported in the head below
  // still has it.
  EXPECT_EQ(server_.requests().at(0).target, "/a%20b/%C3%A9%41?q=%22x%20y%22");
  EXPECT_EQ(response->head.url, server_.url("/a%20b/%C3%A9%41?q=%22x%20y%22#frag"));
}

TEST_F(HttpClientTest, BodyIsStreamedInPiecesOfAtMost8KiB) {
  // The extra 17 bytes make the size no multiple of 8192: 384 full pieces would leave 17 bytes
  // over, so a lost or padded last piece would show.
  constexpr std::size_t size = 3 * 1024 * 1024 + 17;
  server_.on("GET", "/big", [this](const httplib::Request&, httplib::Response& response) {
    server_.stream_body(response, size);
  });
  auto client = make_client();
  RecordingSink sink;
  const auto head = client.send(get_request(server_.url("/big")), sink);
  ASSERT_TRUE(head) << http_error_debug(head.error());
  EXPECT_EQ(head->status, 200);
  // One entry means that the sink was given the head exactly once.
  EXPECT_EQ(sink.heads, std::vector<long>{200});
  EXPECT_LE(sink.largest_piece, 8192u);
  EXPECT_EQ(sink.body.size(), size);
  // EXPECT_TRUE on the comparison keeps a failure from printing megabytes of text, which EXPECT_EQ
  // would do.
  EXPECT_TRUE(sink.body == test::streamed_text(size));
}

// Stopping is the sink's choice and not a failure: send still returns the head in both cases. The
// same client is used twice on purpose, since the first transfer is abandoned with most of its 64
// MiB unread and the next request must work all the same.
TEST_F(HttpClientTest, SinkCanStopAtTheHeadOrInTheBody) {
  server_.on("GET", "/big", [this](const httplib::Request&, httplib::Response& response) {
    server_.stream_body(response, 64 * 1024 * 1024);
  });
  auto client = make_client();
  RecordingSink at_head;
  at_head.stop_at_head = true;
  const auto head = client.send(get_request(server_.url("/big")), at_head);
  ASSERT_TRUE(head) << http_error_debug(head.error());
  EXPECT_EQ(head->status, 200);
  EXPECT_EQ(at_head.body, "");

  // This sink takes a limit of 100 KiB and stops in the body instead of at the head.
  RecordingSink in_body(100 * 1024);
  const auto second = client.send(get_request(server_.url("/big")), in_body);
  ASSERT_TRUE(second) << http_error_debug(second.error());
  // The sink can pass its limit by part of a piece, so the size is checked as a range. The upper
  // bound is generous, yet far below 64 MiB, so reading on after the stop would fail the test.
  EXPECT_GE(in_body.body.size(), 100u * 1024);
  EXPECT_LT(in_body.body.size(), 200u * 1024);
}

TEST_F(HttpClientTest, BodyThatBreaksOffIsABodyErrorAfterWhatArrived) {
  server_.on("GET", "/cut", [](const httplib::Request&, httplib::Response& response) {
    // The response promises 100000 bytes, but the provider writes 10000 on its first call and
    // gives up on the next. The client therefore sees the connection close with 90000 bytes
    // missing.
    response.set_content_provider(100000, "application/octet-stream",
                                  [](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                    if (offset > 0) return false;  // closes the connection
                                    const std::string piece(10000, 'c');
                                    return sink.write(piece.data(), piece.size());
                                  });
  });
  auto client = make_client();
  RecordingSink sink;
  const auto head = client.send(get_request(server_.url("/cut")), sink);
  ASSERT_FALSE(head);
  EXPECT_EQ(head.error().kind, HttpErrorKind::body);
  // The head had already arrived, and an error in the body carries no URL, so its text has no "for
  // url" part.
  EXPECT_EQ(head.error().url, "");
  EXPECT_FALSE(head.error().timed_out);
  EXPECT_TRUE(http_error_text(head.error()).starts_with("request or response body error: "))
      << http_error_text(head.error());
  // What arrived before the break has already reached the sink. A caller that writes to a file
  // must check the result before it treats that data as complete.
  EXPECT_EQ(sink.body, std::string(10000, 'c'));
}

TEST_F(HttpClientTest, GzipIsAskedForAndDecodedOnlyWhenTheProfileAccepts) {
  const std::string text(50000, 'z');
  server_.on("GET", "/text", [&](const httplib::Request&, httplib::Response& response) {
    response.set_content(text, "text/plain");  // compressed when the client asks for gzip
  });
  // The label is false on purpose: the body is plain text, so a client that decodes must fail on
  // it and one that does not must pass it through.
  server_.on("GET", "/labelled", [](const httplib::Request&, httplib::Response& response) {
    response.set_header("Content-Encoding", "gzip");
    response.set_content("not gzip at all", "application/octet-stream");
  });
  auto gzip = make_client(ClientProfile{.accept_gzip = true});
  const auto decoded = gzip.send(get_request(server_.url("/text")));
  ASSERT_TRUE(decoded) << http_error_debug(decoded.error());
  // The header survives decoding, so its presence does not tell a caller that the body is still
  // compressed.
  EXPECT_EQ(find_header(decoded->head.headers, "Content-Encoding"), "gzip");
  EXPECT_EQ(decoded->body, text);
  EXPECT_EQ(server_.requests().back().header("Accept-Encoding"), "gzip");

  const auto broken = gzip.send(get_request(server_.url("/labelled")));
  ASSERT_FALSE(broken);
  // The transfer itself succeeded; only the decoding failed, and that has a kind of its own, apart
  // from body errors.
  EXPECT_EQ(broken.error().kind, HttpErrorKind::decode);
  EXPECT_TRUE(http_error_text(broken.error()).starts_with("error decoding response body: "))
      << http_error_text(broken.error());

  auto raw = make_client();
  // The server still claims gzip, but this profile did not ask for it, so the bytes come back
  // untouched.
  const auto untouched = raw.send(get_request(server_.url("/labelled")));
  ASSERT_TRUE(untouched) << http_error_debug(untouched.error());
  EXPECT_EQ(untouched->body, "not gzip at all");
  EXPECT_EQ(server_.requests().back().header("Accept-Encoding"), std::nullopt);
}

TEST_F(HttpClientTest, MultipartFileIsStreamedFromTheDescriptor) {
  server_.on("POST", "/api/v1/media", [](const httplib::Request&, httplib::Response& response) {
    response.set_content(R"({"id":"1"})", "application/json");
  });
  TempDir dir;
  const std::string content = test::streamed_text(300 * 1024);
  // The test opens the descriptor and closes it itself after send returns, so ownership stays with
  // the caller. It has to remain open for the whole call because the content is read from it
  // during the transfer.
  const int fd = ::open(dir.write("photo.jpg", content).c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  auto client = make_client();
  const auto response =
      client.send(request_with_body("POST", server_.url("/api/v1/media"),
                                    MultipartBody{.parts = {FilePart{.field_name = "file",
                                                                     .file_name = "photo.jpg",
                                                                     .content_type = "image/jpeg",
                                                                     .fd = fd,
                                                                     .size = content.size()}}}));
  ::close(fd);
  ASSERT_TRUE(response) << http_error_debug(response.error());
  const auto request = server_.requests().at(0);
  EXPECT_TRUE(request.header("Content-Type").value_or("").starts_with("multipart/form-data"));
  ASSERT_EQ(request.files.size(), 1u);
  EXPECT_EQ(request.files[0].name, "file");
  EXPECT_EQ(request.files[0].file_name, "photo.jpg");
  EXPECT_EQ(request.files[0].content_type, "image/jpeg");
  EXPECT_TRUE(request.files[0].content == content);
}

// The handler is registered for any method and echoes the one it saw, so the reply itself proves
// which method arrived.
TEST_F(HttpClientTest, MethodsArriveAsSent) {
  server_.on("*", "/thing", [](const httplib::Request& request, httplib::Response& response) {
    response.set_content("method " + request.method, "text/plain");
  });
  auto client = make_client();
  const auto deleted = client.send(request_with_body("DELETE", server_.url("/thing"), NoBody{}));
  const auto put = client.send(request_with_body(
      "PUT", server_.url("/thing"), BytesBody{.content_type = "text/plain", .data = "new"}));
  // The handler sets a body for HEAD as well, but a HEAD response carries none. The client must
  // finish after the head instead of waiting for the announced length.
  const auto head = client.send(request_with_body("HEAD", server_.url("/thing"), NoBody{}));
  ASSERT_TRUE(deleted && put && head);
  EXPECT_EQ(deleted->body, "method DELETE");
  EXPECT_EQ(put->body, "method PUT");
  EXPECT_EQ(head->body, "");
  EXPECT_EQ(head->head.status, 200);
  const auto requests = server_.requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[1].body, "new");
  EXPECT_EQ(requests[2].method, "HEAD");

  // A space would split the method into two words in the request line. It is refused while
  // building, and the unchanged count of three below shows that nothing was sent.
  const auto bad = client.send(request_with_body("GE T", server_.url("/thing"), NoBody{}));
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().kind, HttpErrorKind::builder);
  EXPECT_EQ(server_.request_count(), 3u);
}

TEST_F(HttpClientTest, HeaderThatCannotStandInARequestFailsBeforeSending) {
  // CR and LF end a header line, so the first value would otherwise add a header of its own; a
  // NUL, a space or colon in the name, and an empty name are refused as well. The NUL row passes
  // its length, 14, because the literal would otherwise be cut after "abc".
  const Header rows[] = {
      {"Authorization", "Bearer abc\r\nX-Injected: 1"},
      {"Authorization", "Bearer abc\ndef"},
      {"Authorization", "Bearer abc\rdef"},
      {"Authorization", std::string("Bearer abc\0def", 14)},
      {"X-Bad Name", "value"},
      {"X-Bad:Name", "value"},
      {"", "value"},
  };
  auto client = make_client();
  for (const auto& header : rows) {
    SCOPED_TRACE(header.name + "=" + header.value);
    const auto response = client.send(get_request(server_.url("/"), {header}));
    ASSERT_FALSE(response);
    EXPECT_EQ(response.error().kind, HttpErrorKind::builder);
    // The values that hold a token all contain "abc", so this checks that the cause does not
    // repeat it.
    EXPECT_EQ(response.error().cause.find("abc"), std::string::npos);
  }
  EXPECT_EQ(server_.request_count(), 0u);
}

// The text quotes the URL when it could be parsed and only its scheme is refused. When parsing
// itself fails, as with an empty host, a missing scheme or a space in the host, there is no parsed
// URL to show and the text has just the reason.
TEST(HttpClientUrl, OnlyHttpAndHttpsUrlsWithAHostAreSent) {
  struct Row {
    std::string url;
    std::string text;
  };
  const Row rows[] = {
      {"ftp://127.0.0.1/file",
       "builder error for url (ftp://127.0.0.1/file): URL scheme is not allowed"},
      {"file:///etc/passwd",
       "builder error for url (file:///etc/passwd): URL scheme is not allowed"},
      {"gopher://127.0.0.1:1/",
       "builder error for url (gopher://127.0.0.1:1/): URL scheme is not allowed"},
      {"http://", "builder error: empty host"},
      {"mailto:someone@example.com",
       "builder error for url (mailto:someone@example.com): URL scheme is not allowed"},
      {"127.0.0.1/path", "builder error: relative URL without a base"},
      {"", "builder error: relative URL without a base"},
      {"http://a b/", "builder error: invalid domain character"},
  };
  auto client = make_client();
  for (const auto& row : rows) {
    SCOPED_TRACE(row.url);
    const auto response = client.send(get_request(row.url));
    ASSERT_FALSE(response);
    EXPECT_EQ(response.error().kind, HttpErrorKind::builder);
    EXPECT_EQ(http_error_text(response.error()), row.text);
  }
}

TEST(HttpClientErrors, UserAgentThatCannotStandInAHeaderFailsTheCreation) {
  // The agent string is checked when the client is created, not at the first request, so the
  // caller learns of it before anything is sent.
  const auto client = HttpClient::create(ClientProfile{.user_agent = "agent\r\nX-Injected: 1"});
  ASSERT_FALSE(client);
  EXPECT_EQ(client.error().kind, HttpErrorKind::builder);
}

TEST(HttpClientErrors, RefusedConnectionIsASendingError) {
  // The inner block destroys the temporary server at its closing brace, which frees the port
  // before the client tries it.
  int port = 0;
  { port = FakeServer().port(); }  // a port that nothing listens on any more
  auto client = make_client();
  const auto url = "http://127.0.0.1:" + std::to_string(port) + "/";
  const auto response = client.send(get_request(url));
  ASSERT_FALSE(response);
  EXPECT_EQ(response.error().kind, HttpErrorKind::request);
  EXPECT_EQ(response.error().url, url);
  // Only the part up to the cause is compared, since the wording after it comes from below this
  // client.
  EXPECT_TRUE(http_error_text(response.error())
                  .starts_with("error sending request for url (" + url + "): "))
      << http_error_text(response.error());
}

// The two forms treat gaps differently. An empty URL drops "for url (...)" from the text and shows
// as None in the debug form; an empty cause drops the colon from the text and shows as "" in the
// debug form. The timed_out flag is visible in the debug form alone.
TEST(HttpClientErrors, TextAndDebugFormShowWhatIsKnown) {
  struct Row {
    HttpError error;
    std::string text;
    std::string debug;
  };
  const auto error = [](HttpErrorKind kind, std::string url, std::string cause, bool timed_out) {
    HttpError made;
    made.kind = kind;
    made.url = std::move(url);
    made.cause = std::move(cause);
    made.timed_out = timed_out;
    return made;
  };
  const Row rows[] = {
      {error(HttpErrorKind::builder, "", "", false), "builder error",
       R"(HttpError { kind: Builder, url: None, cause: "", timed_out: false })"},
      {error(HttpErrorKind::request, "http://h/", "operation timed out", true),
       "error sending request for url (http://h/): operation timed out",
       R"(HttpError { kind: Request, url: "http://h/", cause: "operation timed out", timed_out: true })"},
      {error(HttpErrorKind::redirect, "http://h/r", "too many redirects", false),
       "error following redirect for url (http://h/r): too many redirects",
       R"(HttpError { kind: Redirect, url: "http://h/r", cause: "too many redirects", timed_out: false })"},
      {error(HttpErrorKind::decode, "", "operation timed out", true),
       "error decoding response body: operation timed out",
       R"(HttpError { kind: Decode, url: None, cause: "operation timed out", timed_out: true })"},
      {error(HttpErrorKind::body, "http://h/", "", false),
       "request or response body error for url (http://h/)",
       R"(HttpError { kind: Body, url: "http://h/", cause: "", timed_out: false })"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(http_error_text(row.error), row.text);
    EXPECT_EQ(http_error_debug(row.error), row.debug);
  }
}

}  // namespace
}  // namespace quillpost::net
