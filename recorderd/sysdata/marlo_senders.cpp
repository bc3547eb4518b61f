// The named senders of the media-framework channel.
#include "marlo_drv.h"

#include "marlo_internal.h"

#include <atomic>
#include <cstdio>
#include <cstring>

namespace {

// -1 stands for no value sent yet, so a first speed or event of 0 still counts as a change and
// goes out.
std::atomic<int> g_last_speed{-1};
std::atomic<int> g_last_event{-1};

// Any stream other than 0 and 1 falls to c2: MarloDrv_SetFramerate(7, r) goes out as command 30.
int by_stream3(int stream, int c0, int c1, int c2)
{
    return stream == 0 ? c0 : stream == 1 ? c1 : c2;
}

// The range is tested here because by_stream3 would turn a wrong stream number into the third
// stream's command.
int send_record_for(int stream, int c0, int c1, int c2, const void *rec, int len)
{
    if (stream < 0 || stream > 2)
        return -1;
    return MarloDrv_SendRecord(by_stream3(stream, c0, c1, c2), rec, len);
}

// Runs as before_send, under the channel mutex, so take_zoom_cal of another request cannot change
// the table in the middle of the copy.
void put_zoom_cal(MarloDrvMsg &m) { memcpy(m.body.u.data, MarloDrv_CalState()->zoom_cal, MARLO_ZOOMCAL_SIZE); }

void take_zoom_cal(MarloDrvMsg &m) { memcpy(MarloDrv_CalState()->zoom_cal, m.body.u.data, MARLO_ZOOMCAL_SIZE); }

} // namespace

// Either pointer may be null. Any result other than 0 writes 0 to both outputs, so the caller is
// not left with old values.
int MarloDrv_GetAVRegion(unsigned *phys, unsigned *size)
{
    MarloDrvMsg m{};
    int r = marlo_result(m, 1);
    if (phys)
        *phys = r == 0 ? (unsigned)m.body.u.word[0] : 0;
    if (size)
        *size = r == 0 ? (unsigned)m.body.u.word[1] : 0;
    return r;
}

int MarloDrv_ReqSnapshot(int flag) { return MarloDrv_SendByte(12, flag); }
int MarloDrv_SetBrightness(int value) { return MarloDrv_SendByte(15, value); }
int MarloDrv_SetSharpness(int value) { return MarloDrv_SendByte(20, value); }
int MarloDrv_SetBitrate(int stream, int bitrate) { return MarloDrv_SendWord(stream == 0 ? 22 : 23, bitrate); }
int MarloDrv_SetFramerate(int stream, int rate) { return MarloDrv_SendWord(by_stream3(stream, 28, 29, 30), rate); }

int MarloDrv_SetMotionParam(const int32_t words[7])
{
    if (!MarloDrv_IsOpen())
        return -1;
    return MarloDrv_SendRecord(44, words, 7 * 4);
}

int MarloDrv_SetCompositeOut(int mode) { return MarloDrv_SendByte(55, mode); }
int MarloDrv_SetRoi(int stream, const void *rec) { return send_record_for(stream, 58, 59, 60, rec, 64); }

int MarloDrv_SetCodecAdvParam(int stream, const void *rec)
{
    return send_record_for(stream, 61, 62, 63, rec, 28);
}

int MarloDrv_SetRateControl(int stream, int mode) { return MarloDrv_SendWord(stream == 0 ? 75 : 76, mode); }
int MarloDrv_SetFlicker(int value) { return MarloDrv_SendWord(77, value); }
int MarloDrv_SetMirrorFlip(int mode) { return MarloDrv_SendWord(78, mode); }

// The argument is only a switch: 0 sends 0, anything else sends the motor reference position plus
// one, which is 2 with the default position of 1.
int MarloDrv_Cmd79(int arg)
{
    return MarloDrv_SendWord(79, arg == 0 ? 0 : MarloDrv_CalState()->ref_pos.load() + 1);
}

// Sends changes only: 50, 50, 60 makes two requests. With enable 0 the value is not remembered, so
// the same speed still goes out once enable is set.
int MarloDrv_SetSpeedLevel(int value, int enable)
{
    if (enable == 0 || g_last_speed.load() == value)
        return 0;
    g_last_speed.store(value);
    return MarloDrv_SendWord(80, value);
}

int SetEventStateToIss(int value)
{
    // Returning before the value is stored matters: an event refused here is not taken for a
    // repeat when it comes again after the framework is ready.
    if (!marlo_gate(0))
        return 0;
    int prev = g_last_event.load();
    // A value with a non-zero top byte is sent even when repeated: 0x01000005 twice makes two
    // requests, while 5 twice makes one.
    bool guide = ((unsigned)value >> 24) != 0;
    if (!guide && value == prev)
        return 0;
    printf("nPrevState=%d nValue=%d\n", prev, value);
    g_last_event.store(value);
    return MarloDrv_SendWord(81, value);
}

int MarloDrv_SetUseCpl(int value) { return MarloDrv_SendWord(82, value); }
// While the gate is shut the answer is 0 and nothing is sent; -1 means the request was made but no
// reply came.
int MarloDrv_GetStatus83(void) { return marlo_gate(1) ? MarloDrv_QueryWord(83) : 0; }
int MarloDrv_GetStatus84(void) { return marlo_gate(2) ? MarloDrv_QueryWord(84) : 0; }

