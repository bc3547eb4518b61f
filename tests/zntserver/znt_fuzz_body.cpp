#include "znt_fuzz_body.h"

#include "znt_dispatch.h"
#include "znt_fwupdate.h"

#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {
void check(bool ok, const char *what)
{
    if (!ok) {
        fprintf(stderr, "broken: %s\n", what);
        abort();
    }
}
} // namespace

void znt_fuzz_one(const uint8_t *data, size_t size, const std::string &image_path)
{
    std::string text(reinterpret_cast<const char *>(data), size);
    const char *body = text.c_str(); // bodies arrive terminated, cut at a NUL

    time_t t = 0;
    if (znt_parse_set_time(body, &t) == 0)
        check(t >= 0 && t <= 0x7fffffff, "set time in range");
    int choice = znt_format_choice(body);
    check(choice == -1 || (choice >= 1 && choice <= 4), "format choice");
    int row = znt_match_row(body);
    check(row >= 0 && row <= ZNT_ROW_COUNT, "row");

    FILE *fp = fopen(image_path.c_str(), "wb");
    if (!fp)
        return;
    fwrite(data, 1, size, fp);
    fclose(fp);
    FwImageHeader h;
    if (fwimage_checker(image_path.c_str(), &h) == 0) {
        check(size >= sizeof h && h.sync == FW_SYNC_WORD, "sync");
        check(h.totallen == size, "total length");
        check(h.crc == static_cast<uint32_t>(crc32(0, data, 44)), "crc");
    }
}
