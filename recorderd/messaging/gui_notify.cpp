/*
 * Registers the daemon with its two notification channels and filters the notices it sends to the
 * GUI. push_to_gui checks the type, then picks the acknowledge mode. A record status first passes
 * through note_record_status, which updates the shared gRecordMode and indicate_state before the
 * notice goes out. The zntserver path adds a Wi-Fi check in front of the send.
 */
#include "gui_notify.h"

#include "cbb_globals.h"
#include "cbb_log.h"
#include "cbbapp.h"
#include "devices.h"

#include <cstring>

namespace {

// GUI_REC_TYPE: the announced record status also drives gRecordMode and the
// front and rear indicator states.
void note_record_status(const void *payload, int length)
{
    // A missing or short payload leaves the recorded state alone, yet push_to_gui still forwards
    // the notice.
    if (!payload || length < 4)
        return;
    int32_t m;
    memcpy(&m, payload, sizeof(m));
    if (m >= Rec_Seamless && m <= Rec_Manual) {
        gRecordMode = m;
        CBB_LOG("gRecordMode=%d\n", m);
        // Rec_Motion changes gRecordMode only; both indicators keep their earlier state.
        if (m != Rec_Motion)
            indicate_state[0] = indicate_state[1] = m;
    } else if (m == Rec_Stop) {
        // A stop does not store Rec_Stop: with get_rec_mode() at 1 the mode becomes 5 and the
        // indicators stay, otherwise mode and indicators return to Rec_Seamless.
        if (get_rec_mode() == 1) {
            gRecordMode = 5;
        } else {
            gRecordMode = Rec_Seamless;
            indicate_state[0] = indicate_state[1] = Rec_Seamless;
        }
        CBB_LOG("gRecordMode=%d\n", gRecordMode.load());
    }
}

} // namespace

void Sys_RegGuiMsg(void)
{
    CBB_LOG(" Registor gui message\n");
    Gui_RegClient(GUI_CLIENT_RECORDERD);
    char reg = 0;
    Gui_SendMsg(GUI_REG_SYS, &reg, 1, GUI_ACK_NO);
    CBB_LOG(" Registor gui message\n");
}

void Sys_RegZntserverMsg(void)
{
    CBB_LOG(" Registor Zntserver message\n");
    Zntserver_RegClient(GUI_CLIENT_RECORDERD);
    char reg = 0;
    Zntserver_SendMsgIfWifi(ZNTSERVER_REG_SYS, &reg, 1, GUI_ACK_NO);
    CBB_LOG(" Registor Zntserver message\n");
}

int push_to_gui(int type, void *payload, int length)
{
    if (type < GUI_REC_TYPE || type > GUI_MAX)
        return -5;
    switch (type) {
    case GUI_REC_TYPE:
        note_record_status(payload, length);
        Gui_SendMsg(type, payload, length, GUI_ACK_NO);
        break;
    case GUI_GPS_STATE:
    case GUI_SD_FORMAT_STATE:
    case GUI_SD_CHECK_STATE:
    case GUI_SD_STATUS:
    case GUI_SET_TIME:
    case GUI_CBB_STATE:
    case GUI_STORAGE_MOUNT:
    case GUI_STORAGE_UMOUNT:
        Gui_SendMsg(type, payload, length, GUI_ACK_NO);
        break;
    // These four types request an acknowledge, unlike the one-way notices above.
    case GUI_PLAYBACK_STATE:
    case GUI_FW_NOTIFY:
    case GUI_CAM_INSERT:
    case GUI_CAM_EXTRACT:
        Gui_SendMsg(type, payload, length, GUI_ACK_YES);
        break;
    default:
        CBB_LOG("Not Supported msg_type=%d\n", type);
        break;
    }
    // Send results are dropped, so -1 comes back for sent and unsupported types alike; only -5
    // tells a caller something, that the type was out of range.
    return -1;
}

int Zntserver_SendMsgIfWifi(int cmd, void *payload, int length, int ack)
{
    if (!g_HWWifiFunc.load())
        return -1;
    return Zntserver_SendMsg(cmd, payload, length, ack);
}

int SendGuiLcdOff(int value) { return Gui_SendMsg(GUI_ZV_SET_LCDOFF, &value, sizeof(value), GUI_ACK_NO); }

int Sys_SendGuiCompStream(void)
{
    char b = 0;
    return Gui_SendMsg(GUI_COMP_STREAM, &b, 1, GUI_ACK_NO);
}
