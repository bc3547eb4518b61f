// The tasks as the daemon starts them: a GUI client as process 7 registers,
// reads the settings and the system-initial record and sees its notice; an
// event on the event channel reaches CbbAppTask once; 254 stops the server.
#include "msg_fixture.h"

#include "alarm_msg_drv.h"
#include "cbb_tasks.h"
#include "cbbapp.h"
#include "gui_msg.h"
#include "sys_mon.h"
#include "sys_msg_records.h"
#include "slowdown.h"

#include <chrono>
#include <sys/msg.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

class EndToEndTest : public MsgFixture {
protected:
    void SetUp() override
    {
        MsgFixture::SetUp();
        GUI_HWLcdFunc = 1;
        ctx_.barrier = Barrier_create(TASK_COUNT + 1);
        ctx_.pause = Pause_create();
        for (auto &t : ctx_.tasks) {
            t = std::make_unique<CbbTask>();
            TaskRecordInit(t.get());
        }
        // The recording tasks are not part of this test; CbbAppTask's ring
        // stays unread so the test can look at what reaches it.
        static const TaskTableEntry table[] = {{"SysMonTask", SysMonTask}, {"avrec_task", nullptr},
                                               {"StorageMgrTask", nullptr}, {"CbbMsgTask", CbbMsgTask},
                                               {"CbbAppTask", nullptr},     {nullptr, nullptr}};
        cbbapp_attach(ctx_.tasks[TASK_APP].get(), nullptr);
        ASSERT_EQ(Cbb_CreateTaskFrom(&ctx_, table), 0);
        Barrier_arrive(ctx_.barrier);
    }

    void TearDown() override
    {
        for (int i : {TASK_SYSMON, TASK_MSG}) {
            CbbTask *t = ctx_.tasks[i].get();
            t->stop = 1;
            if (t->thread_started)
                pthread_join(t->thread, nullptr);
            DestroyMutexSem(t->lock);
        }
        cbbapp_attach(nullptr, nullptr);
        RingDrain(&ctx_.tasks[TASK_APP]->ring);
        Barrier_delete(ctx_.barrier);
        Pause_delete(ctx_.pause);
        MsgFixture::TearDown();
    }

    static SYSTEM_MSG_BUF client_exchange(int qid, int cmd, int length, int offset)
    {
        SYSTEM_MSG_BUF m = req(cmd, 7, length);
        m.body.offset = offset;
        if (msg_send_rec(qid, m) != 0 || msg_recv_rec(qid, m, 7) < 0)
            m.body.length = -99;
        return m;
    }

    // dashgui's first requests, made from a process of its own: register,
    // see the registration notice, read the settings and the system-initial
    // record. Returns 0, or the number of the step that went wrong.
    static int gui_client(int qid, int shmid, const CONFIG_DATA &expected)
    {
        int gui_q = Msg_Init(GUI_MSG_KEY);
        char one = 1;
        ShareMemWriteByMid(shmid, 0xF000, &one, 1);
        SYSTEM_MSG_BUF r = client_exchange(qid, SYS_MSG_REG_CLIENT, 1, 0xF000);
        if (r.body.length != 1)
            return 1;
        GUI_MSG_BUF n;
        if (msg_recv_rec(gui_q, n, 1) < 0 || n.body.cmd != GUI_REG_SYS || n.body.src != 3)
            return 2;
        r = client_exchange(qid, SYS_MSG_ZV_GET_SETUP_CONFIG, sizeof(CONFIG_DATA), 0);
        CONFIG_DATA got;
        if (r.body.length != (int)sizeof(got) || ShareMemReadByMid(shmid, r.body.offset, &got, sizeof(got)) != 0)
            return 3;
        if (memcmp(&got, &expected, sizeof(got)) != 0 || got.checksum != config_checksum(&got))
            return 4;
        r = client_exchange(qid, SYS_MSG_ZV_GET_SYSTEM_INITIAL, sizeof(SysInitStruct), 0);
        if (r.body.length != (int)sizeof(SysInitStruct) || r.body.offset != 0xF000)
            return 5;
        return 0;
    }

    // Polls a condition that another thread makes true; the bound only
    // keeps a broken build from hanging.
    template <typename Pred> static bool until(Pred p)
    {
        for (int i = 0; i < scaled_ms(5000); ++i) {
            if (p())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
};

} // namespace

TEST_F(EndToEndTest, GuiClientEventAndQuit)
{
    pid_t gui = fork();
    if (gui == 0)
        _exit(gui_client(ctx_.msg_qid, shmid_, cfg_));
    int st = -1;
    ASSERT_EQ(waitpid(gui, &st, 0), gui);
    ASSERT_TRUE(WIFEXITED(st));
    EXPECT_EQ(WEXITSTATUS(st), 0);

    ASSERT_EQ(sysmon_start_event_queue(), 0);
    ASSERT_EQ(AlarmDrvSendCmd(EVT_CHAN_CMD_COLLISION, nullptr, nullptr), 0);
    CbbTask *app = ctx_.tasks[TASK_APP].get();
    ASSERT_TRUE(until([&] { return GetMessageCount(app) > 0; }));
    TaskMsg *m = nullptr;
    ASSERT_EQ(ReceiveMessage(app, &m), 0);
    EXPECT_EQ(m->cmd, CBB_CMD_NOTIFY_EVENT);
    EXPECT_EQ(static_cast<int32_t *>(m->data)[0], 0x80);
    FreeMessage(m);

    SYSTEM_MSG_BUF quit = req(SYS_MSG_QUIT, 0, 0);
    ASSERT_EQ(msg_send_rec(ctx_.msg_qid, quit), 0);
    void *status = nullptr;
    pthread_join(ctx_.tasks[TASK_MSG]->thread, &status);
    ctx_.tasks[TASK_MSG]->thread_started = false;
    EXPECT_EQ(status, nullptr);
    EXPECT_EQ(IsSysQuit.load(), 1);
    EXPECT_EQ(GetMessageCount(app), 0);
}
