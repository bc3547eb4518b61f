// The web server kit on CivetWeb: option names translated, claimed requests
// handed to the polling thread, files served only under the URL rewrites.
#include "platform/web_server.h"

#include <civetweb.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <strings.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace {

// The kit's option names, the CivetWeb name each one becomes ("" = the
// adapter keeps it), and the default. Empty defaults of CGI, SSI and
// cross-origin replies switch CivetWeb's own defaults off.
struct OptionDef {
    const char *name;
    const char *civet;
    const char *def;
    bool pass_empty;
};
const OptionDef kOptions[] = {
    {"access_control_allow_origin", "access_control_allow_origin", "", true},
    {"access_control_list", "access_control_list", "", false},
    {"access_log_file", "access_log_file", "", false},
    {"auth_domain", "authentication_domain", "mydomain.com", false},
    {"cgi_interpreter", "cgi_interpreter", "", false},
    {"cgi_pattern", "cgi_pattern", "", true},
    {"dav_auth_file", "put_delete_auth_file", "", false},
    {"document_root", "document_root", ".", false},
    {"enable_directory_listing", "enable_directory_listing", "no", true},
    {"extra_mime_types", "extra_mime_types", "", false},
    {"global_auth_file", "", "", false},
    {"hide_files_patterns", "hide_files_patterns", "", false},
    {"index_files", "index_files", "", false},
    {"listening_port", "listening_ports", "8080", false},
    {"run_as_user", "run_as_user", "", false},
    {"ssi_pattern", "ssi_pattern", "", true},
    {"ssl_certificate", "ssl_certificate", "", false},
    {"url_rewrites", "url_rewrite_patterns", "", false},
};

const OptionDef *find_option(const char *name)
{
    for (const OptionDef &d : kOptions)
        if (strcmp(d.name, name) == 0)
            return &d;
    return nullptr;
}

// One claimed request on its way from a worker to the poller and back.
struct Pending {
    web_connection conn{};
    std::string method, uri, query, body;
    std::string out;
    bool status_sent = false;
    bool chunked = false;
    int result = 0;
    bool taken = false; // the poller runs it
    bool done = false;
    std::condition_variable cv;
};

// The kit state of a request: the hand-off record, or CivetWeb's connection
// during the authorisation event.
struct KitConn {
    web_server *server;
    Pending *pending;
    mg_connection *civet;
};

} // namespace

struct web_server {
    void *param = nullptr;
    web_handler_t handler = nullptr;
    web_uri_filter_t filter = nullptr;
    std::map<std::string, std::string> values; // by kit name
    std::string bound_port;
    mg_context *ctx = nullptr;
    std::mutex mu;
    std::condition_variable queued;
    std::deque<Pending *> queue;
    int waiting = 0;        // claimed requests the poller has not taken yet
    std::set<int> blocked;  // sockets a file send holds blocking
    bool stopping = false;
    bool finished_early = false; // the running request was already handed back
};

namespace {

// Splits "[addr:]port" (port 0 to 65535); false for anything else.
bool parse_listen_addr(const std::string &text, std::string &addr, int &port)
{
    size_t colon = text.rfind(':');
    addr = colon == std::string::npos ? "" : text.substr(0, colon);
    std::string num = colon == std::string::npos ? text : text.substr(colon + 1);
    if (num.empty() || num.size() > 5 || num.find_first_not_of("0123456789") != std::string::npos)
        return false;
    port = std::stoi(num);
    if (port > 65535)
        return false;
    in_addr a{};
    return addr.empty() || inet_pton(AF_INET, addr.c_str(), &a) == 1;
}

// The kit binds at once and reports a port it cannot have; CivetWeb binds
// only when it starts, so the address is tried here.
const char *try_bind(const std::string &text)
{
    std::string addr;
    int port = 0;
    if (!parse_listen_addr(text, addr, port))
        return "Invalid listening address: expecting [IP_ADDRESS:]PORT";
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return "Cannot create socket";
    int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<uint16_t>(port));
    if (!addr.empty())
        inet_pton(AF_INET, addr.c_str(), &sa.sin_addr);
    int rc = bind(fd, reinterpret_cast<sockaddr *>(&sa), sizeof sa);
    if (rc == 0)
        rc = listen(fd, 1);
    close(fd);
    return rc == 0 ? nullptr : "Cannot bind to port";
}

