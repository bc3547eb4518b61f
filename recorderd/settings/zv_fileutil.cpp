/*
 * Turns board paths into host paths and does whole-file reads, writes and deletes on them, next to
 * small wrappers for shell commands, card state and settings. The record and text readers both go
 * through zv_read_file and shape its byte count into their own result. Nothing is kept between
 * calls.
 */
#include "zv_fileutil.h"

#include "cbb_globals.h"
#include "devices.h"
#include "jx_utils.h"
#include "safe_file.h"

#include "platform/board_path.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <vector>
#include <sys/wait.h>
#include <unistd.h>

bool zv_exists(const char *path) { return file_exists(path) != 0; }

long zv_read_file(const char *path, void *buf, size_t max)
{
    FILE *f = fopen(board_path(path).c_str(), "rb");
    if (!f)
        return -1;
    size_t n = fread(buf, 1, max, f);
    fclose(f);
    return (long)n;
}

int file_exists(const char *path)
{
    return path && access(board_path(path).c_str(), F_OK) == 0 ? 1 : 0;
}

long zv_read_record(const char *path, void *rec, size_t size)
{
    std::vector<unsigned char> buf(size + 1);
    long n = zv_read_file(path, buf.data(), buf.size());
    // A short file fills just the front of rec: 2 bytes read for a 4-byte record leave its last 2
    // bytes as the caller set them.
    if (n > 0)
        memcpy(rec, buf.data(), (size_t)n < size ? (size_t)n : size);
    return n;
}

bool zv_read_text(const char *path, std::string &out, size_t max)
{
    out.assign(max, '\0');
    long n = zv_read_file(path, &out[0], max);
    if (n < 0) {
        out.clear();
        return false;
    }
    // Cuts the zero padding back to the bytes read; an empty file gives an empty string and true.
    out.resize((size_t)n);
    return true;
}

int zv_write_file(const char *path, const void *data, size_t len)
{
    return safe_file_write(board_path(path).c_str(), data, len);
}

int zv_unlink(const char *path) { return unlink(board_path(path).c_str()); }

void zv_sync(void) { jxtr_system("sync"); }

int zv_shell_status(const std::string &command)
{
    int st = system(command.c_str());
    if (st == -1 || !WIFEXITED(st))
        return -1;
    return WEXITSTATUS(st);
}

bool zv_sd_usable(void) { return g_sdcard_state.load() != 1; }

CONFIG_DATA *zv_settings(void)
{
    // Loaded once, so the null test and the access use the same pointer.
    tarnel_t *ctx = g_p_tarnel_cntxt.load();
    return ctx ? ctx->p_sys_config : nullptr;
}

void zv_sleep_ms(int ms) { jx_msleep(ms); }
