// A daemon context for the zntserver and system-data commands: the
// system-message area, a settings record, the system-data record, the Wi-Fi
// values of the device context, and CbbAppTask's ring (the task does not run)
// where the interface requests land.
#pragma once
#include "cbb_mgr.h"
#include "../messaging/msg_fixture.h"

#include "cbb_env.h"
#include "cbb_globals.h"
#include "cbbapp.h"
#include "file_msg_drv.h"
#include "gui_msg.h"
#include "sys_msg_records.h"
#include "sysenv.h"
#include "znt_cmd.h"

#include <cstdlib>
#include <sys/msg.h>

class ZntFixture : public MsgFixture {
protected:
    void SetUp() override
    {
        MsgFixture::SetUp();
        g_ModelName = 1;
        g_HWWifiFunc = 1;
        snprintf(g_fw_version, sizeof(g_fw_version), "ZA-1.02.003");
        for (auto &w : indicate_state)
            w = 0;
        memcpy(dev_.wifi_ssid, "ZantuD0001", 11);
        memcpy(dev_.wifi_pass, "73920584", 9);
        memcpy(cfg_.wifi_ssid, "ZantuD0001", 11);
        memcpy(cfg_.wifi_password, "73920584", 9);
        cfg_.wifi_channel = 6;
        cfg_.checksum = config_checksum(&cfg_);
        ctx_.env = &env_;
        setup_env(&ctx_);
        ctx_.sysinfo = SysEnv_Record();
        ASSERT_NE(ctx_.sysinfo, nullptr);
        TaskRecordInit(&app_);
        app_.ctx = &ctx_;
        app_.name = "CbbAppTask";
        cbbapp_attach(&app_, nullptr);
        slept_ms = 0;
        ZntCmdSetSleep([](int ms) { slept_ms += ms; });
    }

    void TearDown() override
    {
        ZntCmdSetSleep(nullptr);
        CbbContext_FreePaths(&ctx_);
        cbbapp_attach(nullptr, nullptr);
        posted_if();
        RingDestroy(&app_.ring);
        g_ModelName = 0;
        g_HWWifiFunc = 0;
        FileMsgDrv_Exit();
        CleanupFileEnv(0);
        MsgFixture::TearDown();
    }

public:
    // For the tables of checks.
    using MsgFixture::cfg_;
    using MsgFixture::dev_;

    // The interface requests posted to CbbAppTask since the last call.
    std::vector<int> posted_if()
    {
        std::vector<int> types;
        TaskMsg *m = nullptr;
        while (GetMessageCount(&app_) > 0 && ReceiveMessage(&app_, &m) == 0) {
            if (m->cmd == CBB_CMD_IF_CTRL) {
                CbbIfPrm *p = static_cast<CbbIfPrm *>(m->data);
                types.push_back(p->if_type);
                if (p->if_type == CBB_IF_TYPE_VIDEO_CONFIGURATION_NOSTOP && p->size == (int)sizeof(last_video_))
                    memcpy(&last_video_, p->payload, sizeof(last_video_));
                free(p->payload);
            }
            FreeMessage(m);
        }
        return types;
    }

    // The next notice of a notification channel (key), without waiting.
    static bool take_notice(int key, GUI_MSG_BUF &n)
    {
        int qid = Msg_Init(key);
        return qid >= 0 && msg_recv_rec(qid, n, GUI_MSG_TYPE_NOTICE, MSG_NOW) >= 0;
    }

    std::string hostapd() const { return read_file(bp("/opt/ipnc/rtl_hostapd_2G.conf")); }

    static inline std::atomic<int> slept_ms{0};
    CbbEnv env_{};
    CbbTask app_{};
    VideoConfigStruct last_video_{};
};
