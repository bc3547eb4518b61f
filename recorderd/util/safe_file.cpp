/*
 * Replaces a whole file by way of path plus ".tmp": write, sync, rename over the target, then sync
 * the folder so that the rename itself lasts. That order is the guarantee, since a rename ahead of
 * the sync could put the final name on data not yet on the card. The plain write and the copy both
 * end in safe_file_write_mode. The test hook is the only state kept between calls.
 */
#include "safe_file.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

static std::atomic<SafeFileHook> g_hook{nullptr};

void safe_file_set_hook(SafeFileHook hook) { g_hook.store(hook); }

static bool stopped_at(SafeFileStep step, const char *path)
{
    SafeFileHook h = g_hook.load();
    return h && h(step, path) != 0;
}

// write may take fewer bytes than asked, so this loops over the rest; a zero return counts as
// failure, or the loop might not end.
static int write_all(int fd, const void *data, size_t len)
{
    const char *p = static_cast<const char *>(data);
    while (len > 0) {
        ssize_t n = write(fd, p, len);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return -1;
        p += n;
        len -= (size_t)n;
    }
    return 0;
}

static void fsync_dir_of(const std::string &path)
{
    std::string dir = ".";
    size_t slash = path.rfind('/');
    // "/a/b" syncs "/a", "/b" syncs "/" and a bare "b" syncs the current folder.
    if (slash != std::string::npos)
        dir = slash == 0 ? "/" : path.substr(0, slash);
    int dfd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        fsync(dfd);
        close(dfd);
    }
}

int safe_file_write(const char *path, const void *data, size_t len) { return safe_file_write_mode(path, data, len, 0644); }

int safe_file_write_mode(const char *path, const void *data, size_t len, unsigned mode)
{
    if (!path || (!data && len))
        return -1;
    // rename works only within one filesystem, hence the same folder. Writers of one path share
    // this name and must take turns.
    std::string tmp = std::string(path) + ".tmp";
    int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, (mode_t)mode);
    // A temporary file left by a power cut keeps its old mode: set it again.
    if (fd >= 0 && fchmod(fd, (mode_t)mode) != 0) {
        close(fd);
        fd = -1;
    }
    if (fd < 0)
        return -1;
    // A power cut (the test hook) leaves the temporary file behind as a real
    // one would: before the sync with part of its data only, after it whole.
    // A failed write or sync removes it.
    if (write_all(fd, data, len) != 0) {
        close(fd);
        unlink(tmp.c_str());
        return -1;
    }
    if (stopped_at(SAFE_FILE_AFTER_WRITE, path)) {
        if (ftruncate(fd, (off_t)(len / 2)) != 0)
            perror("safe_file");
        close(fd);
        return -1;
    }
    if (fsync(fd) != 0) {
        close(fd);
        unlink(tmp.c_str());
        return -1;
    }
    if (stopped_at(SAFE_FILE_AFTER_FSYNC, path)) {
        close(fd);
        return -1;
    }
    if (close(fd) != 0 || rename(tmp.c_str(), path) != 0) {
        unlink(tmp.c_str());
        return -1;
    }
    fsync_dir_of(path);
    // The new file is already in place here, although the result is -1.
    if (stopped_at(SAFE_FILE_AFTER_RENAME, path))
        return -1;
    return 0;
}

int safe_file_copy(const char *from, const char *to)
{
    if (!from || !to)
        return -1;
    FILE *in = fopen(from, "rb");
    if (!in)
        return -1;
    std::string data;
    char buf[8192];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), in)) > 0)
        data.append(buf, n);
    // A read error also ends the loop; without this check a partial copy would replace a good
    // target.
    bool read_ok = !ferror(in);
    fclose(in);
    return read_ok ? safe_file_write(to, data.data(), data.size()) : -1;
}