const std::string &opt(const web_server *s, const char *name)
{
    static const std::string empty;
    auto it = s->values.find(name);
    return it == s->values.end() ? empty : it->second;
}

// The item of "a=b,c=d" whose prefix starts the URI (its prefix and folder):
// the only URIs served as files.
bool rewrite_of(const web_server *s, const char *uri, std::string *prefix, std::string *folder)
{
    const std::string &rw = opt(s, "url_rewrites");
    size_t pos = 0;
    while (pos < rw.size()) {
        size_t end = rw.find(',', pos);
        if (end == std::string::npos)
            end = rw.size();
        std::string item = rw.substr(pos, end - pos);
        size_t eq = item.find('=');
        std::string pre = item.substr(0, eq);
        if (!pre.empty() && strncmp(uri, pre.c_str(), pre.size()) == 0) {
            if (prefix)
                *prefix = pre;
            if (folder)
                *folder = eq == std::string::npos ? "" : item.substr(eq + 1);
            return true;
        }
        pos = end + 1;
    }
    return false;
}

bool under_rewrite(const web_server *s, const char *uri)
{
    return rewrite_of(s, uri, nullptr, nullptr);
}

// An open descriptor, closed when it goes.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// The name of an open descriptor. CivetWeb opens a card file again by this
// name, so it sends the very file checked here, whatever the card's names
// point to by then.
std::string fd_path(int fd)
{
    return "/proc/self/fd/" + std::to_string(fd);
}

