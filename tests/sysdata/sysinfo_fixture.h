// Fixtures of the system-data tests: the record attached and at its default
// image, and the same with the media-framework channel open to a fake
// framework.
#pragma once
#include "board_fixture.h"
#include "fake_mcfw.h"

#include "file_msg_drv.h"
#include "marlo_drv.h"
#include "shm_util.h"
#include "cbb_env.h"
#include "sys_ctrl.h"
#include "sys_info.h"
#include "sys_msg.h"

#include <memory>

class SysInfoRecordTest : public BoardTest {
protected:
    void SetUp() override
    {
        BoardTest::SetUp();
        ASSERT_EQ(FileMsgDrv_Init(SYSINFO_SHM_KEY, 2), 0);
        si_ = FileMsgDrv_View();
        SysInfo_DefaultImage(si_);
    }
    void TearDown() override
    {
        FileMsgDrv_Exit();
        BoardTest::TearDown();
    }

    SysInfo *si_ = nullptr;
};

class McfwChannelTest : public SysInfoRecordTest {
protected:
    void SetUp() override
    {
        SysInfoRecordTest::SetUp();
        ASSERT_GE(ShmInitGlobal(SYS_MSG_KEY), 0);
        ASSERT_EQ(MarloDrvInit(MARLO_DAEMON_ID), 0);
        fw_ = std::make_unique<FakeMcfw>();
    }
    void TearDown() override
    {
        fw_.reset();
        MarloDrvExit();
        SysBusy_ClearFlag0();
        SysBusy_ClearFlag1();
        SysInfoRecordTest::TearDown();
    }

    std::unique_ptr<FakeMcfw> fw_;
};
