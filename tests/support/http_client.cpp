/*
 * Each request opens a new loopback connection, sends the whole text and collects the answer until
 * the server closes or stays silent too long. The GET, POST and digest builders therefore ask for
 * Connection: close, while a raw request must bring that about itself. The reply comes back as one
 * string, header included, which the body, status and chunk helpers then take apart. A digest
 * login takes two connections: an unauthenticated GET to obtain the nonce, then the real request
 * with the computed answer.
 */
#include "http_client.h"

#include <openssl/evp.h>

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

std::string exchange(int port, const std::string &request, bool cut)
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return "";
    // The limit applies to each recv, not to the whole exchange. When it expires the loop ends and
    // what has arrived so far is returned.
    timeval tv{20, 0}; // a hang, not speed
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<uint16_t>(port));
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string out;
    // MSG_NOSIGNAL turns a server that has already closed into a send error instead of a SIGPIPE
    // that would end the test program. A failed or partial send leaves the answer empty.
    if (connect(fd, reinterpret_cast<sockaddr *>(&sa), sizeof sa) == 0 &&
        send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
        if (cut)
            shutdown(fd, SHUT_WR);
        char buf[65536];
        ssize_t n;
        // A child's end (SIGCHLD) may interrupt the wait.
        while ((n = recv(fd, buf, sizeof buf, 0)) > 0 || (n < 0 && errno == EINTR))
            if (n > 0)
                out.append(buf, static_cast<size_t>(n));
    }
    close(fd);
    return out;
}

std::string md5_hex(const std::string &text)
{
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_Digest(text.data(), text.size(), md, &len, EVP_md5(), nullptr);
    char hex[3];
    std::string out;
    for (unsigned int i = 0; i < len; ++i) {
        snprintf(hex, sizeof hex, "%02x", md[i]);
        out += hex;
    }
    return out;
}

} // namespace

std::string http_raw(int port, const std::string &request)
{
    return exchange(port, request, false);
}

std::string http_raw_cut(int port, const std::string &request)
{
    return exchange(port, request, true);
}

std::string http_get(int port, const std::string &uri)
{
    return http_raw(port, "GET " + uri + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
}

std::string http_post(int port, const std::string &uri, const std::string &body)
{
    return http_raw(port, "POST " + uri + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\nContent-Length: " +
                              std::to_string(body.size()) + "\r\n\r\n" + body);
}

std::string http_body(const std::string &reply)
{
    size_t pos = reply.find("\r\n\r\n");
    return pos == std::string::npos ? std::string() : reply.substr(pos + 4);
}

int http_status(const std::string &reply)
{
    // In "HTTP/1.1 200 OK" the version and the space take 9 characters, so the code is at offsets
    // 9 to 11.
    return reply.size() > 12 ? std::atoi(reply.substr(9, 3).c_str()) : 0;
}

std::string http_unchunk(const std::string &reply)
{
    size_t pos = reply.find("\r\n\r\n");
    if (pos == std::string::npos)
        return "";
    pos += 4;
    std::string body;
    for (;;) {
        size_t eol = reply.find("\r\n", pos);
        if (eol == std::string::npos)
            return body;
        // stoul stops at the first character that is not a hex digit, so a chunk extension is
        // ignored; a size line without a number throws.
        size_t len = std::stoul(reply.substr(pos, eol - pos), nullptr, 16);
        if (len == 0)
            return body;
        body += reply.substr(eol + 2, len);
        // Skips the line end after the size, the data and the line end after the data. For
        // "5\r\nhello\r\n0\r\n" starting at 0, eol is 1 and the next size line is at 1 + 2 + 5 + 2
        // = 10.
        pos = eol + 2 + len + 2;
    }
}

int free_loopback_port()
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return 0;
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(sa);
    // sa still holds port 0 here, so bind lets the kernel choose one and getsockname writes the
    // choice back into sa.
    int port = bind(fd, reinterpret_cast<sockaddr *>(&sa), sizeof(sa)) == 0 &&
                       getsockname(fd, reinterpret_cast<sockaddr *>(&sa), &len) == 0
                   ? ntohs(sa.sin_port)
                   : 0;
    close(fd);
    return port;
}

std::string digest_answer(int port, const std::string &method, const std::string &uri, const std::string &body,
                          const std::string &user, const std::string &realm, const std::string &pass,
                          const std::string &nonce)
{
    std::string ha1 = md5_hex(user + ":" + realm + ":" + pass);
    std::string ha2 = md5_hex(method + ":" + uri);
    // The count, cnonce and qop hashed here must match those in the header below, or the server
    // computes another response. With qop auth the body is not part of the hash.
    std::string resp = md5_hex(ha1 + ":" + nonce + ":00000001:abcdef:auth:" + ha2);
    return http_raw(port, method + " " + uri + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
                          "Content-Length: " + std::to_string(body.size()) + "\r\n"
                          "Authorization: Digest username=\"" + user + "\", realm=\"" + realm + "\", nonce=\"" +
                          nonce + "\", uri=\"" + uri + "\", qop=auth, nc=00000001, cnonce=\"abcdef\", response=\"" +
                          resp + "\"\r\n\r\n" + body);
}

std::string digest_request(int port, const std::string &method, const std::string &uri, const std::string &body,
                           const std::string &user, const std::string &realm, const std::string &pass)
{
    std::string challenge = http_get(port, uri);
    size_t n = challenge.find("nonce=\"");
    if (n == std::string::npos)
        return challenge;
    // The value starts 7 characters after n, past the name, the equals sign and the quote. With n
    // at 100 and the closing quote at 139, the length is 139 - 100 - 7 = 32.
    std::string nonce = challenge.substr(n + 7, challenge.find('"', n + 7) - n - 7);
    return digest_answer(port, method, uri, body, user, realm, pass, nonce);
}
