/*
 * Answers HTTP requests from a background thread and keeps a record of what clients sent. Each
 * routed request passes through one lambda that calls record and then dispatch, which picks a
 * handler by method and path and runs it on a server thread. mutex_ guards the handlers, the
 * recorded requests and stopped_, because the test's thread uses them at the same time. Handlers
 * can call hold, stream_body or stall_body to shape the timing and size of an answer, and the
 * destructor wakes those that wait before it joins the thread.
 */
#include "support/fake_server.hpp"

#include <algorithm>
#include <stdexcept>

namespace quillpost::test {

std::optional<std::string> RecordedRequest::header(const std::string& name) const {
  const auto found = headers.find(name);
  if (found == headers.end()) return std::nullopt;
  return found->second;
}

// The first term repeats every 26 bytes; the second shifts the pattern by one letter per 8192
// bytes, so that a lost or repeated block shows. Offset 0 gives 'a', offset 1 gives 'h', and
// offset 8192 gives 57345 % 26 = 15, 'p'.
char streamed_byte(std::uint64_t offset) {
  return static_cast<char>('a' + (offset * 7 + offset / 8192) % 26);
}

FakeServer::FakeServer() : FakeServer(std::make_unique<httplib::Server>(), "http") {}

FakeServer::FakeServer(const CertificateFiles& certificates)
    : FakeServer(std::make_unique<httplib::SSLServer>(certificates.cert_file.c_str(),
                                                      certificates.key_file.c_str()),
                 "https") {}

FakeServer::FakeServer(std::unique_ptr<httplib::Server> server, std::string scheme)
    : server_(std::move(server)), scheme_(std::move(scheme)) {
  if (!server_->is_valid()) throw std::runtime_error("the fake server cannot start");
  // Short, so that a connection a client keeps open never delays the stop much.
  server_->set_keep_alive_timeout(1);
  // Recording comes first, so a request that ends in a 404 is still listed.
  const auto answer = [this](const httplib::Request& request, httplib::Response& response) {
    record(request);
    dispatch(request, response);
  };
  const std::string any = ".*";
  // httplib sends HEAD requests here too, but dispatch still looks them up as "HEAD".
  server_->Get(any, answer);
  server_->Post(any, answer);
  server_->Put(any, answer);
  server_->Patch(any, answer);
  server_->Delete(any, answer);
  server_->Options(any, answer);
  // httplib has no registration call for CONNECT, so it is caught before routing. Unhandled lets
  // the other methods go on to the catch-all routes above.
  server_->set_pre_routing_handler(
      [answer](const httplib::Request& request, httplib::Response& response) {
        if (request.method != "CONNECT") return httplib::Server::HandlerResponse::Unhandled;
        answer(request, response);
        return httplib::Server::HandlerResponse::Handled;
      });
  // Binding happens before the thread starts, so port_ is final before any request or call to url.
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("the fake server cannot bind");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  // The socket already listens; waiting for the accept loop makes stop() safe.
  while (!server_->is_running()) std::this_thread::yield();
}

// The order matters: a handler blocked in hold would otherwise keep the join waiting until its
// limit passes. Once the join returns, no handler can touch the members about to be destroyed.
FakeServer::~FakeServer() {
  {
    const std::lock_guard lock(mutex_);
    stopped_ = true;
  }
  stopped_changed_.notify_all();
  server_->stop();
  thread_.join();
}

std::string FakeServer::url(std::string_view path) const {
  return scheme_ + "://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

void FakeServer::on(std::string method, std::string path, Handler handler) {
  const std::lock_guard lock(mutex_);
  // A second call with the same method and path replaces the earlier handler.
  handlers_[{std::move(method), std::move(path)}] = std::move(handler);
}

std::vector<RecordedRequest> FakeServer::requests() const {
  const std::lock_guard lock(mutex_);
  return requests_;
}

std::size_t FakeServer::request_count() const {
  const std::lock_guard lock(mutex_);
  return requests_.size();
}

void FakeServer::record(const httplib::Request& request) {
  RecordedRequest recorded{.method = request.method,
                           .path = request.path,
                           .target = request.target,
                           .params = {request.params.begin(), request.params.end()},
                           .headers = request.headers,
                           .body = request.body,
                           .files = {},
                           .remote_port = request.remote_port};
  for (const auto& [name, file] : request.files) {
    recorded.files.push_back(RecordedFile{.name = file.name,
                                          .file_name = file.filename,
                                          .content_type = file.content_type,
                                          .content = file.content});
  }
  if (!recorded.files.empty()) recorded.body.clear();
  const std::lock_guard lock(mutex_);
  requests_.push_back(std::move(recorded));
}

void FakeServer::dispatch(const httplib::Request& request, httplib::Response& response) {
  Handler handler;
  {
    // The handler is copied under the lock and called after its release, because it may call hold,
    // which takes the same mutex.
    const std::lock_guard lock(mutex_);
    // Tried from most to least specific, and an exact path beats an exact method: for GET /a, a
    // handler for ("*", "/a") wins over one for ("GET", "*").
    for (const auto& key :
         {std::pair{request.method, request.path}, std::pair{std::string("*"), request.path},
          std::pair{request.method, std::string("*")},
          std::pair{std::string("*"), std::string("*")}}) {
      if (const auto found = handlers_.find(key); found != handlers_.end()) {
        handler = found->second;
        break;
      }
    }
  }
  if (!handler) {
    response.status = 404;
    return;
  }
  handler(request, response);
}

void FakeServer::hold(std::chrono::milliseconds limit) const {
  std::unique_lock lock(mutex_);
  // The predicate makes this return at once when the server has already stopped, and ignores
  // spurious wake-ups.
  stopped_changed_.wait_for(lock, limit, [this] { return stopped_; });
}

void FakeServer::stream_body(httplib::Response& response, std::uint64_t size,
                             std::string content_type) const {
  // httplib calls the provider again with an advanced offset until size bytes are sent: 100000
  // bytes go out as 65536 and then 34464.
  response.set_content_provider(
      static_cast<std::size_t>(size), std::move(content_type),
      [](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
        std::string piece(std::min<std::size_t>(length, 64 * 1024), '\0');
        for (std::size_t i = 0; i < piece.size(); ++i) piece[i] = streamed_byte(offset + i);
        return sink.write(piece.data(), piece.size());
      });
}

void FakeServer::stall_body(httplib::Response& response, std::string first_part,
                            std::uint64_t declared_size) const {
  // The provider runs after the handler has returned, so it owns first_part. declared_size must be
  // larger than first_part, or there is no second call and nothing stalls. Returning false after
  // hold ends the response short of its declared size; that also happens when hold's default limit
  // of 30 seconds passes.
  response.set_content_provider(
      static_cast<std::size_t>(declared_size), "application/octet-stream",
      [this, first_part = std::move(first_part)](std::size_t offset, std::size_t /*length*/,
                                                 httplib::DataSink& sink) {
        if (offset < first_part.size()) {
          return sink.write(first_part.data() + offset, first_part.size() - offset);
        }
        hold();
        return false;
      });
}

}  // namespace quillpost::test
