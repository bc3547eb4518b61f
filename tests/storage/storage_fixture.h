// A board with its simulated cards, the daemon flags at a known state, the
// device context, and the storage task attached (without its thread). Waits
// cost nothing, reboots are recorded, zntserver notices are collected.
#pragma once
#include "board_fixture.h"

#include "cbb_context.h"
#include "cbb_globals.h"
#include "cbbapp.h"
#include "devices.h"
#include "gui_msg.h"
#include "storage_tsk.h"

#include "platform/board_path.h"
#include "platform/sdcard.h"
#include "platform/sim_card.h"

#include <fcntl.h>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// Holds copies of the item's fields, so a record stays valid after the hook has returned.
struct Notice {
    int cmd;
    std::string file;
    int64_t size;
    int type;
};

class StorageTest : public BoardTest {
protected:
    // Hook records (the storage task's thread writes them).
    static std::mutex &hook_lock()
    {
        static std::mutex m;
        return m;
    }
    static std::vector<Notice> &notice_log()
    {
        static std::vector<Notice> n;
        return n;
    }
    // Returns a copy made under the lock, so a test can walk through it while the storage task
    // adds more.
    static std::vector<Notice> notices()
    {
        std::lock_guard<std::mutex> lk(hook_lock());
        return notice_log();
    }
    static int count(int cmd)
    {
        int n = 0;
        for (const Notice &x : notices())
            n += x.cmd == cmd;
        return n;
    }
    // Atomic because the hook may be called on another thread than the one that reads the count.
    static std::atomic<int> &reboots()
    {
        static std::atomic<int> n{0};
        return n;
    }
    static std::atomic<long long> &slept_us()
    {
        static std::atomic<long long> us{0};
        return us;
    }

    void SetUp() override
    {
        BoardTest::SetUp();
        {
            std::lock_guard<std::mutex> lk(hook_lock());
            notice_log().clear();
        }
        reboots() = 0;
        slept_us() = 0;
        reset_flags();
        dev_ = top_ctrl_context_init();
        ASSERT_NE(dev_, nullptr);
        g_p_tarnel_cntxt = dev_;
        // The three shares add up to 100 on each card: 70 + 10 + 20 on the first, 1 + 98 + 1 on
        // the second.
        cfg()->sd_mem_always_ratio = 70;
        cfg()->sd_mem_event_ratio = 10;
        cfg()->sd_mem_motion_ratio = 20;
        cfg()->sd2_mem_always_ratio = 1;
        cfg()->sd2_mem_event_ratio = 98;
        cfg()->sd2_mem_motion_ratio = 1;
        ctx_ = std::make_unique<CbbContext>();
        // Every slot gets an initialised record, so the storage task and the application task that
        // are used below both exist.
        for (auto &t : ctx_->tasks) {
            t = std::make_unique<CbbTask>();
            TaskRecordInit(t.get());
        }
        g_cbb_ctx = ctx_.get();
        task()->ctx = ctx_.get();
        task()->name = "StorageMgrTask";
        StorageHooks hooks = {&count_sleep, &count_reboot, &collect_notice};
        // Installed before StorageMgr_Attach, so waits and reboots from there on are only counted.
        storage_set_hooks(&hooks);
        StorageMgr_Attach(task());
        // CbbAppTask does not run: its ring is where the results are read.
        cbbapp_attach(ctx_->tasks[TASK_APP].get(), nullptr);
    }

    void TearDown() override
    {
        // Both modules let go of their task records first and the hooks go next. The rings are
        // emptied only after that, so messages that a test never read are released.
        cbbapp_attach(nullptr, nullptr);
        StorageMgr_Reset();
        storage_set_hooks(nullptr);
        g_cbb_ctx = nullptr;
        g_p_tarnel_cntxt = nullptr;
        for (auto &t : ctx_->tasks) {
            RingDrain(&t->ring);
            // A record may have no lock, and only an existing one is destroyed.
            if (t->lock)
                DestroyMutexSem(t->lock);
        }
        top_ctrl_context_free(dev_);
        BoardTest::TearDown();
    }

