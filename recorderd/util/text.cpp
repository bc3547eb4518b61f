/*
 * Splits text into words, takes FTP addresses apart and edits or copies path strings. getnextword
 * keeps its place in g_words and AskPassword answers in a static buffer, so neither can serve two
 * users at once. parseurl falls back on AskPassword when an address names a user but no password.
 * The tilde, dirname and basename helpers return heap copies that the caller frees, while the
 * strip and case helpers change the text in place.
 */
#include "text.h"

#include "logmgr.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace {

// The text is not copied: it must stay alive and unchanged until the last word is taken.
struct WordState {
    char *last = nullptr;
    const char *text = nullptr;
    const char *pos = nullptr;
};
WordState g_words;

void copy_field(char *dst, size_t size, const std::string &src) { snprintf(dst, size, "%s", src.c_str()); }

} // namespace

// A zero cont starts on text, any other value goes on from the last word. When going on, the
// caller passes the same pointer again; the address is compared, not the content, and a different
// one ends the process.
char *getnextword(const char *text, int cont)
{
    free(g_words.last);
    g_words.last = nullptr;
    if (!cont) {
        g_words.text = g_words.pos = text;
    } else if (text != g_words.text) {
        dbg_print(1, __FILE__, __LINE__, __func__, "bad string start... error in program logic!\n");
        exit(0);
    }
    const char *p = g_words.pos;
    if (!p)
        return nullptr;
    while (*p == ' ')
        ++p;
    if (!*p) {
        g_words.pos = p;
        return nullptr;
    }
    const char *start = p, *end;
    // "my clip" in quotes gives one word without them, and "" gives an empty word, not null.
    // Without a closing quote the word runs to the end of the text.
    if (*p == '"') {
        start = ++p;
        while (*p && *p != '"')
            ++p;
        end = p;
        if (*p == '"')
            ++p;
    } else {
        while (*p && *p != ' ')
            ++p;
        end = p;
    }
    g_words.pos = p;
    g_words.last = strndup(start, (size_t)(end - start));
    return g_words.last;
}

void StripControlChars(char *text)
{
    char *out = text;
    for (char *p = text; p && *p; ++p) {
        // Drops bytes 1 to 26, tab and newline included. The unsigned cast keeps bytes from 128
        // up, which could otherwise compare as negative.
        if ((unsigned char)*p > 26)
            *out++ = *p;
    }
    if (out)
        *out = '\0';
}

char *AskPassword(const char *host)
{
    static char buf[64];
    fprintf(stderr, "Enter password for %s: ", host ? host : "");
    fflush(stderr);
    struct termios old, noecho;
    // Fails when the input is not a terminal, such as a pipe; the password is then read with no
    // echo to switch off or restore.
    bool tty = tcgetattr(STDIN_FILENO, &old) == 0;
    if (tty) {
        noecho = old;
        noecho.c_lflag &= ~(tcflag_t)ECHO;
        tcsetattr(STDIN_FILENO, TCSANOW, &noecho);
    }
    if (!fgets(buf, sizeof(buf), stdin))
        buf[0] = '\0';
    if (tty)
        tcsetattr(STDIN_FILENO, TCSANOW, &old);
    buf[strcspn(buf, "\r\n")] = '\0';
    fputc('\n', stderr);
    return buf;
}

int parseurl(const char *text, FtpAddr *rec)
{
    if (!text || !rec)
        return 0;
    std::string s = text;
    size_t scheme = s.find("://");
    if (scheme != std::string::npos) {
        if (s.compare(0, scheme, "ftp") != 0) {
            printf("ftp is the only supported protocol\n");
            return 0;
        }
        s = s.substr(scheme + 3);
    }
    std::string path;
    // The path goes first, so that an "@" or ":" inside it is not taken for a user or port mark.
    size_t slash = s.find('/');
    if (slash != std::string::npos) {
        path = s.substr(slash);
        s = s.substr(0, slash);
    }
    std::string user, password;
    bool has_password = false;
    // The last "@" ends the login part and the first ":" in it ends the user, so a password may
    // hold both characters.
    size_t at = s.rfind('@');
    if (at != std::string::npos) {
        user = s.substr(0, at);
        s = s.substr(at + 1);
        size_t colon = user.find(':');
        if (colon != std::string::npos) {
            password = user.substr(colon + 1);
            user = user.substr(0, colon);
            has_password = true;
        }
    }
    int port = FTP_DEFAULT_PORT;
    size_t colon = s.find(':');
    if (colon != std::string::npos) {
        port = atoi(s.c_str() + colon + 1);
        // atoi gives 0 for an empty or non-numeric port, which then means the default.
        if (port == 0)
            port = FTP_DEFAULT_PORT;
        s = s.substr(0, colon);
    }
    if (s.empty()) {
        printf("Hostname is too short!\n");
        return 0;
    }
    memset(rec, 0, sizeof(*rec));
    copy_field(rec->host, sizeof(rec->host), s);
    rec->port = (uint16_t)port;
    if (user.empty()) {
        copy_field(rec->user, sizeof(rec->user), "anonymous");
    } else {
        copy_field(rec->user, sizeof(rec->user), user);
        // "joe:@box" has an empty password and does not prompt; "joe@box" does.
        copy_field(rec->password, sizeof(rec->password), has_password ? password : AskPassword(rec->host));
    }
    copy_field(rec->path, sizeof(rec->path), path);
    rec->set = 1;
    printf("in text.c...ftp port = %d\n", rec->port);
    return 1;
}

// "~/a" uses HOME and "~joe/a" the home folder in joe's passwd entry. With no home found, or a
// name over 8 characters, the copy is of the path unchanged.
char *ExpandTilde(const char *path)
{
    if (!path)
        return nullptr;
    if (path[0] != '~')
        return strdup(path);
    const char *rest = strchr(path, '/');
    std::string name(path + 1, rest ? (size_t)(rest - path - 1) : strlen(path + 1));
    const char *home = nullptr;
    if (name.empty()) {
        home = getenv("HOME");
    } else if (name.size() <= 8) {
        struct passwd *pw = getpwnam(name.c_str());
        home = pw ? pw->pw_dir : nullptr;
    }
    if (!home)
        return strdup(path);
    return strdup((std::string(home) + (rest ? rest : "")).c_str());
}

void ToUpper(char *text)
{
    for (char *p = text; p && *p; ++p)
        *p = (char)toupper((unsigned char)*p);
}

void ToLower(char *text)
{
    for (char *p = text; p && *p; ++p)
        *p = (char)tolower((unsigned char)*p);
}

// "/a/b" gives "/a", "/a" gives an empty string, and a path without a slash gives null.
char *PathDirname(const char *path)
{
    const char *slash = path ? strrchr(path, '/') : nullptr;
    return slash ? strndup(path, (size_t)(slash - path)) : nullptr;
}

// "/a/b" gives "b" and a bare "b" a copy of itself; a path ending in a slash gives null.
char *PathBasename(const char *path)
{
    const char *slash = path ? strrchr(path, '/') : nullptr;
    if (!path || (slash && slash[1] == '\0'))
        return nullptr;
    return strdup(slash ? slash + 1 : path);
}