// Where an open descriptor's file lies; "" when that cannot be told.
std::string real_path_of(int fd)
{
    char buf[PATH_MAX];
    ssize_t n = readlink(fd_path(fd).c_str(), buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : "";
}

bool inside_folder(const std::string &real, const std::string &folder)
{
    if (real.empty() || real.compare(0, folder.size(), folder) != 0)
        return false;
    return real.size() == folder.size() || folder.back() == '/' || real[folder.size()] == '/';
}

// CivetWeb's file patterns: '|' between alternatives, '?' one character,
// '*' any run within a name, '**' any run, '$' the end; letters in either
// case; the pattern matches a prefix. The length matched, or -1.
long pattern_prefix(const char *pat, size_t plen, const char *str)
{
    if (const char *bar = static_cast<const char *>(memchr(pat, '|', plen))) {
        long res = pattern_prefix(pat, static_cast<size_t>(bar - pat), str);
        return res >= 0 ? res : pattern_prefix(bar + 1, plen - static_cast<size_t>(bar - pat) - 1, str);
    }
    size_t i = 0, j = 0;
    for (; i < plen; ++i, ++j) {
        if (pat[i] == '?' && str[j] != '\0')
            continue;
        if (pat[i] == '$')
            return str[j] == '\0' ? static_cast<long>(j) : -1;
        if (pat[i] == '*') {
            const bool any = i + 1 < plen && pat[i + 1] == '*';
            i += any ? 2 : 1;
            long len = static_cast<long>(any ? strlen(str + j) : strcspn(str + j, "/"));
            if (i == plen)
                return static_cast<long>(j) + len;
            for (; len >= 0; --len) {
                long res = pattern_prefix(pat + i, plen - i, str + j + len);
                if (res >= 0)
                    return static_cast<long>(j) + len + res;
            }
            return -1;
        }
        if (tolower(static_cast<unsigned char>(pat[i])) != tolower(static_cast<unsigned char>(str[j])))
            return -1;
    }
    return static_cast<long>(j);
}

// A file CivetWeb would hide (its password files, hide_files_patterns),
// under the name asked for or the one it stands at.
bool hidden(const web_server *s, const std::string &path)
{
    static const char kPasswords[] = "**.htpasswd$";
    const std::string &hide = opt(s, "hide_files_patterns");
    return pattern_prefix(kPasswords, sizeof kPasswords - 1, path.c_str()) > 0 ||
           (!hide.empty() && pattern_prefix(hide.c_str(), hide.size(), path.c_str()) > 0);
}

// The type CivetWeb gives a name: extra_mime_types (".ext=type,...") first.
std::string mime_of(const web_server *s, const std::string &name)
{
    const std::string &extra = opt(s, "extra_mime_types");
    for (size_t pos = 0; pos < extra.size();) {
        size_t end = extra.find(',', pos);
        if (end == std::string::npos)
            end = extra.size();
        std::string item = extra.substr(pos, end - pos);
        size_t eq = item.find('=');
        if (eq != std::string::npos && eq > 0 && eq <= name.size() &&
            strcasecmp(name.c_str() + name.size() - eq, item.substr(0, eq).c_str()) == 0)
            return item.substr(eq + 1);
        pos = end + 1;
    }
    return mg_get_builtin_mime_type(name.c_str());
}

// A card path opened and checked on its descriptor: a regular file or a
// folder that lies inside the card's folder, under no hidden name.
struct CardPath {
    std::unique_ptr<Fd> fd;
    bool folder = false;
};

bool open_card_path(const web_server *s, const std::string &card, const std::string &named, CardPath *out)
{
    struct stat st;
    // Nothing but files and folders is ever opened (a device node, a FIFO).
    if (stat(named.c_str(), &st) != 0 || !(S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)))
        return false;
    auto fd = std::make_unique<Fd>(open(named.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (fd->get() < 0 || fstat(fd->get(), &st) != 0 || !(S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)))
        return false;
    const std::string real = real_path_of(fd->get());
    if (!inside_folder(real, card) || hidden(s, named) || hidden(s, real))
        return false;
    out->fd = std::move(fd);
    out->folder = S_ISDIR(st.st_mode);
    return true;
}

// Every method but the reading ones changes the card (PUT, DELETE, MKCOL ...).
bool writes_files(const char *method)
{
    static const char *const reading[] = {"GET", "HEAD", "POST", "OPTIONS", "PROPFIND"};
    for (const char *m : reading)
        if (strcmp(method, m) == 0)
            return false;
    return true;
}

bool file_method(const web_server *s, const char *method)
{
    if (!opt(s, "dav_auth_file").empty())
        return true;
    return strcmp(method, "GET") == 0 || strcmp(method, "HEAD") == 0;
}

// CivetWeb keeps its sockets non-blocking, and its file sending gives the
// kernel's sendfile up at the first full socket buffer, copying the rest
// through an 8 KiB buffer. For the send of one file the connection's socket
// blocks, so sendfile carries the whole file. A client that stops reading
// holds it kStallSeconds at a time, after which CivetWeb's own sending takes
// over; the server's stop shuts such a socket down at once.
class BlockingSend {
public:
    BlockingSend(web_server *s, const mg_request_info *ri) : s_(s)
    {
        if (ri->is_ssl)
            return; // TLS never goes through sendfile
        const int fd = web_find_connection(ri->remote_addr, ri->remote_port, ri->server_port);
        socklen_t len = sizeof saved_timeout_;
        std::lock_guard<std::mutex> lk(s->mu);
        if (fd < 0 || s->stopping || (flags_ = fcntl(fd, F_GETFL)) < 0 ||
            getsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &saved_timeout_, &len) != 0)
            return;
        timeval limit{kStallSeconds, 0};
        setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
        fcntl(fd, F_SETFL, flags_ & ~O_NONBLOCK);
        s->blocked.insert(fd);
        fd_ = fd;
    }
    ~BlockingSend()
    {
        if (fd_ < 0)
            return;
        std::lock_guard<std::mutex> lk(s_->mu);
        s_->blocked.erase(fd_);
        fcntl(fd_, F_SETFL, flags_);
        setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &saved_timeout_, sizeof saved_timeout_);
    }
    BlockingSend(const BlockingSend &) = delete;
    BlockingSend &operator=(const BlockingSend &) = delete;

private:
    static const int kStallSeconds = 2;
    web_server *s_;
    int fd_ = -1;
    int flags_ = 0;
    timeval saved_timeout_{};
};

int refuse(mg_connection *c, int status, const char *text)
{
    mg_send_http_error(c, status, "%s", text);
    return status;
}

int not_found(mg_connection *c)
{
    return refuse(c, 404, "Not Found");
}

int send_card_file(web_server *s, mg_connection *c, const mg_request_info *ri, const CardPath &file,
                   const std::string &named)
{
    BlockingSend blocking(s, ri);
    mg_send_mime_file(c, fd_path(file.fd->get()).c_str(), mime_of(s, named).c_str());
    return 200;
}

