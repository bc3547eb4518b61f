// A plain HTTP client on 127.0.0.1 (digest logins too) for the tests of the
// web server, and a free port there for the tests of other servers.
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
// A request with a digest answer (qop auth, the user's password) to the
// nonce given.
std::string digest_answer(int port, const std::string &method, const std::string &uri, const std::string &body,
                          const std::string &user, const std::string &realm, const std::string &pass,
                          const std::string &nonce);
// The same to the nonce of the server's challenge (a GET of the URI first);
// the challenge's reply when it gives none.
std::string digest_request(int port, const std::string &method, const std::string &uri, const std::string &body,
                           const std::string &user, const std::string &realm, const std::string &pass);
// The body of a reply (after its header), as it came.
std::string http_body(const std::string &reply);
// The status code of a reply (0 when it has no status line).
int http_status(const std::string &reply);
// The body of a chunked reply.
std::string http_unchunk(const std::string &reply);
// A port of 127.0.0.1 that nothing listens on now (0 when none is found).
int free_loopback_port();
