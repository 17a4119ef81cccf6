// In-process fake HTTP and HTTPS servers on 127.0.0.1, on a port the system
// picks. Every request is recorded; tests set the handlers. A server is ready
// when its constructor returns and stops in its destructor.
#pragma once

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "support/test_ca.hpp"

namespace quillpost::test {

// One part of a multipart/form-data body as the server received it.
struct RecordedFile {
  std::string name;
  std::string file_name;
  std::string content_type;
  std::string content;
};

struct RecordedRequest {
  std::string method;
  std::string path;    // decoded, without the query; through a proxy the absolute URL
  std::string target;  // the request target exactly as received
  std::multimap<std::string, std::string> params;  // query (and form) parameters
  httplib::Headers headers;                        // names compare ignoring case
  std::string body;                                // empty for a multipart body
  std::vector<RecordedFile> files;                 // the parts of a multipart body
  int remote_port = -1;                            // the client's side of the connection

  // The first value of the header, if any.
  [[nodiscard]] std::optional<std::string> header(const std::string& name) const;
};

using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

class FakeServer {
 public:
  // A plain HTTP server.
  FakeServer();
  // An HTTPS server presenting the certificate and key of certificates.
  explicit FakeServer(const CertificateFiles& certificates);
  ~FakeServer();
  FakeServer(const FakeServer&) = delete;
  FakeServer& operator=(const FakeServer&) = delete;

  [[nodiscard]] int port() const { return port_; }
  // "http://127.0.0.1:PORT" (or https) followed by path.
  [[nodiscard]] std::string url(std::string_view path = "/") const;

  // Answers requests with this method and exactly this path (decoded, without
  // the query); "*" as method or path matches any. The most specific handler
  // wins; without one the answer is 404. Also for CONNECT, whose path is the
  // target "host:port". Safe to call while the server runs.
  void on(std::string method, std::string path, Handler handler);

  // Every request received so far, in order of arrival.
  [[nodiscard]] std::vector<RecordedRequest> requests() const;
  [[nodiscard]] std::size_t request_count() const;

  // For handlers: blocks until the server stops or limit passes, e.g. to hold
  // back a response head past a client's time-out.
  void hold(std::chrono::milliseconds limit = std::chrono::seconds(30)) const;

  // For handlers: a body of size bytes (streamed_byte(i) at offset i) produced
  // in pieces of at most 64 KiB, never held whole.
  void stream_body(httplib::Response& response, std::uint64_t size,
                   std::string content_type = "application/octet-stream") const;
  // For handlers: announces declared_size bytes, sends first_part, then sends
  // nothing more until the server stops.
  void stall_body(httplib::Response& response, std::string first_part,
                  std::uint64_t declared_size) const;

 private:
  explicit FakeServer(std::unique_ptr<httplib::Server> server, std::string scheme);
  void dispatch(const httplib::Request& request, httplib::Response& response);
  void record(const httplib::Request& request);

  std::unique_ptr<httplib::Server> server_;
  std::string scheme_;
  int port_ = 0;
  std::thread thread_;

  mutable std::mutex mutex_;
  mutable std::condition_variable stopped_changed_;
  bool stopped_ = false;
  std::map<std::pair<std::string, std::string>, Handler> handlers_;
  std::vector<RecordedRequest> requests_;
};

// The byte at offset of FakeServer::stream_body's bodies.
[[nodiscard]] char streamed_byte(std::uint64_t offset);

}  // namespace quillpost::test
