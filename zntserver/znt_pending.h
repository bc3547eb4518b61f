// Settings, Wi-Fi, recording lists and clip notices in their least form
// (znt_pending.cpp): enough for start-up and the dispatcher to run.
#pragma once
#include "platform/web_server.h"

void znt_lists_create(void);
void znt_lists_scan_all(void);
// The notification channel (znt_msg_thread.cpp).
void znt_open_notify(void);
int znt_start_msg_thread(void);

int znt_get_config(web_connection *conn);
int znt_save_config(web_connection *conn);
int znt_make_folder_list(web_connection *conn);
int znt_make_file_list(web_connection *conn);
int znt_get_wifi_passport(web_connection *conn);
int znt_set_wifi_passport(web_connection *conn);
