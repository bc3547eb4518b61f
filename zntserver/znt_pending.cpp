// Least forms of the settings, Wi-Fi and recording-list requests and of the
// clip notices, until their own modules replace them. Each answers with the
// reply shape its row gives, so the phone application sees a valid document.
#include "znt_pending.h"

#include "msgq.h"
#include "znt_dispatch.h"
#include "zntserver.h"


namespace {

void xml_doc(web_connection *conn, const char *open, const char *close)
{
    web_send_header(conn, "Content-Type", "text/xml");
    web_printf_data(conn, "<?xml version=\"1.0\" ?>\n");
    web_printf_data(conn, "%s", open);
    web_printf_data(conn, "%s", close);
}

} // namespace

void znt_lists_create(void) {}

void znt_lists_scan_all(void) {}

int znt_get_config(web_connection *conn)
{
    ControlSystemData(0x3002, &g_znt.config, sizeof g_znt.config);
    xml_doc(conn, "<config>\n", "</config>\n");
    return 1;
}

int znt_save_config(web_connection *conn)
{
    znt_result_reply(conn);
    return 1;
}

int znt_make_folder_list(web_connection *conn)
{
    xml_doc(conn, "<folders>\n", "</folders>\n");
    return 1;
}

int znt_make_file_list(web_connection *conn)
{
    xml_doc(conn, "<files>\n", "</files>\n");
    return 1;
}

int znt_get_wifi_passport(web_connection *conn)
{
    WifiPassport rec;
    if (ControlSystemData(0x3008, &rec, sizeof rec) == 0)
        g_znt.wifi = rec;
    xml_doc(conn, "<wifi>\n", "</wifi>\n");
    return 1;
}

int znt_set_wifi_passport(web_connection *conn)
{
    znt_result_reply(conn);
    return 1;
}
