// A plain HTTP client on 127.0.0.1 for the tests of the web server, and a
// free port there for the tests of other servers.
#pragma once
#include <string>

// A raw HTTP exchange: the request as given, the whole answer until the
// server closes (empty when it closed without one).
std::string http_raw(int port, const std::string &request);
// The same, but the sending side is closed after the request, as a link that
// drops mid-body leaves it; the answer is still read.
std::string http_raw_cut(int port, const std::string &request);
std::string http_get(int port, const std::string &uri);
std::string http_post(int port, const std::string &uri, const std::string &body);
// The body of a chunked reply.
std::string http_unchunk(const std::string &reply);
// A port of 127.0.0.1 that nothing listens on now (0 when none is found).
int free_loopback_port();
