#include "znt_fuzz_body.h"

#include "znt_config.h"
#include "znt_dispatch.h"
#include "znt_fwupdate.h"
#include "znt_list.h"
#include "znt_msg_thread.h"
#include "zntserver.h"
#include "shm_util.h"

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
void config_pair(const char *k, const char *v, void *ctx)
{
    znt_set_config_key(static_cast<CONFIG_DATA *>(ctx), k, v);
}

void wifi_pair(const char *k, const char *v, void *ctx)
{
    znt_set_wifi_key(k, v, static_cast<WifiPassportRequest *>(ctx));
}

// The key setters keep to their fields; a Wi-Fi record that is accepted keeps
// a NUL in each text.
void fuzz_keys(const char *body, size_t len)
{
    CONFIG_DATA cfg;
    memset(&cfg, 0x5A, sizeof cfg);
    znt_parse_pairs(body, len, ZNT_CONFIG_PAIRS, true, config_pair, &cfg);
    check(cfg.debug_mode == 0x5A5A5A5Au && cfg.wifi_ssid[0] == 0x5A, "settings keys stay in their fields");
    WifiPassportRequest req;
    memset(&req, 0, sizeof req);
    znt_parse_pairs(body, len, ZNT_WIFI_PAIRS, true, wifi_pair, &req);
    WifiPassport rec;
    memset(&rec, 0, sizeof rec);
    if (znt_apply_wifi_request(&req, &rec) == 0)
        check(memchr(rec.SSID, 0, sizeof rec.SSID) && memchr(rec.WPA, 0, sizeof rec.WPA), "Wi-Fi texts end");
    char name[ZNT_FOLDER_NAME_MAX + 1];
    if (znt_folder_name_ok(body, name, sizeof name) == 0)
        check(!strchr(name, '/') && strcmp(name, "..") != 0 && strcmp(name, ".") != 0 && strlen(name) <= 8,
              "folder name is plain");
}

// A notice record from the first 28 bytes, its payload from the rest, put in
// recorderd's window; the lists keep terminated names of known types.
void fuzz_notice(const uint8_t *data, size_t size)
{
    if (g_znt.notify_shmid < 0 || size < sizeof(GuiMsgBody))
        return;
    GUI_MSG_BUF rec;
    rec.des = 1;
    memcpy(&rec.body, data, sizeof rec.body);
    rec.body.cmd = 1 + (static_cast<unsigned>(rec.body.cmd) % 4);
    size_t rest = size - sizeof rec.body;
    if (rest > 0x3000)
        rest = 0x3000;
    ShareMemWriteByMid(g_znt.notify_shmid, 0x3000, data + sizeof rec.body, static_cast<int>(rest));
    int before = g_znt_lists.type[0]->count + g_znt_lists.type[1]->count + g_znt_lists.type[2]->count;
    znt_handle_notice(&rec);
    std::lock_guard<std::recursive_mutex> lk(g_znt_lists.lock);
    int after = 0;
    for (int t = 0; t < ZNT_TYPES; ++t) {
        after += g_znt_lists.type[t]->count;
        for (const ZntListNode *n = g_znt_lists.type[t]->head; n; n = n->next)
            check(memchr(n->item.filename, 0, sizeof n->item.filename) && n->item.nRecType == t, "listed clip");
    }
    check(after <= before + 1 && g_znt_lists.merged->count == after, "one clip a notice");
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

    fuzz_keys(body, text.size());
    fuzz_notice(data, size);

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

void znt_fuzz_setup_notices(void)
{
    znt_init_state();
    znt_lists_create();
    znt_open_notify();
}
