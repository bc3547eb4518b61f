// Lane-detection record of the queue of key 4980 (board size 76 bytes; 72
// go on the queue): type 11 from the media framework, acknowledged with
// type 12.
#pragma once
#include <cstddef>
#include <cstdint>

enum { ADAS_LANE_MSG = 11, ADAS_LANE_ACK = 12, ADAS_LANE_MSG_SIZE = 76 };

struct AdasLaneBody {
    int32_t src;
    int32_t cmd;
    int32_t det[6];
    int32_t mi_BtmY;
    int32_t mi_TopY;
    int32_t mi_LftBtmX;
    int32_t mi_LftTopX;
    int32_t mi_RhtBtmX;
    int32_t mi_RhtTopX;
    int32_t mb_DspLft;
    int32_t mb_DspRht;
    int32_t mb_WarnLftLaneDeparture;
    int32_t mb_WarnRhtLaneDeparture;
};

struct AdasLaneMsg {
    long mtype;
    AdasLaneBody body;
};

static_assert(sizeof(AdasLaneBody) == ADAS_LANE_MSG_SIZE - 4, "lane record body is 72 bytes");
static_assert(offsetof(AdasLaneBody, mi_BtmY) == 36 - 4, "mi_BtmY");
static_assert(offsetof(AdasLaneBody, mb_DspLft) == 60 - 4, "mb_DspLft");
static_assert(offsetof(AdasLaneBody, mb_WarnRhtLaneDeparture) == 72 - 4, "mb_WarnRhtLaneDeparture");
