// The HTTP request dispatcher: every request of the phone application is
// matched against the 25 paths in order (a path anywhere in the URI), run as
// at most one system message to recorderd, and answered with a small XML
// document. Runs on the main thread, one request at a time.
#include "znt_dispatch.h"

#include "msgq.h"
#include "platform/board_path.h"
#include "zntserver.h"
#include "znt_fwupdate.h"
#include "znt_config.h"
#include "znt_list.h"
#include "znt_xml.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Takes each web request to its handler: znt_http_event_handler lets the digest check answer
// authentication events and passes request events to znt_dispatch_request, which looks for the
// first fitting entry of kRows. An entry either names a function that writes its own reply, or
// holds a message number and code for run_coded to send. A return of 1 claims the request; 0
// leaves an unmatched URI to file serving. Replies built from the shared g_znt record show what it
// holds at that moment.
const std::string kXmlHead = "<?xml version=\"1.0\" ?>\n";

void xml_header(web_connection *conn)
{
    web_send_header(conn, "Content-Type", "text/xml");
}

void log_row(const web_connection *conn, int ev)
{
    fprintf(stderr, "ev=%d,request=%s\n", ev, conn->uri);
}

// Ten fixed entries whose names differ only in the last digit of the time, 0 to 9; neither the
// card nor the lists are read.
int row_files(web_connection *conn)
{
    xml_header(conn);
    web_printf_data(conn, "%s", kXmlHead.c_str());
    web_printf_data(conn, "<app>\n");
    web_printf_data(conn, "<files>\n");
    for (int i = 0; i < 10; ++i)
        web_printf_data(conn, "<file duration='180' size='12312312' >alwa_2013040423123%d_F.avi</file>\n", i);
    web_printf_data(conn, "</files>\n");
    web_printf_data(conn, "</app>\n");
    return 1;
}

int row_system_init(web_connection *conn)
{
    xml_header(conn);
    std::string doc = kXmlHead + znt_system_init_document(&g_znt.sysinit, g_znt.folder_mode);
    web_send_data(conn, doc.data(), doc.size());
    fprintf(stderr, "get_system_init End !!\n");
    return 1;
}

void add_number(std::string *doc, const char *name, int value)
{
    *doc += std::string("<") + name + ">" + std::to_string(value) + "</" + name + ">\n";
}

int row_get_httpport(web_connection *)
{
    char port[2];
    ControlSystemData(1, port, sizeof port);
    return 1;
}

// g_znt.config itself is the message buffer. Returning 1 without writing a body still claims the
// request, so it does not go on to file serving.
int row_get_config_silent(web_connection *)
{
    ControlSystemData(0x3002, &g_znt.config, sizeof g_znt.config);
    return 1;
}

int row_set_time(web_connection *conn)
{
    time_t t = 0;
    if (znt_parse_set_time(conn->content, &t) != 0) {
        znt_failed_reply(conn, -1);
        return 1;
    }
    // The parser refuses times above 0x7fffffff, so the cast to int loses nothing.
    int value = static_cast<int>(t);
    int rc = ControlSystemData(0x3007, &value, sizeof value);
    if (rc < 0)
        znt_failed_reply(conn, rc);
    else
        znt_result_reply(conn);
    return 1;
}

int row_format_ready(web_connection *conn)
{
    // Preset so that the reply shows -1 if the message leaves the buffer unwritten.
    int value = -1;
    ControlSystemData(0x3004, &value, sizeof value);
    fprintf(stderr, "value : [%d]\r\n", value);
    xml_header(conn);
    web_printf_data(conn, "%s", kXmlHead.c_str());
    web_printf_data(conn, "<format>\n");
    web_printf_data(conn, "<ready>%d</ready>\n", value);
    web_printf_data(conn, "</format>\n");
    return 1;
}

// recorderd formats and reboots before it answers: the reply leaves first.
int row_format(web_connection *conn)
{
    int choice = znt_format_choice(conn->content);
    if (choice < 0) {
        znt_failed_reply(conn, choice);
        return 1;
    }
    znt_result_reply(conn);
    web_finish_reply(conn);
    // The reply has already gone out, so its success means only that the choice was recognised;
    // the outcome of this message cannot be reported.
    ControlSystemData(0x3005, &choice, sizeof choice);
    return 1;
}

