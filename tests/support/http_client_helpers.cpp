/*
 * Builds clients and requests for tests and checks streamed bodies: RecordingSink gathers what
 * arrives, and streamed_text gives the text to compare it with.
 */
#include "support/http_client_helpers.hpp"

#include <algorithm>
#include <stdexcept>

#include "support/fake_server.hpp"

namespace quillpost::test {

net::HttpClient make_client(net::ClientProfile profile) {
  auto client = net::HttpClient::create(std::move(profile));
  if (!client) throw std::runtime_error(net::http_error_debug(client.error()));
  return std::move(*client);
}

net::Request get_request(std::string url, std::vector<net::Header> headers) {
  net::Request request;
  request.url = std::move(url);
  request.headers = std::move(headers);
  return request;
}

net::Request request_with_body(std::string method, std::string url, net::RequestBody body,
                               std::vector<net::Header> headers) {
  net::Request request;
  request.method = std::move(method);
  request.url = std::move(url);
  request.headers = std::move(headers);
  request.body = std::move(body);
  return request;
}

// Returning false asks the client to stop before the body.
bool RecordingSink::on_head(const net::ResponseHead& head) {
  heads.push_back(head.status);
  return !stop_at_head;
}

bool RecordingSink::on_body(std::string_view piece) {
  body.append(piece);
  largest_piece = std::max(largest_piece, piece.size());
  // The piece that reaches the limit is kept whole, so body can end up longer than stop_after_:
  // with a limit of 10, two pieces of 8 bytes leave 16.
  return body.size() < stop_after_;
}

// Uses the server's own byte formula, so both sides agree at every offset.
std::string streamed_text(std::size_t size) {
  std::string text(size, '\0');
  for (std::size_t i = 0; i < size; ++i) text[i] = streamed_byte(i);
  return text;
}

}  // namespace quillpost::test
