// The "-A" mode: adds, changes or removes one user of an htdigest password
// file (user:realm:md5(user:realm:password)). The new file is written beside
// the old one and renamed over it, so a cut never leaves half a file.
#include "zntserver.h"

#include <openssl/evp.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

enum { LINE_LEN = 512 };

std::string ha1_hex(const char *user, const char *domain, const char *pass)
{
    std::string text = std::string(user) + ":" + domain + ":" + pass;
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (EVP_Digest(text.data(), text.size(), md, &len, EVP_md5(), nullptr) != 1)
        return "";
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < len; ++i) {
        out += hex[md[i] >> 4];
        out += hex[md[i] & 15];
    }
    return out;
}

// Copies the other users' lines; rewrites the user's line when a password is
// given. Returns whether the user's line was found.
bool copy_lines(FILE *in, FILE *out, const char *domain, const char *user, const std::string &ha1)
{
    char line[LINE_LEN], u[LINE_LEN], d[LINE_LEN];
    bool found = false;
    while (fgets(line, sizeof line, in)) {
        if (sscanf(line, "%[^:]:%[^:]:%*s", u, d) != 2)
            continue;
        if (strcmp(u, user) != 0 || strcmp(d, domain) != 0) {
            fputs(line, out);
            continue;
        }
        found = true;
        if (!ha1.empty())
            fprintf(out, "%s:%s:%s\n", user, domain, ha1.c_str());
    }
    return found;
}

} // namespace

int znt_edit_passwords(const char *fname, const char *domain, const char *user, const char *pass)
{
    if (pass && *pass == '\0')
        pass = nullptr;
    std::string ha1;
    if (pass && (ha1 = ha1_hex(user, domain, pass)).empty())
        return 0;
    // A digest's HA1 is as good as the password: the files are the owner's.
    int fd = open(fname, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd >= 0)
        close(fd);
    FILE *fp = fopen(fname, "r");
    if (!fp)
        return 0;
    std::string tmp = std::string(fname) + ".tmp";
    fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    FILE *out = fd >= 0 ? fdopen(fd, "w") : nullptr;
    if (!out) {
        if (fd >= 0)
            close(fd);
        fclose(fp);
        return 0;
    }
    // An older file of another mode: the new one is made 0600 all the same.
    fchmod(fd, 0600);
    bool found = copy_lines(fp, out, domain, user, ha1);
    if (!found && pass)
        fprintf(out, "%s:%s:%s\n", user, domain, ha1.c_str());
    fclose(fp);
    bool ok = fflush(out) == 0 && fsync(fileno(out)) == 0;
    ok = fclose(out) == 0 && ok;
    if (!ok || rename(tmp.c_str(), fname) != 0) {
        remove(tmp.c_str());
        return 0;
    }
    return 1;
}
