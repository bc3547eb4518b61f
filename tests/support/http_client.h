// A small blocking HTTP client for tests: one request per connection on
// 127.0.0.1, the whole reply as it came (a 20 s receive limit is a hang).
#pragma once

#include <string>

// Sends the raw request; the raw reply (empty when nothing answered).
std::string http_raw(int port, const std::string &request);
std::string http_get(int port, const std::string &uri);
std::string http_post(int port, const std::string &uri, const std::string &body);
// The body of a chunked reply.
std::string http_unchunk(const std::string &reply);
// The body of a reply (after its header), as it came.
std::string http_body(const std::string &reply);