// A card folder: asked for again with its '/'; then its first index file,
// else its listing when listings are on.
int send_card_folder(web_server *s, mg_connection *c, const mg_request_info *ri, const std::string &card,
                     const CardPath &folder, const std::string &named)
{
    if (named.back() != '/') {
        std::string to = std::string(ri->request_uri) + "/";
        if (ri->query_string)
            to += std::string("?") + ri->query_string;
        mg_send_http_redirect(c, to.c_str(), 301);
        return 301;
    }
    const std::string &index = opt(s, "index_files");
    for (size_t pos = 0; pos < index.size();) {
        size_t end = index.find(',', pos);
        if (end == std::string::npos)
            end = index.size();
        const std::string name = named + index.substr(pos, end - pos);
        CardPath file;
        if (end > pos && open_card_path(s, card, name, &file) && !file.folder)
            return send_card_file(s, c, ri, file, name);
        pos = end + 1;
    }
    if (opt(s, "enable_directory_listing") != "yes")
        return refuse(c, 403, "Error: Directory listing denied");
    mg_send_file(c, fd_path(folder.fd->get()).c_str());
    return 200;
}

// A GET or HEAD under a card prefix: only what lies inside that card's
// folder is sent, whatever the links on the card point to, and what is sent
// is what was checked.
int serve_card(web_server *s, mg_connection *c, const mg_request_info *ri)
{
    std::string prefix, folder;
    char card[PATH_MAX];
    if (!rewrite_of(s, ri->local_uri, &prefix, &folder) || folder.empty() || !realpath(folder.c_str(), card))
        return not_found(c);
    const std::string named = folder + (ri->local_uri + prefix.size());
    CardPath target;
    if (!open_card_path(s, card, named, &target))
        return not_found(c);
    if (target.folder)
        return send_card_folder(s, c, ri, card, target, named);
    return send_card_file(s, c, ri, target, named);
}

// Card files and folders are answered here, the writing methods (with
// dav_auth_file) by CivetWeb itself (0); anything else is refused.
int serve_file_or_refuse(web_server *s, mg_connection *c, const mg_request_info *ri)
{
    if (!under_rewrite(s, ri->local_uri))
        return not_found(c);
    if (!file_method(s, ri->request_method))
        return refuse(c, 405, "Method Not Allowed");
    if (strcmp(ri->request_method, "GET") == 0 || strcmp(ri->request_method, "HEAD") == 0)
        return serve_card(s, c, ri);
    return 0;
}

enum BodyRead { BODY_WHOLE, BODY_TOO_LARGE, BODY_CUT };

// The whole body as announced. CivetWeb's read ends early, without an error,
// when the peer goes away or times out mid-body: a body shorter than its
// Content-Length, or a chunked one that breaks off, is no request.
BodyRead read_body(mg_connection *c, const mg_request_info *ri, std::string &body)
{
    const long long announced = ri->content_length; // -1: chunked, or none
    if (announced > WEB_MAX_BODY)
        return BODY_TOO_LARGE;
    char buf[8192];
    for (;;) {
        int n = mg_read(c, buf, sizeof buf);
        if (n < 0)
            return BODY_CUT;
        if (n == 0)
            break;
        body.append(buf, static_cast<size_t>(n));
        if (body.size() > WEB_MAX_BODY)
            return BODY_TOO_LARGE;
    }
    if (announced >= 0 && body.size() != static_cast<size_t>(announced))
        return BODY_CUT;
    return BODY_WHOLE;
}

// A claimed request holds one of WEB_MAX_WAITING places from before its body
// is read until the poller takes it; with none free it is refused at once,
// so neither a burst nor slow bodies take every worker from the downloads.
bool take_place(web_server *s)
{
    std::lock_guard<std::mutex> lk(s->mu);
    if (s->stopping || s->waiting >= WEB_MAX_WAITING)
        return false;
    ++s->waiting;
    return true;
}

void give_place_back(web_server *s)
{
    std::lock_guard<std::mutex> lk(s->mu);
    --s->waiting;
}

// Queues the request for the poller and waits until it has run.
bool hand_off(web_server *s, Pending &p)
{
    std::unique_lock<std::mutex> lk(s->mu);
    if (s->stopping) {
        --s->waiting;
        return false;
    }
    s->queue.push_back(&p);
    s->queued.notify_one();
    p.cv.wait(lk, [&] { return p.done || (s->stopping && !p.taken); });
    if (!p.done) {
        // The server stops: the request leaves the queue unanswered.
        for (auto it = s->queue.begin(); it != s->queue.end(); ++it)
            if (*it == &p) {
                s->queue.erase(it);
                break;
            }
        --s->waiting;
        return false;
    }
    return true;
}