    static void reset_flags()
    {
        g_ModelName = 0;
        g_HWWifiFunc = 1;
        GUI_HWLcdFunc = 1;
        g_forfree = 0;
        g_folder_mode = 0;
        g_EventSDSaveFunc = 0;
        g_En_exfat = 1;
        g_exfat = 0;
        g_clustersize = 65536;
        g_req_format = 0;
        g_req_sdcard_format = 0;
        g_requbootforfree = 0;
        g_sdcard_state = 0;
        g_list_feature = 0;
        g_testMode = 1;
        g_cur_mount[0] = -1;
        g_cur_mount[1] = -1;
        g_mmcremoved[0] = 0;
        g_mmcremoved[1] = 0;
        g_format_sd_type = 0;
        format_prompt_state = 0;
        // The module's file-system type (vfat on a fresh tree): an earlier
        // test of the same program may have left exFAT.
        storage_select_fs();
    }

    static void count_sleep(unsigned us) { slept_us() += us; }
    static void count_reboot(void) { ++reboots(); }
    // The item must point to a zntListItem and must not be null, since its fields are read here.
    // The third argument is ignored.
    static void collect_notice(int cmd, const void *item, int)
    {
        const zntListItem *z = static_cast<const zntListItem *>(item);
        std::lock_guard<std::mutex> lk(hook_lock());
        notice_log().push_back({cmd, z->filename, z->filesize, z->nRecType});
    }

    // Lends the pointer only; ctx_ keeps the ownership.
    CbbTask *task() { return ctx_->tasks[TASK_STORAGE].get(); }
    CONFIG_DATA *cfg() { return dev_->p_sys_config; }

    // A clip of the given apparent size (sparse).
    void make_file(const std::string &board_file, long long size)
    {
        std::string host = bp(board_file);
        std::string dir = host.substr(0, host.rfind('/'));
        mkdir_all(dir);
        int fd = open(host.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0) << host;
        ASSERT_EQ(ftruncate(fd, (off_t)size), 0);
        close(fd);
    }
    static void mkdir_all(const std::string &dir)
    {
        // Makes one folder per level: for "/a/b" first "/a", then, when no further slash is found,
        // the whole path. The search starts behind the leading slash. Results of mkdir are
        // ignored, so folders that exist already do no harm.
        for (size_t p = 1; p != std::string::npos;) {
            p = dir.find('/', p + 1);
            mkdir(dir.substr(0, p).c_str(), 0755);
        }
    }
    bool exists(const std::string &board_file) const { return access(bp(board_file).c_str(), F_OK) == 0; }

    // A failed ASSERT leaves only this helper, not the test that called it.
    void mount_card(int card)
    {
        ASSERT_EQ(plat_mount(g_part_device[card], g_mount_point[card], "vfat"), 0);
    }

    // The names of a list, oldest first.
    static std::vector<std::string> list_names(int list, int media = 0)
    {
        std::vector<std::string> names;
        for (STORAGE_LIST *n = StorageMgr_GetInfo()->media[media].pHead[list]; n; n = n->next)
            names.push_back(n->name);
        return names;
    }

    // Interface results posted to CbbAppTask: {type, result}.
    std::vector<std::pair<int, int>> if_replies()
    {
        std::vector<std::pair<int, int>> out;
        TaskMsg *m = nullptr;
        while (ReceiveMessage(ctx_->tasks[TASK_APP].get(), &m) == 0) {
            const int32_t *w = static_cast<const int32_t *>(m->data);
            if (m->cmd == CBB_CMD_IF_CTRL && w)
                out.push_back({w[0], w[1]});
            // Comes after the two words were copied, because the data pointer is not to be used
            // once the message is freed.
            FreeMessage(m);
        }
        return out;
    }

    std::unique_ptr<CbbContext> ctx_;
    tarnel_t *dev_ = nullptr;
};
