/*
 * Finds one-character settings in the text at the start of a flash partition. The public readers
 * differ in the key they give read_boot_arg, which opens and scans the partition again on each
 * call and keeps no cache.
 */
#include "cbb_bootarg.h"

#include "platform/board_path.h"

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

int read_boot_arg(const char *reader, const char *key)
{
    printf("Debug Enter %s\r\n", reader);
    int fd = open(board_path("/dev/mtd2").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        printf("%s(%d)::=======Open mtd2 failed========\n\n", reader, __LINE__);
        return -1;
    }
    if (lseek(fd, 0, SEEK_SET) < 0) {
        printf("%s(%d)::=======lseek on mtd2 failed========\n\n", reader, __LINE__);
        close(fd);
        return -1;
    }
    char buf[BOOTARG_READ_MAX];
    ssize_t n = read(fd, buf, sizeof(buf));
    close(fd);
    size_t klen = strlen(key);
    // The bound leaves room for the key and one character after it. A failed or empty read skips
    // the loop and gives 0.
    for (ssize_t i = 0; n > 0 && i + (ssize_t)klen < n; ++i) {
        // The first match wins: "lang=2" gives '2' - '0' = 2.
        if (memcmp(buf + i, key, klen) == 0)
            return buf[i + klen] - '0';
    }
    return 0;
}

} // namespace

int getLangBootArg(void)
{
    int v = read_boot_arg(__func__, "lang=");
    printf("%s(%d)::lang:%d\n\n", __func__, __LINE__, v);
    return v;
}

int getSlotBootArg(void)
{
    int v = read_boot_arg(__func__, "slot=");
    printf("%s(%d)::slot:%d\n\n", __func__, __LINE__, v);
    return v;
}

int getlcdBootArg(void)
{
    int v = read_boot_arg(__func__, "lcd=");
    printf("%s(%d)::lcd:%d\n\n", __func__, __LINE__, v);
    return v;
}