int on_request(mg_connection *c, void *cbdata)
{
    web_server *s = static_cast<web_server *>(cbdata);
    const mg_request_info *ri = mg_get_request_info(c);
    const char *uri = ri->local_uri ? ri->local_uri : "";
    if (s->filter && !s->filter(uri))
        return serve_file_or_refuse(s, c, ri);
    if (!take_place(s))
        return refuse(c, 503, "Service Unavailable");
    Pending p;
    p.method = ri->request_method;
    p.uri = uri;
    if (ri->query_string)
        p.query = ri->query_string;
    const BodyRead body = read_body(c, ri, p.body);
    if (body != BODY_WHOLE) {
        give_place_back(s);
        if (body == BODY_TOO_LARGE)
            return refuse(c, 413, "Request Entity Too Large");
        return refuse(c, 400, "Incomplete request body");
    }
    KitConn kit{s, &p, c};
    p.conn.request_method = p.method.c_str();
    p.conn.uri = p.uri.c_str();
    p.conn.query_string = ri->query_string ? p.query.c_str() : nullptr;
    p.conn.content = p.body.c_str();
    p.conn.content_len = p.body.size();
    p.conn.server_param = s->param;
    p.conn.kit = &kit;
    if (!hand_off(s, p))
        return refuse(c, 503, "Service Unavailable");
    if (p.result == 0)
        return serve_file_or_refuse(s, c, ri);
    if (p.chunked)
        p.out += "0\r\n\r\n";
    else if (p.status_sent)
        p.out += "Content-Length: 0\r\n\r\n";
    // Nothing written: the connection closes without a reply.
    if (!p.out.empty())
        mg_write(c, p.out.data(), p.out.size());
    return 200;
}

int on_auth(mg_connection *c, void *cbdata)
{
    web_server *s = static_cast<web_server *>(cbdata);
    const mg_request_info *ri = mg_get_request_info(c);
    KitConn kit{s, nullptr, c};
    web_connection conn{};
    conn.request_method = ri->request_method;
    conn.uri = ri->local_uri ? ri->local_uri : "";
    conn.query_string = ri->query_string;
    conn.content = "";
    conn.server_param = s->param;
    conn.kit = &kit;
    if (s->handler(&conn, WEB_AUTH))
        return 1;
    mg_send_digest_access_authentication_request(c, opt(s, "auth_domain").c_str());
    return 0;
}

std::vector<const char *> civet_options(const web_server *s)
{
    std::vector<const char *> out;
    for (const OptionDef &d : kOptions) {
        if (!*d.civet)
            continue;
        const std::string &v = opt(s, d.name);
        if (v.empty() && !d.pass_empty)
            continue;
        out.push_back(d.civet);
        out.push_back(v.c_str());
    }
    out.push_back(nullptr);
    return out;
}

// The address actually bound (port 0 asks for any free port).
void note_bound_port(web_server *s)
{
    mg_server_port ports[4];
    int n = mg_get_server_ports(s->ctx, 4, ports);
    std::string addr;
    int port = 0;
    if (n < 1 || !parse_listen_addr(opt(s, "listening_port"), addr, port))
        return;
    s->bound_port = (addr.empty() ? "" : addr + ":") + std::to_string(ports[0].port);
}

} // namespace

web_server *web_create_server(void *server_param, web_handler_t handler)
{
    if (!handler)
        return nullptr;
    auto s = std::make_unique<web_server>();
    s->param = server_param;
    s->handler = handler;
    for (const OptionDef &d : kOptions)
        s->values[d.name] = d.def;
    return s.release(); // owned by the caller until web_destroy_server
}

void web_destroy_server(web_server **server)
{
    if (!server || !*server)
        return;
    std::unique_ptr<web_server> s(*server);
    *server = nullptr;
    {
        std::lock_guard<std::mutex> lk(s->mu);
        s->stopping = true;
        for (Pending *p : s->queue)
            p->cv.notify_all();
        // A send blocked on a client that stopped reading would hold mg_stop.
        for (int fd : s->blocked)
            shutdown(fd, SHUT_RDWR);
    }
    if (s->ctx)
        mg_stop(s->ctx);
}