int row_update(web_connection *conn)
{
    char name[200] = "", age[200] = "";
    // A negative result clears the buffer, so the file still gets its line, with an empty value.
    if (web_get_var(conn, "name", name, sizeof name) < 0)
        name[0] = '\0';
    if (web_get_var(conn, "age", age, sizeof age) < 0)
        age[0] = '\0';
    if (FILE *fp = fopen("param.txt", "w")) {
        fprintf(fp, "name=%s\n", name);
        fclose(fp);
    }
    if (FILE *fp = fopen("param.txt", "a")) {
        fprintf(fp, "age=%s\n", age);
        fclose(fp);
    }
    xml_header(conn);
    web_printf_data(conn, "%s", kXmlHead.c_str());
    web_printf_data(conn, "<app>\n");
    // This reply has its own form: the result element closes itself and carries no errorCode,
    // unlike the one from result_lines.
    web_printf_data(conn, "<result success='true'/>\n");
    web_printf_data(conn, "</app>\n");
    return 1;
}

// The page cache is dropped by writing the kernel's file, not by a shell.
int row_upload_end(web_connection *conn)
{
    // Writing 1 drops only clean cached pages; data not yet written back stays in memory. If the
    // file cannot be opened, the step is skipped and the upload is still finished.
    if (FILE *fp = fopen(board_path("/proc/sys/vm/drop_caches").c_str(), "w")) {
        fputs("1\n", fp);
        fclose(fp);
    }
    // Requests run one at a time on this thread, so none is served during these two seconds.
    sleep(2);
    return znt_upload_end(conn);
}

// One entry of the request table. With run set, field and code are not used; otherwise they are
// the message number and the int it carries.
struct Row {
    const char *path;
    int (*run)(web_connection *conn); // null: a coded system message
    unsigned field;
    int code;
};

// Order matters because a path matches as a substring: /get_config also occurs in /get_config.xml,
// so the longer path must come first. With the two swapped, settings requests would end in
// row_get_config_silent and get no document. Four entries send message 0x300C and differ only in
// the code: 0, 10, 11 or 20.
const Row kRows[ZNT_ROW_COUNT] = {
    {"/files.xml", row_files, 0, 0},
    {"/get_system_init.xml", row_system_init, 0, 0},
    {"/get_config.xml", znt_get_config, 0, 0},
    {"/save_config.xml", znt_save_config, 0, 0},
    {"/makefolderlist.xml", znt_make_folder_list, 0, 0},
    {"/makefilelist.xml", znt_make_file_list, 0, 0},
    {"get_wifi_passport.xml", znt_get_wifi_passport, 0, 0},
    {"set_wifi_passport.xml", znt_set_wifi_passport, 0, 0},
    {"/get_httpport", row_get_httpport, 0, 0},
    {"/get_config", row_get_config_silent, 0, 0},
    {"/set_time.xml", row_set_time, 0, 0},
    {"/get_format_ready.xml", row_format_ready, 0, 0},
    {"/format.xml", row_format, 0, 0},
    {"/start_vod.xml", nullptr, 0x300A, 0},
    {"/stop_vod.xml", nullptr, 0x300B, 0},
    {"/start_download.xml", nullptr, 0x300C, 0},
    {"/stop_download.xml", nullptr, 0x300D, 0},
    {"/update.do", row_update, 0, 0},
    {"/startVideoRecord.xml", nullptr, 0x300E, 0},
    {"/stopVideoRecord.xml", nullptr, 0x300F, 0},
    {"/upload_end.xml", row_upload_end, 0, 0},
    {"/upload_error.xml", znt_upload_error, 0, 0},
    {"/start_stream.xml", nullptr, 0x300C, 10},
    {"/stop_stream.xml", nullptr, 0x300C, 11},
    {"/conn_wifi.xml", nullptr, 0x300C, 20},
};

// A refused request says so with the code it carried.
int run_coded(web_connection *conn, const Row &row)
{
    // The row is const, so a writable copy goes into the message. The reply takes row.code, not
    // the returned error: /stop_stream.xml answers with errorCode 11 on success and on failure
    // alike.
    int value = row.code;
    if (ControlSystemData(row.field, &value, sizeof value) < 0)
        znt_failed_reply(conn, row.code);
    else
        znt_coded_reply(conn, row.code);
    return 1;
}

bool in_range(int v, int lo, int hi)
{
    return v >= lo && v <= hi;
}

// The caller passes the opening result tag with its newline, and the closing tag is added here.
void result_lines(web_connection *conn, const char *result)
{
    web_printf_data(conn, "%s", kXmlHead.c_str());
    web_printf_data(conn, "<app>\n");
    web_printf_data(conn, "%s", result);
    web_printf_data(conn, "</result>\n");
    web_printf_data(conn, "</app>\n");
}

} // namespace

