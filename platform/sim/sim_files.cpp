/*
 * Keeps simulated device state in small text files under the board root's sim/ directory, with
 * sim_path turning each relative name into a full path. Readers hand back the default or an empty
 * string when a file cannot be opened, so a missing file is an ordinary case. Values are replaced
 * through a rename, while logs grow by appending, and both kinds of write report 0 or -1.
 */
#include "platform/sim_files.h"

#include "platform/board_path.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>

const char kSimVideoPlane[] = "video_plane.jpg";

std::string sim_path(const std::string &rel)
{
    return board_root() + "/sim/" + rel;
}

long sim_read_long(const std::string &rel, long def)
{
    FILE *f = fopen(sim_path(rel).c_str(), "r");
    if (!f)
        return def;
    char buf[64] = {0};
    size_t n = fread(buf, 1, sizeof(buf) - 1, f);
    fclose(f);
    if (n == 0)
        return def;
    char *end = nullptr;
    errno = 0;
    // Base 0 takes decimal, hex and octal: "0x10" gives 16 and "010" gives 8. Text after the
    // number, such as the newline, is ignored.
    long v = strtol(buf, &end, 0);
    if (end == buf || errno != 0)
        return def;
    return v;
}

int sim_write_text(const std::string &rel, const std::string &text)
{
    // Written whole under a temporary name so a reader never sees half a value.
    std::string path = sim_path(rel);
    // The process id keeps writers in different processes off each other's temporary.
    std::string tmp = path + ".tmp." + std::to_string(getpid());
    FILE *f = fopen(tmp.c_str(), "w");
    if (!f)
        return -1;
    int ok = fwrite(text.data(), 1, text.size(), f) == text.size();
    // fclose runs even after a short write, and an error in its flush counts as a failed write.
    ok = (fclose(f) == 0) && ok;
    if (!ok || rename(tmp.c_str(), path.c_str()) != 0) {
        unlink(tmp.c_str());
        return -1;
    }
    return 0;
}

int sim_write_long(const std::string &rel, long value)
{
    return sim_write_text(rel, std::to_string(value) + "\n");
}

std::string sim_read_text(const std::string &rel, size_t max)
{
    FILE *f = fopen(sim_path(rel).c_str(), "r");
    if (!f)
        return "";
    std::string out(max, '\0');
    size_t n = fread(&out[0], 1, max, f);
    fclose(f);
    out.resize(n);
    return out;
}

int sim_append_line(const std::string &rel, const std::string &line)
{
    int fd = open(sim_path(rel).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        return -1;
    // The newline goes out in the same write as the text, so O_APPEND keeps lines from several
    // processes apart.
    std::string l = line + "\n";
    ssize_t n = write(fd, l.data(), l.size());
    close(fd);
    return n == (ssize_t)l.size() ? 0 : -1;
}

bool sim_exists(const std::string &rel)
{
    return access(sim_path(rel).c_str(), F_OK) == 0;
}
