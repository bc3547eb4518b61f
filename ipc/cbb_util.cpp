/*
 * Independent helpers: a frame-rate limit, a GPIO write through sysfs, in-place path cutting and
 * two atomic ids. The GPIO write gets its file name from gio_value_path, which maps the board path
 * through board_path_buf. It returns 0 even when that or the open fails, so callers learn of
 * errors only from the log.
 */
#include "cbb_util.h"

#include "platform/board_path.h"

#include <atomic>
#include <cstdio>
#include <cstring>

static std::atomic<int> g_marlo_client_id{1};
static std::atomic<int> g_marlo_queue_id{-1};

int ClampFrameRate(int, int, int, int, int rate)
{
    if (rate < 0)
        return 30;
    return rate > 60 ? 60 : rate;
}

int ipnc_gio_write(int gpio, int on)
{
    if (gpio != 46)
        return 0;
    printf("ipnc_gio_write] gio_id = %d, IsOn = %d\n", gpio, on);
    char path[256];
    if (gio_value_path(path, sizeof(path), gpio) != 0)
        return 0;
    // Mode r+ needs an existing file, so an absent pin is reported, not created.
    FILE *f = fopen(path, "r+");
    if (!f) {
        printf("Gio: Error\nopen device error !! gio = %d\n", gpio);
        return 0;
    }
    if (on == 1 || on == 0) {
        if (fputc(on ? '1' : '0', f) == EOF)
            printf("Gio: Error\nwrite device error !! gio = %d\n", gpio);
    }
    fclose(f);
    return 0;
}

int gio_value_path(char *out, int size, int gpio)
{
    if (gpio > 128) {
        printf("Gio: Error\ngio id = %d over range!!\n", gpio);
        return -1;
    }
    char board[64];
    snprintf(board, sizeof(board), "/sys/class/gpio/gpio%d/value", gpio);
    return board_path_buf(out, (size_t)size, board);
}

int gio_stub(void) { return 0; }

int zv_getPath(char *dst, int size, const char *src)
{
    if (!dst || !src || size <= 0)
        return -1;
    // The cut works on the copy: "/a/b.txt" gives "/a", "/b" gives an empty string.
    snprintf(dst, (size_t)size, "%s", src);
    char *slash = strrchr(dst, '/');
    if (!slash) {
        printf("zv_getPath ERROR 0 !!\n");
        return -1;
    }
    *slash = '\0';
    return 0;
}

int zv_splitPath(char *text, char **parts, int count)
{
    static char empty[1] = {0};
    int n = 0;
    if (count > 0) {
        parts[n++] = text;
        // Once count is reached the rest stays whole: "a/b/c" with count 2 gives "a" and "b/c".
        for (char *p = text; *p && n < count; ++p) {
            if (*p == '/') {
                *p = '\0';
                parts[n++] = p + 1;
            }
        }
    }
    // Spare entries share one static byte, so callers must not write to them.
    for (; n < count; ++n)
        parts[n] = empty;
    return 1;
}

void SetMarloClientId(int id) { g_marlo_client_id = (id >= 1 && id <= 20) ? id : 1; }

void SetMarloQueueId(int id) { g_marlo_queue_id = id; }
