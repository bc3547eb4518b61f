// The HTTP request dispatcher: the phone application's 25 request paths and
// their XML replies.
#pragma once
#include "platform/web_server.h"

#include "znt_msg_records.h"

#include <ctime>
#include <string>

enum { ZNT_ROW_COUNT = 25 };

int znt_http_event_handler(web_connection *conn, web_event ev);
// 1 when the request was answered, 0 when it is left to file serving.
int znt_dispatch_request(web_connection *conn, web_event ev);
// The row (1 to 25) whose path occurs in the URI first, 0 for none.
int znt_match_row(const char *uri);
int znt_claims_uri(const char *uri);

// "time=YYYYMMDDhhmmss" as local time; -1 when a field is missing or out of
// range.
int znt_parse_set_time(const char *body, time_t *out);
// The format choice of a "/format.xml" body: 1 to 4, -1 for anything else.
int znt_format_choice(const char *body);

// The system-initial document (after the XML declaration).
std::string znt_system_init_document(const ZntSystemInit *rec, int folder_mode);

// Reply bodies shared by the rows (written without Content-Type).
void znt_result_reply(web_connection *conn);
void znt_coded_reply(web_connection *conn, int code);
void znt_failed_reply(web_connection *conn, int code);
