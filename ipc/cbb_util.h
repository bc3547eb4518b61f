// Small routines kept with the IPC utilities.
#pragma once

int ClampFrameRate(int daynight, int a, int b, int stream, int rate);
int ipnc_gio_write(int gpio, int on);
int gio_value_path(char *out, int size, int gpio);
int gio_stub(void);
int zv_getPath(char *dst, int size, const char *src);
int zv_splitPath(char *text, char **parts, int count);
// Kept for the media-framework channel; nothing reads them back.
void SetMarloClientId(int id);
void SetMarloQueueId(int id);
