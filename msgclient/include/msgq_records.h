// Records that travel as the payload of system messages (inline or through
// the client's window) between recorderd and its clients. They keep the
// board's byte layout exactly: little-endian, 32-bit words, no hidden padding.
#ifndef MSGQ_RECORDS_H
#define MSGQ_RECORDS_H

#include <stddef.h>
#include <stdint.h>

// ZntSystemInit (731) and WifiPassport (739, 740): one definition with the daemon.
#include "znt_msg_records.h"
// The records of the GUI commands: one definition with the daemon.
#include "sys_msg_records.h"

// Answer to command 717 (64 bytes); recorderd refuses the command, so it
// never carries data.
typedef struct gTpmsDataUI {
    int32_t battery[4];
    int32_t data_update[4];
    float tire_pressure[4];
    int32_t tire_temp[4];
} gTpmsDataUI;

#ifdef __cplusplus
static_assert(sizeof(gTpmsDataUI) == 64, "gTpmsDataUI is 64 bytes");
static_assert(offsetof(gTpmsDataUI, tire_pressure) == 32, "tire_pressure at 32");
static_assert(offsetof(gTpmsDataUI, tire_temp) == 48, "tire_temp at 48");
#endif

#endif