const char *web_set_option(web_server *server, const char *name, const char *value)
{
    const OptionDef *d = find_option(name);
    if (!d)
        return "No such option";
    if (server->ctx)
        return "Server is already running";
    std::string v = value ? value : "";
    if (strcmp(name, "listening_port") == 0) {
        if (const char *err = try_bind(v))
            return err;
    } else if (strcmp(name, "enable_directory_listing") == 0 && v != "yes" && v != "no") {
        return "Expecting yes or no";
    }
    server->values[name] = v;
    return nullptr;
}

const char *web_get_option(const web_server *server, const char *name)
{
    if (!find_option(name))
        return nullptr;
    if (server->ctx && strcmp(name, "listening_port") == 0 && !server->bound_port.empty())
        return server->bound_port.c_str();
    return opt(server, name).c_str();
}

const char *const *web_option_names(void)
{
    static const char *names[2 * (sizeof kOptions / sizeof kOptions[0]) + 1];
    static std::once_flag once;
    std::call_once(once, [] {
        size_t i = 0;
        for (const OptionDef &d : kOptions) {
            names[i++] = d.name;
            names[i++] = d.def;
        }
        names[i] = nullptr;
    });
    return names;
}

void web_set_listening_socket(web_server *server, int sock)
{
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    if (getsockname(sock, reinterpret_cast<sockaddr *>(&sa), &len) == 0 && sa.sin_family == AF_INET) {
        char addr[INET_ADDRSTRLEN] = "";
        inet_ntop(AF_INET, &sa.sin_addr, addr, sizeof addr);
        server->values["listening_port"] = std::string(addr) + ":" + std::to_string(ntohs(sa.sin_port));
    }
    close(sock);
}

void web_set_uri_filter(web_server *server, web_uri_filter_t filter)
{
    server->filter = filter;
}

const char *web_start_server(web_server *server)
{
    if (server->ctx)
        return nullptr;
    std::vector<const char *> opts = civet_options(server);
    mg_callbacks cb{};
    server->ctx = mg_start(&cb, server, opts.data());
    if (!server->ctx)
        return "Cannot start the web server";
    mg_set_request_handler(server->ctx, "**", on_request, server);
    if (!opt(server, "global_auth_file").empty())
        mg_set_auth_handler(server->ctx, "**", on_auth, server);
    note_bound_port(server);
    return nullptr;
}

time_t web_poll_server(web_server *server, int ms)
{
    if (!server->ctx && web_start_server(server))
        return time(nullptr);
    std::unique_lock<std::mutex> lk(server->mu);
    server->queued.wait_for(lk, std::chrono::milliseconds(ms > 0 ? ms : 0),
                            [&] { return !server->queue.empty() || server->stopping; });
    while (!server->queue.empty() && !server->stopping) {
        Pending *p = server->queue.front();
        server->queue.pop_front();
        --server->waiting;
        p->taken = true;
        server->finished_early = false;
        lk.unlock();
        int result = server->handler(&p->conn, WEB_REQUEST);
        lk.lock();
        if (server->finished_early)
            continue; // p belongs to its worker again
        p->result = result;
        p->done = true;
        p->cv.notify_all();
    }
    return time(nullptr);
}

namespace {
Pending *pending_of(web_connection *conn)
{
    KitConn *k = static_cast<KitConn *>(conn->kit);
    return k ? k->pending : nullptr;
}

void status_line(Pending *p)
{
    if (!p->status_sent) {
        p->out += "HTTP/1.1 200 OK\r\n";
        p->status_sent = true;
    }
}
} // namespace

void web_send_header(web_connection *conn, const char *name, const char *value)
{
    Pending *p = pending_of(conn);
    if (!p || p->chunked)
        return;
    status_line(p);
    p->out += std::string(name) + ": " + value + "\r\n";
}

void web_send_data(web_connection *conn, const void *data, size_t len)
{
    Pending *p = pending_of(conn);
    if (!p)
        return;
    status_line(p);
    if (!p->chunked) {
        p->out += "Transfer-Encoding: chunked\r\n\r\n";
        p->chunked = true;
    }
    if (len == 0)
        return;
    char head[24];
    snprintf(head, sizeof head, "%zx\r\n", len);
    p->out += head;
    p->out.append(static_cast<const char *>(data), len);
    p->out += "\r\n";
}

