// The OBD sample stream: the current OBD values as a text line five times a
// second to one TCP client at a time on the access point.
#pragma once
#include "devices.h"

enum { OBD_STREAM_PORT = 17517, OBD_SAMPLE_MAX = 128, OBD_STREAM_PERIOD_MS = 200 };

// "$SPD,RPM,...,GEP,SUM\r\n" and its NUL; returns the bytes to send
// (including the NUL).
int obd_sample_format(const gps_obd_record *r, char *buf, int size);
// Starts zvOBDSocketServer; 0 or -1.
int obd_stream_start(tarnel_t *ctx);
// Stops the server and its connection (daemon shutdown).
void obd_stream_stop(void);
// The port the server listens on, 0 while it does not.
int obd_stream_port(void);
// The access point came up again (on a new interface): the server opens its
// listener anew once no client is served.
void obd_stream_rebind(void);
void *zvOBDSocketServer(tarnel_t *ctx);
// Test entries kept with the module (nothing calls them): a server that
// answers "quit" with "bye bye", and a client that copies a server's stream
// to standard output.
int obd_stream_test_server(tarnel_t *ctx);
int obd_stream_test_client(int argc, char **argv);