int MarloDrv_SetZoomCal(void)
{
    MarloDrvMsg m{};
    MarloXfer x;
    x.before_send = put_zoom_cal;
    return marlo_result(m, 85, &x);
}

// The answer is the table that take_zoom_cal leaves in the calibration state. The return value is
// 1 whatever the exchange returned, so it says nothing about success.
int MarloDrv_GetZoomCalResult(void)
{
    MarloDrvMsg m{};
    MarloXfer x;
    x.after_reply = take_zoom_cal;
    marlo_exchange(m, 86, &x);
    return 1;
}

int MarloDrv_StartZoomCal(void) { return MarloDrv_SendNone(87); }
int MarloDrv_GetZoomCalBusy(void) { return MarloDrv_QueryWord(88); }

int GetMcfwInitDone(int rec[5])
{
    MarloDrvMsg m{};
    int r = marlo_result(m, 89);
    // Only -1 leaves rec unwritten; with any other result the five words are copied, and the
    // result is returned beside them.
    if (r == -1 || !rec)
        return r;
    static const int ofs[5] = {MCFW_INIT_DONE_OFS, MCFW_FRONT_CAM_OFS, MCFW_REAR_CAM_OFS, MCFW_EXTRA1_OFS,
                               MCFW_EXTRA2_OFS};
    for (int i = 0; i < 5; ++i)
        memcpy(&rec[i], m.body.u.data + marlo_data_index(ofs[i]), 4);
    return r;
}

int MarloDrv_SetViewMode(int mode) { return MarloDrv_SendByte(90, mode); }

int MarloDrv_VideoCtrl(const void *record68)
{
    if (!record68)
        return -1;
    MarloDrvMsg m{};
    // The record goes in at the index for message offset 84, not through MarloDrv_SendRecord; m{}
    // keeps the other data bytes zero.
    memcpy(m.body.u.data + marlo_data_index(84), record68, 68);
    return marlo_result(m, 92);
}

int setEnc(int value) { return MarloDrv_SendByte(93, value); }
int MarloDrv_Cmd106(int value) { return MarloDrv_SendWord(106, value); }
int MarloDrv_SetOsdText(const void *text96) { return MarloDrv_SendRecord(108, text96, 96); }
int MarloDrv_SetOsdRecText(const void *text24) { return MarloDrv_SendRecord(109, text24, 24); }
int MarloDrv_Cmd110(int value) { return MarloDrv_SendByte(110, value); }

// The time is 64 bits wide, so it is read from the reply data instead of the int result word, and
// marlo_exchange tells failure apart from it.
int64_t MarloDrv_GetRecTime(void)
{
    MarloDrvMsg m{};
    if (marlo_exchange(m, 111) != 0)
        return -1;
    int64_t t;
    memcpy(&t, m.body.u.data, 8);
    return t;
}

int zv_GetReqCapReset(void)
{
    // Asked from the control pass: a framework that stopped answering, or a
    // request of another thread waiting for it, must not hold the pass (and
    // the recording watchdog after it); no answer reads as -1.
    MarloDrvMsg m{};
    MarloXfer x;
    x.wait_ms = MARLO_CAP_RESET_WAIT_MS;
    x.if_free = true;
    return marlo_exchange(m, 112, &x) == 0 ? m.body.u.word[0] : -1;
}

int MarloDrv_SetOsdInfo(const void *record72)
{
    // A closed channel counts as done (0) here, unlike in MarloDrv_SetMotionParam, which returns
    // -1.
    return MarloDrv_IsOpen() ? MarloDrv_SendRecord(113, record72, 72) : 0;
}

int RestartMcFW(int value) { return MarloDrv_SendByte(114, value); }

int zv_osdbitrate(int value)
{
    // The split is for the log only: 0x0203 prints 0x2 0x3, and the value is sent whole.
    printf("zv_osdbitrate 0x%x 0x%x\n", (value >> 8) & 0xFF, value & 0xFF);
    return MarloDrv_SendWord(115, value);
}

int MarloDrv_SetMotionEnableFront(int on) { return MarloDrv_SendWord(117, on); }
int MarloDrv_SetMotionEnableRear(int on) { return MarloDrv_SendWord(118, on); }
int SetAdasCondition(int active) { return MarloDrv_SendWord(119, active); }

int MarloDrv_SetLdwsParam(int width, int height, int sensitivity)
{
    const int32_t rec[3] = {width, height, sensitivity};
    return MarloDrv_SendRecord(120, rec, sizeof(rec));
}

int MarloDrv_SetPlateInfo(const ctrl_msg *msg)
{
    if (!msg)
        return -1;
    // The packed form is sent rather than the struct, so the struct's own layout does not reach
    // the framework. CTRL_MSG_SIZE has to stay within the 136 bytes of MarloDrv_SendRecord.
    uint8_t rec[CTRL_MSG_SIZE];
    ctrl_msg_pack(*msg, rec);
    return MarloDrv_SendRecord(121, rec, CTRL_MSG_SIZE);
}
