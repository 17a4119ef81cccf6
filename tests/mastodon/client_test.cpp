/*
 * Runs the Mastodon client against a local fake server and checks both sides of the exchange: what
 * the server recorded and what the caller got back. A typical test registers a canned JSON reply
 * with answer, opens a client on the server's own address through credentials_for, makes the call,
 * and then reads server.requests(). Failures are compared through mastodon_error_debug, so the
 * exact debug text is part of what these tests fix. The timeout and media type tests need no
 * server.
 */
#include "quillpost/mastodon/client.hpp"

#include <gtest/gtest.h>

#include "support/fake_server.hpp"
#include "support/temp_dir.hpp"

namespace quillpost {
namespace {

using test::FakeServer;

// The suffix goes straight onto the end of the base, so a test can give it a trailing slash.
// "the-token" is the value that later has to show up in the Authorization header, and must not
// show up in error text.
MastodonCredentials credentials_for(const FakeServer& server, std::string suffix = "") {
  return {server.url("") + suffix, "id", "secret", "urn:ietf:wg:oauth:2.0:oob", "the-token"};
}

// The handler runs after this function has returned, so it captures status and body by value. Only
// POST to exactly this path is answered this way.
void answer(FakeServer& server, std::string path, int status, std::string body) {
  server.on("POST", std::move(path),
            [status, body](const httplib::Request&, httplib::Response& response) {
              response.status = status;
              response.set_content(body, "application/json");
            });
}

TEST(MastodonClient, PostsTheStatusAsCompactJsonWithTheCommonHeaders) {
  FakeServer server;
  answer(server, "/api/v1/statuses", 200, R"({"id":"109","content":"<p>x</p>"})");
  auto client = open_mastodon_client(credentials_for(server));

  // The text mixes a non-ASCII letter, quotes and a line feed to exercise the JSON writer: quotes
  // and line feed come out escaped, while the letter stays as raw UTF-8.
  auto status = client.post_status("caf\u00e9 \"quoted\"\nline", {});
  ASSERT_TRUE(status) << mastodon_error_debug(status.error());
  EXPECT_EQ(status->id, "109");
  auto media = client.post_status("with media", {"1", "22"});
  ASSERT_TRUE(media);

  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  // Whole bodies are compared, so key order and the absence of spaces matter too. An empty media
  // list is still written as [] and not left out.
  EXPECT_EQ(requests[0].body, "{\"status\":\"caf\u00e9 \\\"quoted\\\"\\nline\",\"media_ids\":[]}");
  EXPECT_EQ(requests[1].body, R"({"status":"with media","media_ids":["1","22"]})");
  const auto& request = requests[0];
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.header("Authorization"), "Bearer the-token");
  EXPECT_EQ(request.header("Content-Type"), "application/json");
  EXPECT_EQ(request.header("Accept"), "*/*");
  EXPECT_EQ(request.header("Accept-Encoding"), "gzip");
  // Only the prefix is checked, because the rest depends on the installed libcurl.
  EXPECT_TRUE(request.header("User-Agent").value_or("").starts_with("libcurl/"));
  // Both requests went over one connection.
  EXPECT_EQ(requests[0].remote_port, requests[1].remote_port);
}

TEST(MastodonClient, WaitsThirtySecondsForTheHeadAndAgainForTheWholeBody) {
  using namespace std::chrono_literals;
  // The limits are read from the profile, so the test does not have to sit through a real timeout.
  const auto profile = mastodon_client_profile();
  EXPECT_EQ(profile.head_timeout, 30s);
  EXPECT_EQ(profile.body_timeout, 30s);
  EXPECT_EQ(profile.body_read_timeout, 0s);
}

TEST(MastodonClient, JoinsTheBaseAsTyped) {
  FakeServer server;
  // A base ending in "/" followed by "/api/v1/statuses" gives two slashes. The reply is registered
  // under that doubled path, so a client that tidied the base would miss it and the post would
  // fail.
  answer(server, "//api/v1/statuses", 200, R"({"id":"1"})");
  auto client = open_mastodon_client(credentials_for(server, "/"));
  ASSERT_TRUE(client.post_status("x", {}));
  EXPECT_EQ(server.requests().at(0).target, "//api/v1/statuses");
}

// The body alone decides the outcome: a 500 carrying an id succeeds, while a 200 carrying an array
// is a Json error. An error member gives an Api error, with error_description shown as None when
// absent. In the row where both id and error have the wrong type, the id is the one reported.
TEST(MastodonClient, StatusReplyIsReadWhateverItsStatus) {
  struct Row {
    int status;
    std::string body;
    std::string result;  // the id, or the error's debug form
  };
  const Row rows[] = {
      {500, R"({"id":"7"})", "7"},
      {422, R"({"error":"Validation failed: Text can't be blank"})",
       R"(Api { error: Some("Validation failed: Text can\'t be blank"), error_description: None })"},
      {401, R"({"error":"invalid_token","error_description":"The access token is invalid"})",
       R"(Api { error: Some("invalid_token"), error_description: Some("The access token is invalid") })"},
      {200, "[1]", R"(Json("invalid type: array, expected a map"))"},
      {200, R"({"id":7,"error":3})", R"(Json("invalid type: number for `id`, expected a string"))"},
      {502, "<html>bad gateway</html>",
       R"(Json("parse error at line 1, column 1: syntax error while parsing value - invalid literal; last read: \'<\'"))"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.body);
    FakeServer server;
    answer(server, "/api/v1/statuses", row.status, row.body);
    auto client = open_mastodon_client(credentials_for(server));
    auto status = client.post_status("x", {});
    // Success and failure are folded into one string, so a row expecting an id also fails visibly,
    // with the debug text, when an error comes back.
    EXPECT_EQ(status ? status->id : mastodon_error_debug(status.error()), row.result);
  }
}

TEST(MastodonClient, TransportFailureIsAnHttpErrorWithoutTheToken) {
  // Nothing is expected to listen on port 1, so the connection fails after the request was built.
  // That is why the full URL is in the message.
  MastodonCredentials credentials{"http://127.0.0.1:1", "id", "secret", "oob", "the-token"};
  auto client = open_mastodon_client(credentials);
  auto status = client.post_status("x", {});
  ASSERT_FALSE(status);
  const auto debug = mastodon_error_debug(status.error());
  EXPECT_TRUE(debug.starts_with(
      "Http(\"error sending request for url (http://127.0.0.1:1/api/v1/statuses)"))
      << debug;
  EXPECT_EQ(debug.find("the-token"), std::string::npos);

  // Without a scheme the base gives no absolute URL. The call fails while the request is being
  // built, hence "builder error" instead of "error sending request".
  MastodonCredentials no_scheme{"mastodon.example", "id", "secret", "oob", "t"};
  auto refused = open_mastodon_client(no_scheme).post_status("x", {});
  ASSERT_FALSE(refused);
  EXPECT_TRUE(mastodon_error_debug(refused.error()).starts_with("Http(\"builder error"));
}

TEST(MastodonClient, UploadsTheFileAsTheMultipartPartFile) {
  FakeServer server;
  answer(server, "/api/v1/media", 200, R"({"id":"55","type":"video"})");
  test::TempDir dir;
  // The explicit length of 8 (one NUL, six letters, one 0xFF) is needed because the string would
  // otherwise end at the leading NUL. These bytes show that the upload is binary-clean.
  const auto path = dir.write("clip.MP4", std::string("\0binary\xff", 8));
  auto client = open_mastodon_client(credentials_for(server));

  auto attachment = client.upload_media(path);
  ASSERT_TRUE(attachment) << mastodon_error_debug(attachment.error());
  EXPECT_EQ(attachment->id, "55");
  const auto request = server.requests().at(0);
  EXPECT_EQ(request.header("Authorization"), "Bearer the-token");
  ASSERT_EQ(request.files.size(), 1u);
  EXPECT_EQ(request.files[0].name, "file");
  // The name is sent with its case kept, although the type below is found from "MP4" regardless of
  // case.
  EXPECT_EQ(request.files[0].file_name, "clip.MP4");
  EXPECT_EQ(request.files[0].content_type, "video/mp4");
  EXPECT_EQ(request.files[0].content, std::string("\0binary\xff", 8));
}

// Uploads judge the HTTP status first, unlike status posts: 422 and 503 fail even though their
// bodies hold a usable id. The body is looked at once the status is a success, which is how the
// 200 row becomes an Api error. A code without a known reason phrase, such as 599, gets a
// placeholder.
TEST(MastodonClient, UploadFailures) {
  struct Row {
    int status;
    std::string body;
    std::string debug;
  };
  const Row rows[] = {
      {422, R"({"id":"1"})", "ClientError(422 Unprocessable Entity)"},
      {404, "", "ClientError(404 Not Found)"},
      {503, R"({"id":"1"})", "ServerError(503 Service Unavailable)"},
      {599, "", "ServerError(599 <unknown status code>)"},
      {200, R"({"error":"File type not supported"})",
       R"(Api { error: Some("File type not supported"), error_description: None })"},
  };
  test::TempDir dir;
  const auto path = dir.write("photo.jpg", "jpeg");
  for (const auto& row : rows) {
    SCOPED_TRACE(row.status);
    FakeServer server;
    answer(server, "/api/v1/media", row.status, row.body);
    auto attachment = open_mastodon_client(credentials_for(server)).upload_media(path);
    ASSERT_FALSE(attachment);
    EXPECT_EQ(mastodon_error_debug(attachment.error()), row.debug);
  }
}

TEST(MastodonClient, UnreadableFileFailsBeforeAnythingIsSent) {
  FakeServer server;
  test::TempDir dir;
  auto attachment =
      open_mastodon_client(credentials_for(server)).upload_media(dir.file("missing.png"));
  ASSERT_FALSE(attachment);
  EXPECT_EQ(mastodon_error_debug(attachment.error()),
            R"(Io(Os { code: 2, message: "No such file or directory" }))");
  // A count of zero shows that the file is opened before the request goes out, so a missing file
  // leaves nothing behind on the server.
  EXPECT_EQ(server.request_count(), 0u);
}

TEST(MediaType, ComesFromTheExtension) {
  // The text after the last dot decides, in either case: "a.b.webm" is looked up as webm. A name
  // whose only dot comes first has no extension, and one ending in a dot has an empty one; both
  // fall back to the octet-stream type, as unknown extensions do.
  const std::pair<std::string, std::string> rows[] = {
      {"a.jpg", "image/jpeg"},
      {"A.JPEG", "image/jpeg"},
      {"x.png", "image/png"},
      {"anim.gif", "image/gif"},
      {"v.Mp4", "video/mp4"},
      {"a.b.webm", "video/webm"},
      {"mov.mov", "video/quicktime"},
      {"noextension", "application/octet-stream"},
      {".mp4", "application/octet-stream"},
      {"name.", "application/octet-stream"},
      {"x.unknownext", "application/octet-stream"},
      {"", "application/octet-stream"},
  };
  for (const auto& [name, type] : rows) {
    EXPECT_EQ(media_type_for_file_name(name), type) << name;
  }
}

}  // namespace
}  // namespace quillpost
