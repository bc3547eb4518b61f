/*
 * Runs one fuzz input through zntserver's parsers, document builders, notice handler and firmware
 * image check, and aborts when a result breaks a rule. znt_fuzz_one reads the same bytes several
 * ways: as a request body, as raw record memory, as a notice with its payload and as an image
 * file. Notices work on the global g_znt and g_znt_lists, so znt_fuzz_setup_notices comes first,
 * and clips listed by one input can still be there for the next.
 */
#include "znt_fuzz_body.h"

#include "znt_config.h"
#include "znt_dispatch.h"
#include "znt_fwupdate.h"
#include "znt_list.h"
#include "znt_msg_thread.h"
#include "zntserver.h"
#include "shm_util.h"

#include <expat.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {
// Unlike assert, this still fires in a build with NDEBUG, and abort ends the process with a signal
// that a fuzzer counts as a crash.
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

// What a phone's XML parser takes: a well-formed document (expat checks the
// characters and the UTF-8 too).
bool well_formed(const std::string &doc)
{
    XML_Parser p = XML_ParserCreate(nullptr);
    // The last argument marks the end of the document, so an unclosed element or an empty text
    // fails too.
    bool ok = XML_Parse(p, doc.data(), static_cast<int>(doc.size()), 1) == XML_STATUS_OK;
    if (!ok)
        fprintf(stderr, "%s at line %lu: %s\n", XML_ErrorString(XML_GetErrorCode(p)),
                static_cast<unsigned long>(XML_GetCurrentLineNumber(p)), doc.c_str());
    // Freed only after the message, which reads the error code and line from the parser.
    XML_ParserFree(p);
    return ok;
}

// A record filled with the input's bytes, over and over.
template <typename T> T record_of(const uint8_t *data, size_t size, size_t skip)
{
    T rec;
    unsigned char *p = reinterpret_cast<unsigned char *>(&rec);
    // Wraps around the input: with size 5 and skip 7, byte 0 comes from data[2]. Text fields may
    // end up without a NUL; an empty input gives a zeroed record.
    for (size_t i = 0; i < sizeof rec; ++i)
        p[i] = size ? data[(skip + i) % size] : 0;
    return rec;
}

// Every reply that carries a stored or outside value is well-formed,
// whatever the record, the plate or the card names hold.
void fuzz_documents(const uint8_t *data, size_t size)
{
    static const int models[] = {12, 15, 16, 18, 19, 25, 28};
    const std::string head = "<?xml version=\"1.0\" ?>\n";
    CONFIG_DATA cfg = record_of<CONFIG_DATA>(data, size, 0);
    ZntSystemInit si = record_of<ZntSystemInit>(data, size, 7);
    // The cast keeps the index from going negative: -1 becomes 4294967295, remainder 3, model 18.
    si.system_model_id = models[static_cast<unsigned>(si.system_model_id) % 7];
    check(well_formed(head + znt_config_document(&cfg, &si)), "settings document");
    check(well_formed(head + znt_system_init_document(&si, size % 2)), "system-initial document");
    WifiPassport wifi = record_of<WifiPassport>(data, size, 3);
    check(well_formed(head + znt_wifi_document(&wifi)), "Wi-Fi document");
    ZntList *list = znt_list_create();
    for (size_t at = 0; at < size && list->count < 8; at += ZNT_LIST_NAME_SIZE - 1) {
        zntListItem e = record_of<zntListItem>(data, size, at);
        // The copied bytes may fill the whole name, so its last byte is forced to NUL.
        e.filename[sizeof e.filename - 1] = '\0';
        znt_push_front(list, &e);
    }
    for (int mode : {0, 1}) {
        g_znt.folder_mode = mode;
        std::string lines;
        znt_list_lines(&lines, list);
        check(well_formed(znt_list_document("mediaList", lines, mode == 0)), "list document");
    }
    // folder_mode is global; left at 1 it would carry over into the next input.
    g_znt.folder_mode = 0;
    znt_list_destroy(list);
}

// A save body whose plate holds a control byte is refused; any other keeps
// the plate free of them.
void fuzz_save_body(const char *body, size_t len)
{
    CONFIG_DATA cfg;
    // The loop below reads the whole array, so stack leftovers in plate8 would fail the check
    // without this.
    memset(&cfg, 0, sizeof cfg);
    if (znt_config_apply_body(&cfg, body, len, 19) != 0)
        return;
    for (char c : cfg.plate8)
        check(c == 0 || (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F), "no control byte in a saved plate");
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
    // A marker pattern: a settings key that writes into debug_mode or the start of wifi_ssid
    // changes it and is caught below.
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
    // The size test also keeps the subtraction for rest from wrapping below zero.
    if (g_znt.notify_shmid < 0 || size < sizeof(GuiMsgBody))
        return;
    GUI_MSG_BUF rec;
    rec.des = 1;
    memcpy(&rec.body, data, sizeof rec.body);
    // Folds any value into commands 1 to 4, for example 7 to 4.
    rec.body.cmd = 1 + (static_cast<unsigned>(rec.body.cmd) % 4);
    size_t rest = size - sizeof rec.body;
    if (rest > 0x3000)
        rest = 0x3000;
    // Written before the handler runs, which is passed only the record.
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
    // The total may shrink or stay, but grows by one at most: from 5 to 6 passes, to 7 aborts. The
    // merged list must count the same clips as the type lists together.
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

    // The full length goes along, so bytes after an embedded NUL are within the given range.
    fuzz_keys(body, text.size());
    fuzz_save_body(body, text.size());
    fuzz_notice(data, size);
    fuzz_documents(data, size);

    FILE *fp = fopen(image_path.c_str(), "wb");
    if (!fp)
        return;
    fwrite(data, 1, size, fp);
    // Closing flushes the buffered bytes; the checker opens the file by its path and must find
    // them all.
    fclose(fp);
    FwImageHeader h;
    if (fwimage_checker(image_path.c_str(), &h) == 0) {
        check(size >= sizeof h && h.sync == FW_SYNC_WORD, "sync");
        check(h.totallen == size, "total length");
        check(h.crc == static_cast<uint32_t>(crc32(0, data, 44)), "crc");
    }
}

// The lists are created before the notice channel opens, because fuzz_notice reads them as soon as
// notify_shmid is not negative.
void znt_fuzz_setup_notices(void)
{
    znt_init_state();
    znt_lists_create();
    znt_open_notify();
}
