// The embedded web server kit that zntserver is written against, on CivetWeb.
//
// The program creates one server with an event handler, sets its options by
// name, then polls it. Requests that the program claims (see
// web_set_uri_filter) are handed from CivetWeb's worker to the polling
// thread, which runs the event handler into a reply buffer that the worker
// then sends; so the handler runs one request at a time on the poller's
// thread, while file downloads never wait for it. A request the program does
// not claim, or leaves unanswered, is served as a file by CivetWeb's own file
// sending (the kernel's sendfile for the whole file), but only under the
// prefixes of the url_rewrites option and inside their folders: the file is
// opened and checked where it really lies, and that open file is what is
// sent, so no link on a card reaches outside it; everything else is 404.
// With dav_auth_file set, the writing methods are CivetWeb's own.
//
// Off unless an option turns it on: CGI, SSI, directory listing, WebDAV
// methods (dav_auth_file), cross-origin replies. The document root itself is
// never served.
#pragma once
#include <cstddef>
#include <ctime>

struct web_server;

// What the event handler sees of a request; valid during the event only.
struct web_connection {
    const char *request_method;
    const char *uri;          // decoded, dot segments removed
    const char *query_string; // null when there is none
    const char *content;      // the whole body (terminated), may be empty
    size_t content_len;
    void *server_param;
    void *kit; // the adapter's own state of this request
};

enum web_event {
    WEB_POLL = 100,
    WEB_CONNECT = 101,
    WEB_AUTH = 102,
    WEB_REQUEST = 103,
};

// Returns 1 when the request was handled (answered or refused), 0 when not.
typedef int (*web_handler_t)(web_connection *conn, web_event ev);
// Whether the program wants to handle this URI itself (thread-safe, pure).
typedef int (*web_uri_filter_t)(const char *uri);

// A body larger than WEB_MAX_BODY is refused (413), one shorter than it was
// announced (400); more than WEB_MAX_WAITING claimed requests that the poller
// has not taken yet, their bodies still coming in or waiting, are refused (503).
enum { WEB_MAX_BODY = 65536, WEB_MAX_WAITING = 8 };

web_server *web_create_server(void *server_param, web_handler_t handler);
// Stops serving, releases every waiting request and frees the server; a
// download to a client that stopped reading does not hold it.
void web_destroy_server(web_server **server);
// Null on success, else an error text. Options can only be set before the
// server starts.
const char *web_set_option(web_server *server, const char *name, const char *value);
// The option's text ("" when unset); null for an unknown name. Once the
// server runs, listening_port gives the bound address.
const char *web_get_option(const web_server *server, const char *name);
// Option names and their defaults: name, default, name, default ..., null.
const char *const *web_option_names(void);
// Listens where an inherited listening socket listens (the socket is closed:
// CivetWeb binds its own).
void web_set_listening_socket(web_server *server, int sock);
void web_set_uri_filter(web_server *server, web_uri_filter_t filter);
// Starts serving with the options set; null or an error text. Polling starts
// the server when this was not called.
const char *web_start_server(web_server *server);
// Waits up to ms for claimed requests and runs the handler on each.
time_t web_poll_server(web_server *server, int ms);

// Output of a handled request (first output writes "HTTP/1.1 200 OK").
void web_send_header(web_connection *conn, const char *name, const char *value);
// Each call is one chunk of a chunked body.
void web_send_data(web_connection *conn, const void *data, size_t len);
void web_printf_data(web_connection *conn, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
// Hands the reply written so far to the client now; the request runs on, but
// conn must not be used after this call.
void web_finish_reply(web_connection *conn);
// A request variable from the query string, then the body, URL-decoded.
// Its length, -1 when absent, -2 when it does not fit.
int web_get_var(const web_connection *conn, const char *name, char *buf, size_t size);
// On WEB_AUTH: 1 when the request carries valid digest credentials for the
// global_auth_file (or when none is set), else 0.
int web_authorize_digest(web_connection *conn);

// The descriptor of this process's IPv4 TCP connection with peer_addr
// (dotted) and peer_port on local_port; -1 when there is none, or more than
// one (the same peer port on two local addresses). The file sending finds its
// connection's socket with it.
int web_find_connection(const char *peer_addr, int peer_port, int local_port);
