// Shell, process, time and volume utilities of recorderd.
#pragma once
#include <cstdint>

struct JxLocalTime {
    int year;    // 4 digits
    int month;   // 1-12
    int day;     // 1-31
    int weekday; // 1-7, Sunday = 1
    int hour;
    int minute;
    int second;
};

enum { FORMAT_REQ_MASK = 0x3, FORMAT_EXFAT_BIT = 0x4 };

int jxtr_system(const char *command);
int jxtr_system_wait(const char *command, int tries);
int jxtr_find_process(const char *name);
int jxtr_wait_process_exit(const char *name);
void jxtr_wait_process_start(const char *name);
int jxtr_dosfs_check(const char *device);

void jxtr_SetAudioInVolume(int setting);
int jxtr_SetAudioOutVolume(int setting, int model);
int jxtr_speaker_gain(int setting, int model);
void jxtr_toggle_mic_gain(void);

int jxtr_set_formatflag(int value);
int jxtr_get_formatflag(void);

void jxtr_get_localtime(JxLocalTime *t);
int64_t jxtr_get_msec(void);
// Every every-th call prints the milliseconds since its previous print (a
// timing aid of the GPS and Wi-Fi code); 1 when it printed.
int printtimestamp(int every);
int SetTimeZoneIndex(int index);
// Zone of a time-zone table row (0..24, "Etc/GMT+12" .. "Etc/GMT-12"), or null.
const char *jxtr_zone_name(int index);
// Makes the zone file under /usr/share/zoneinfo the local time (copies and
// link) and reloads the process's rules.
void jxtr_link_zone(const char *zone);
int SetSystemTimeUtc(long seconds);
int SetSystemTimeUtcPlus9(long seconds);

int jxtr_stub0(int x);
int jxtr_stub1(void);