void web_printf_data(web_connection *conn, const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    va_list ap2;
    va_copy(ap2, ap);
    int n = vsnprintf(nullptr, 0, fmt, ap);
    va_end(ap);
    if (n > 0) {
        std::string text(static_cast<size_t>(n) + 1, '\0');
        vsnprintf(&text[0], text.size(), fmt, ap2);
        web_send_data(conn, text.data(), static_cast<size_t>(n));
    }
    va_end(ap2);
}

void web_finish_reply(web_connection *conn)
{
    KitConn *k = static_cast<KitConn *>(conn->kit);
    if (!k || !k->pending)
        return;
    std::lock_guard<std::mutex> lk(k->server->mu);
    if (k->pending->done)
        return;
    k->server->finished_early = true;
    k->pending->result = 1;
    k->pending->done = true;
    k->pending->cv.notify_all();
}

int web_get_var(const web_connection *conn, const char *name, char *buf, size_t size)
{
    if (!buf || size == 0)
        return -2;
    int n = -1;
    if (conn->query_string)
        n = mg_get_var(conn->query_string, strlen(conn->query_string), name, buf, size);
    if (n == -1 && conn->content)
        n = mg_get_var(conn->content, conn->content_len, name, buf, size);
    return n;
}

namespace {
// CivetWeb's digest check keeps the user name it parsed as the request's
// remote_user, a malloc'ed copy it frees when the request ends, but a second
// check in the same request (dav_auth_file after global_auth_file, and the
// second authorisation of a write the request handler gives back) overwrites
// the first copy: each one lost. The copy of an earlier check is freed here
// first. A build with server statistics allocates that copy with a header of
// its own: there the copy is kept rather than freed wrongly.
int check_digest_file(mg_connection *c, const char *realm, const char *file)
{
    if (!mg_check_feature(MG_FEATURES_STATS)) {
        // The request's own record: only its pointer is handed out const.
        mg_request_info *ri = const_cast<mg_request_info *>(mg_get_request_info(c));
        free(const_cast<char *>(ri->remote_user));
        ri->remote_user = nullptr;
    }
    return mg_check_digest_access_authentication(c, realm, file);
}
} // namespace

int web_authorize_digest(web_connection *conn)
{
    KitConn *k = static_cast<KitConn *>(conn->kit);
    if (!k)
        return 0;
    const std::string &file = opt(k->server, "global_auth_file");
    if (file.empty())
        return 1;
    if (!k->civet)
        return 0;
    // An unreadable file refuses every request.
    const char *realm = opt(k->server, "auth_domain").c_str();
    if (check_digest_file(k->civet, realm, file.c_str()) <= 0)
        return 0;
    // Once an authorisation handler is installed CivetWeb no longer checks
    // dav_auth_file itself: a write must pass that file too.
    const std::string &dav = opt(k->server, "dav_auth_file");
    if (dav.empty() || !writes_files(conn->request_method))
        return 1;
    return check_digest_file(k->civet, realm, dav.c_str()) > 0;
}

int web_find_connection(const char *peer_addr, int peer_port, int local_port)
{
    in_addr peer_in{};
    if (!peer_addr || inet_pton(AF_INET, peer_addr, &peer_in) != 1)
        return -1;
    std::unique_ptr<DIR, int (*)(DIR *)> dir(opendir("/proc/self/fd"), closedir);
    if (!dir)
        return -1;
    int found = -1;
    while (const dirent *e = readdir(dir.get())) {
        char *end = nullptr;
        const long fd = strtol(e->d_name, &end, 10);
        if (end == e->d_name || *end != '\0')
            continue;
        sockaddr_in peer{}, local{};
        socklen_t pl = sizeof peer, ll = sizeof local;
        if (getpeername(static_cast<int>(fd), reinterpret_cast<sockaddr *>(&peer), &pl) != 0 ||
            peer.sin_family != AF_INET || peer.sin_addr.s_addr != peer_in.s_addr || ntohs(peer.sin_port) != peer_port ||
            getsockname(static_cast<int>(fd), reinterpret_cast<sockaddr *>(&local), &ll) != 0 ||
            ntohs(local.sin_port) != local_port)
            continue;
        // The same peer port on two local addresses: which one is this
        // connection cannot be told.
        if (found >= 0)
            return -1;
        found = static_cast<int>(fd);
    }
    return found;
}