std::string znt_system_init_document(const ZntSystemInit *r, int folder_mode)
{
    std::string doc = "<systeminit>\n";
    add_number(&doc, "system_sd", r->system_sd);
    add_number(&doc, "system_microsd", r->system_microsd);
    add_number(&doc, "system_enable_obd", r->system_enable_obd);
    add_number(&doc, "system_rearcam_connect", r->system_rearcam_connect);
    add_number(&doc, "system_reqformat", r->system_reqformat);
    add_number(&doc, "system_obd_error", r->system_obd_error);
    add_number(&doc, "system_model_id", r->system_model_id);
    add_number(&doc, "system_obd_version", r->system_obd_version);
    doc += "<system_rootfs>" + znt_xml_escape(r->system_rootfs, sizeof r->system_rootfs) + "</system_rootfs>\n";
    doc += "<system_rearcam>" + znt_xml_escape(r->system_rearcam, sizeof r->system_rearcam) + "</system_rearcam>\n";
    // This value does not come from the record; the caller passes it in.
    add_number(&doc, "system_Folder_List", folder_mode);
    add_number(&doc, "formatfree", r->formatfree);
    add_number(&doc, "tovi", r->tovi);
    doc += "</systeminit>\n";
    return doc;
}

// Rows count from 1 so that 0 can mean no match, also for a null URI: /get_config.xml gives 3 and
// /get_config gives 10. Subtract 1 to index kRows.
int znt_match_row(const char *uri)
{
    if (!uri)
        return 0;
    for (int i = 0; i < ZNT_ROW_COUNT; ++i)
        if (strstr(uri, kRows[i].path))
            return i + 1;
    return 0;
}

int znt_claims_uri(const char *uri)
{
    return znt_match_row(uri) != 0;
}

// The fixed widths cut the digits apart: time=20240229123045 gives 2024, 2, 29, 12, 30 and 45,
// stored with tm_year 124 and tm_mon 1. Text after the seconds is ignored, and out is written only
// on success.
int znt_parse_set_time(const char *body, time_t *out)
{
    struct tm tm = {};
    int y, mo, d, h, mi, s;
    if (!body || sscanf(body, "time=%04d%02d%02d%02d%02d%02d", &y, &mo, &d, &h, &mi, &s) != 6)
        return -1;
    // mktime would carry an overlarge field into the next one, so the ranges are tested first. The
    // year limit keeps the result within a signed 32-bit int.
    if (!in_range(y, 1970, 2037) || !in_range(mo, 1, 12) || !in_range(d, 1, 31) || !in_range(h, 0, 23) ||
        !in_range(mi, 0, 59) || !in_range(s, 0, 59))
        return -1;
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = s;
    // Lets mktime decide whether daylight saving time applies on that date.
    tm.tm_isdst = -1;
    // mktime rewrites tm: 30 February 2023 comes back as 2 March, and the changed day gives it
    // away.
    time_t t = mktime(&tm);
    // A day the month does not have comes back as another date.
    if (t == static_cast<time_t>(-1) || tm.tm_mday != d || tm.tm_mon != mo - 1 || t > 0x7fffffff)
        return -1;
    *out = t;
    return 0;
}

int znt_format_choice(const char *body)
{
    static const char *const names[] = {"format_sd", "format_microsd", "format_all", "format_later"};
    std::string text = body ? body : "";
    // Only the text before the first equals sign counts; without one, find gives npos and the
    // whole body is kept. format_microsd=1 gives 2, and a null or empty body gives -1.
    text = text.substr(0, text.find('='));
    for (int i = 0; i < 4; ++i)
        if (text == names[i])
            return i + 1;
    return -1;
}

void znt_result_reply(web_connection *conn)
{
    result_lines(conn, "<result success='true' errorCode=''>\n");
}

void znt_coded_reply(web_connection *conn, int code)
{
    char line[64];
    snprintf(line, sizeof line, "<result success='true' errorCode='%d'>\n", code);
    result_lines(conn, line);
}

void znt_failed_reply(web_connection *conn, int code)
{
    // The longest line, with false and -2147483648, has 49 characters, so 64 bytes hold it for
    // every int.
    char line[64];
    snprintf(line, sizeof line, "<result success='false' errorCode='%d'>\n", code);
    result_lines(conn, line);
}

int znt_dispatch_request(web_connection *conn, web_event ev)
{
    fprintf(stderr, "REQ:%s\n", conn->uri);
    int row = znt_match_row(conn->uri);
    if (row == 0) {
        fprintf(stderr, "unknown req, ev=%d,request=%s\n", static_cast<int>(ev), conn->uri);
        return 0;
    }
    log_row(conn, ev);
    const Row &r = kRows[row - 1];
    return r.run ? r.run(conn) : run_coded(conn, r);
}

int znt_http_event_handler(web_connection *conn, web_event ev)
{
    switch (ev) {
    case WEB_AUTH:
        return web_authorize_digest(conn);
    case WEB_REQUEST:
        fprintf(stderr, "ev=%d,request=%s\n", static_cast<int>(ev), conn->uri);
        return znt_dispatch_request(conn, ev);
    default:
        return 0;
    }
}
