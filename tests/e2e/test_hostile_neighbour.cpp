// A hostile process beside the whole device (model 19: panel, Wi-Fi, rear
// camera, format-free pools, plate recognition on; all five programs). For
// every queue the board has made, it sends a record longer than its readers
// take for each type they read, floods the request queues with requests
// whose replies nobody reads, and forges the senders (recorderd's notice id
// 3, platescan's request type 14, recorderd's report type 16, and a client
// id no program has; on the event channel also ids 0, 1 and 2). The board
// goes on as if it were not there, and no oversize record stays where a
// reader waits.
#include "sim_board.h"

#include "adas_lane_msg.h"
#include "child_process.h"
#include "ctrl_msg.h"
#include "devmgr_msg.h"
#include "evt_chan_msg.h"
#include "gui_msg.h"
#include "marlo_msg.h"
#include "rfc_msg.h"
#include "sys_msg.h"
#include "sys_msg_records.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <map>
#include <set>
#include <sys/msg.h>
#include <sys/stat.h>
#include <thread>

namespace {

const char *const kPlate = "12가3456";
const int kMenu = 9, kManual = 15;

// The senders the neighbour claims to be.
const int32_t kForged[] = {3, 14, 16, 9};
// On the event channel also the ids a requester never has (0, the event
// manager's 1) and recorderd's own sample requester, 2.
const int32_t kForgedEvents[] = {0, 1, 2};

// The types each queue's readers take, and a length longer than any of
// their records; a queue of any other key (a device-manager listener's) is
// sent types 1 to 20.
struct Readers {
    std::vector<long> types;
    size_t oversize;
};
const std::map<int, Readers> kReaders = {
    {SYS_MSG_KEY, {{1, 7, 8}, sizeof(SysMsgBody) + 64}},
    {GUI_MSG_KEY, {{1, 3}, 256}},
    {ZNTSERVER_MSG_KEY, {{1, 3}, 256}},
    {ADAS_MSG_KEY, {{11, 12, 14, 16, 17}, 256}},
    {EVT_CHAN_KEY, {{1, 2}, 256}},
    {MARLO_MSG_KEY, {{1, 7}, 256}},
    {DEVMGR_KEY, {{DEVMGR_REQ_TYPE}, 256}},
    {RFC_NOTI_QUEUE_KEY, {{RFC_MSG_TYPE_NOTI}, 256}},
    {RFC_SENSOR_QUEUE_KEY, {{RFC_MSG_TYPE_META_REPLY, 5, 8, 9, 10}, sizeof(RfcMetaBody) + 64}},
    {RFC_CH1_QUEUE_KEY, {{RFC_MSG_TYPE_CH_REPLY, RFC_MSG_TYPE_CH1_REQ}, sizeof(RfcMetaBody) + 64}},
    {RFC_CH3_QUEUE_KEY, {{RFC_MSG_TYPE_CH_REPLY, RFC_MSG_TYPE_CH3_REQ}, sizeof(RfcMetaBody) + 64}},
};

// Each round puts about this many bytes of forged requests on a queue: a
// flood that leaves room between its rounds (one that keeps a queue full
// shuts out every sender, whatever the readers do).
const size_t kForgedBytes = 2048;

// The queues of the IPC namespace: key and id.
std::vector<std::pair<int, int>> queues()
{
    std::vector<std::pair<int, int>> out;
    std::ifstream in("/proc/sysvipc/msg");
    std::string line;
    std::getline(in, line); // the header
    while (std::getline(in, line)) {
        std::istringstream words(line);
        long long key = 0;
        int id = -1;
        if (words >> key >> id)
            out.push_back({(int)key, id});
    }
    return out;
}

Readers readers(int key)
{
    if (key >= RFC_CTRL_QUEUE_KEY_BASE && key < RFC_CTRL_QUEUE_KEY_BASE + 16 * RFC_MAX_CH &&
        (key - RFC_CTRL_QUEUE_KEY_BASE) % 16 == 0)
        return {{RFC_MSG_TYPE_CTRL}, 256};
    auto it = kReaders.find(key);
    if (it != kReaders.end())
        return it->second;
    Readers any{{}, 256};
    for (long t = 1; t <= 20; ++t)
        any.types.push_back(t);
    return any;
}

// The types of each queue that a reader always waits on (the others are
// replies, read only while their request waits). The system-data record's
// queue (0xC54BE5) has no such reader; a listener's takes every type.
const int kSysDataKey = 0xC54BE5;
const std::map<int, std::vector<long>> kAlwaysRead = {
    {SYS_MSG_KEY, {SYS_MSG_TYPE_SERVER}},
    {GUI_MSG_KEY, {GUI_MSG_TYPE_NOTICE}},
    {ZNTSERVER_MSG_KEY, {GUI_MSG_TYPE_NOTICE}},
    {ADAS_MSG_KEY, {CTRL_MSG_REQUEST, CTRL_MSG_REPORT}},
    {EVT_CHAN_KEY, {EVT_CHAN_TYPE_EVTMGR}},
    {MARLO_MSG_KEY, {MARLO_MSG_TYPE_REQUEST}},
    {DEVMGR_KEY, {DEVMGR_REQ_TYPE}},
    {RFC_NOTI_QUEUE_KEY, {RFC_MSG_TYPE_NOTI}},
    {RFC_SENSOR_QUEUE_KEY, {5, 8, 9, 10}},
    {RFC_CH1_QUEUE_KEY, {RFC_MSG_TYPE_CH1_REQ}},
    {RFC_CH3_QUEUE_KEY, {RFC_MSG_TYPE_CH3_REQ}},
    {kSysDataKey, {}},
};

std::vector<long> always_read(int key)
{
    auto it = kAlwaysRead.find(key);
    return it != kAlwaysRead.end() ? it->second : readers(key).types;
}

// Sends the record `kForgedBytes / 4` bytes' worth of times (at least once).
template <typename Rec> void post(int id, Rec &rec)
{
    size_t n = kForgedBytes / (sizeof(kForged) / sizeof(kForged[0])) / sizeof rec.body;
    for (size_t i = 0; i < (n ? n : 1); ++i)
        msgsnd(id, &rec, sizeof rec.body, IPC_NOWAIT);
}

void oversize(int id, long type, size_t length)
{
    struct {
        long type;
        char body[1024];
    } big;
    big.type = type;
    memset(big.body, 0x5a, sizeof big.body);
    msgsnd(id, &big, length, IPC_NOWAIT);
}

// Requests whose replies go to a type nobody reads (or to one of the
// queue's own), each harmless in itself: reads, unknown commands, samples.
void forged_requests(int key, int id, int32_t src)
{
    if (key == SYS_MSG_KEY) {
        SYSTEM_MSG_BUF m{};
        m.des = SYS_MSG_TYPE_SERVER;
        m.body.cmd = SYS_MSG_GET_SYSTEM_MODE;
        m.body.src = src;
        m.body.length = 4;
        post(id, m);
    } else if (key == GUI_MSG_KEY || key == ZNTSERVER_MSG_KEY) {
        GUI_MSG_BUF n{};
        n.des = GUI_MSG_TYPE_NOTICE;
        n.body = {9999, src, 0, 0, 0, GUI_ACK_YES, GUI_RET_ERR};
        post(id, n);
    } else if (key == ADAS_MSG_KEY) {
        ctrl_msg c{};
        c.body.cmd = 99;
        c.body.src = src;
        c.mtype = CTRL_MSG_REQUEST;
        post(id, c);
        c.mtype = CTRL_MSG_REPORT;
        post(id, c);
    } else if (key == EVT_CHAN_KEY) {
        ALARM_MSG_BUF a{};
        a.type = EVT_CHAN_TYPE_EVTMGR;
        a.body.src = src;
        a.body.cmd = EVT_CHAN_CMD_GSENSOR;
        post(id, a);
    } else if (key == MARLO_MSG_KEY) {
        MarloDrvMsg m{};
        m.mtype = MARLO_MSG_TYPE_REQUEST;
        m.body.cmd = 60;
        m.body.pid = src;
        post(id, m);
    } else if (key == DEVMGR_KEY) {
        DevMgrMsg d{};
        d.mtype = DEVMGR_REQ_TYPE;
        d.body.client_id = src == 9 ? 777 : src;
        d.body.cmd = DEVMGR_CMD_QUERY;
        post(id, d);
    } else if (key == RFC_SENSOR_QUEUE_KEY) {
        RfcMetaMsg m{};
        m.mtype = rfc_meta_type(0);
        m.body.source = src;
        m.body.request = RFC_META_GSENSOR;
        post(id, m);
    }
}

// A fixed count of records that their readers cannot serve (unknown
// commands, a requester whose window does not hold the answer), of each kind
// and forged sender, paced so that the readers drain the queues between
// slices. How many went on a queue, by key.
const int kBurst = 400, kSlices = 40;

template <typename Rec> int post_n(int id, Rec &rec, int n)
{
    int sent = 0;
    for (int i = 0; i < n; ++i)
        sent += msgsnd(id, &rec, sizeof rec.body, IPC_NOWAIT) == 0;
    return sent;
}

std::map<int, int> unservable_burst(void)
{
    std::map<int, int> sent;
    for (int slice = 0; slice < kSlices; ++slice) {
        const int n = kBurst / kSlices;
        for (const auto &q : queues())
            for (int32_t src : kForged) {
                if (q.first == SYS_MSG_KEY) {
                    SYSTEM_MSG_BUF m{};
                    m.des = SYS_MSG_TYPE_SERVER;
                    m.body.src = src;
                    m.body.cmd = 5000;
                    sent[q.first] += post_n(q.second, m, n);
                } else if (q.first == ADAS_MSG_KEY) {
                    ctrl_msg c{};
                    c.body.cmd = 99;
                    c.body.src = src;
                    for (long type : {(long)CTRL_MSG_REQUEST, (long)CTRL_MSG_REPORT}) {
                        c.mtype = type;
                        sent[q.first] += post_n(q.second, c, n);
                    }
                    AdasLaneMsg lane{};
                    lane.mtype = ADAS_LANE_MSG;
                    lane.body.cmd = 99;
                    sent[q.first] += post_n(q.second, lane, n);
                }
            }
        usleep(50 * 1000);
    }
    return sent;
}

// The neighbour's life until it is killed: an oversize record of each type
// its readers take on every queue as it finds it, and a round of forged
// requests every 200 ms.
[[noreturn]] void neighbour(void)
{
    std::set<int> met;
    for (;;) {
        for (const auto &q : queues()) {
            if (met.insert(q.second).second) {
                Readers r = readers(q.first);
                for (long type : r.types)
                    oversize(q.second, type, r.oversize);
            }
            for (int32_t src : kForged)
                forged_requests(q.first, q.second, src);
            if (q.first == EVT_CHAN_KEY)
                for (int32_t src : kForgedEvents)
                    forged_requests(q.first, q.second, src);
        }
        usleep(200 * 1000);
    }
}

// The oversize records still on the queues, as "key/type" (MSG_COPY looks
// at each record without taking it off).
std::vector<std::string> oversize_left(const std::set<std::pair<int, long>> &read_types)
{
    std::vector<std::string> out;
    for (const auto &q : queues()) {
        Readers r = readers(q.first);
        struct msqid_ds ds {};
        if (msgctl(q.second, IPC_STAT, &ds) != 0)
            continue;
        for (unsigned long i = 0; i < ds.msg_qnum; ++i) {
            struct {
                long type;
                char body[1024];
            } rec;
            ssize_t n = msgrcv(q.second, &rec, sizeof rec.body, (long)i, IPC_NOWAIT | MSG_COPY);
            if (n >= (ssize_t)r.oversize && read_types.count({q.first, rec.type}))
                out.push_back(std::to_string(q.first) + "/" + std::to_string(rec.type));
        }
    }
    return out;
}

class HostileNeighbour : public SimBoardTest {
protected:
    void SetUp() override
    {
        SimBoardTest::SetUp();
        Layout l;
        l.model = 19;
        // Big cards: the pools seldom come round during the test.
        l.card_mb = l.card2_mb = 16384;
        lay_out(l);
        set_sim("plate_func", "1");
        cbbsim({"camera-plate", kPlate});
    }
    void TearDown() override
    {
        stop_child(neighbour_);
        SimBoardTest::TearDown();
    }

    void start_neighbour()
    {
        neighbour_ = fork();
        ASSERT_GE(neighbour_, 0);
        if (neighbour_ == 0)
            neighbour();
    }

    // The lines of each log of the board.
    std::map<std::string, long> log_lines() const
    {
        std::map<std::string, long> out;
        for (const auto &l : log_sizes()) {
            std::string text = read_file(root_ + "/sim/" + l.first);
            out[l.first] = (long)std::count(text.begin(), text.end(), '\n');
        }
        return out;
    }

    // The size of each log of the board (the programs that recorderd starts
    // write to its log).
    std::map<std::string, off_t> log_sizes() const
    {
        std::map<std::string, off_t> out;
        std::string dir = root_ + "/sim/";
        if (DIR *d = opendir(dir.c_str())) {
            while (struct dirent *e = readdir(d)) {
                std::string name = e->d_name;
                struct stat st {};
                if (name.size() > 4 && name.compare(name.size() - 4, 4, ".log") == 0 &&
                    stat((dir + name).c_str(), &st) == 0)
                    out[name] = st.st_size;
            }
            closedir(d);
        }
        return out;
    }

    // Reads each front clip as it is closed, before the pools' rotation
    // records over it.
    void note_front_clips()
    {
        for (const auto &pool : {std::make_pair(0, "alwaysF"), std::make_pair(1, "eventF")})
            for (const std::string &c : closed_pool_clips(pool.first, pool.second))
                if (!front_.count(base_name(c)) && !before_.count(base_name(c)))
                    front_[base_name(c)] = clip_frames(c);
    }
    bool more_clips(const char *what, size_t more = 2)
    {
        note_front_clips();
        size_t before = front_.size();
        return wait_until(
            [&] {
                note_front_clips();
                return front_.size() >= before + more;
            },
            what);
    }
    // Notes the clips while it waits.
    bool wait_noting(const std::function<bool()> &pred, const char *what, int limit_ms = 60000)
    {
        return wait_until(
            [&] {
                note_front_clips();
                return pred();
            },
            what, limit_ms);
    }


    pid_t neighbour_ = -1;
    std::map<std::string, SimClipFrames> front_;
    std::set<std::string> before_; // closed before the newest clip of the start
};

double seconds_since(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

bool listed(const std::vector<std::string> &names, const std::string &name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

TEST_F(HostileNeighbour, EveryProgramGoesOnAndNothingIsLostOrRestarted)
{
    boot_offscreen();
    ASSERT_TRUE(wait_pool_recording());
    ASSERT_TRUE(wait_until([&] { return http_port() > 0; }, "zntserver listening"));
    const int starts = boots();
    const char *const programs[] = {"recorderd", "dashgui", "zntserver", "platescan", "ipnc_rdk_mcfw.out",
                                    "rec_file_constructor_0", "rec_file_constructor_1", "devmgr"};
    std::map<std::string, int> pids;
    for (const char *p : programs) {
        pids[p] = pid_of(p);
        EXPECT_GT(pids[p], 0) << p;
    }
    // How fast the logs grow on a quiet board.
    const std::map<std::string, off_t> logs_quiet = log_sizes();
    const auto quiet_start = std::chrono::steady_clock::now();
    ASSERT_TRUE(more_clips("a continuous clip before the neighbour", 1));
    const double quiet_s = seconds_since(quiet_start);
    const std::map<std::string, off_t> logs_before = log_sizes();
    // From the newest clip of this start on.
    note_front_clips();
    auto newest = std::max_element(front_.begin(), front_.end(),
                                   [](const auto &a, const auto &b) { return a.second.first < b.second.first; });
    ASSERT_NE(newest, front_.end());
    for (const auto &c : front_)
        if (c.first != newest->first)
            before_.insert(c.first);
    front_ = {*newest};

    start_neighbour();
    // While it runs: clips roll, a shock makes an event clip that the phone's
    // list shows and a plate photo, the GUI changes screen and draws it.
    EXPECT_TRUE(more_clips("continuous clips beside the neighbour"));
    size_t events = closed_pool_clips(1, "eventF").size();
    cbbsim({"shock", "2.5"});
    ASSERT_TRUE(wait_noting([&] { return closed_pool_clips(1, "eventF").size() > events; }, "the event clip"));
    const std::string event = base_name(closed_pool_clips(1, "eventF").back());
    EXPECT_TRUE(wait_noting([&] { return listed(http_clip_list(), event); }, "the event clip in the phone's list", 20000));
    EXPECT_TRUE(wait_noting([&] { return read_file(bp("/mnt/mmc2/Photo/plate.txt")).find(kPlate) != std::string::npos; },
                            "the plate in the plate log"));
    EXPECT_TRUE(touch_to(50, 40, kMenu));
    EXPECT_TRUE(gui_answers());

    const std::map<std::string, off_t> logs_during = log_sizes();

    stop_child(neighbour_);
    neighbour_ = -1;
    // Records no reader can serve cost each log a line per kind and sender,
    // not one per record: the burst's window gains about what as long a
    // window before it gained, with the neighbour gone.
    const std::map<std::string, long> lines_calm = log_lines();
    std::this_thread::sleep_for(std::chrono::milliseconds(1000 + kSlices * 50));
    const std::map<std::string, long> lines_burst = log_lines();
    const std::map<int, int> sent = unservable_burst();
    for (int key : {(int)SYS_MSG_KEY, (int)ADAS_MSG_KEY})
        EXPECT_GT(sent.count(key) ? sent.at(key) : 0, kBurst) << "too few records went on queue key " << key;
    std::this_thread::sleep_for(std::chrono::seconds(1));
    // Every reader that always waits took the oversize records of its types
    // off its queue.
    std::set<std::pair<int, long>> read_types;
    for (const auto &q : queues())
        for (long type : always_read(q.first))
            read_types.insert({q.first, type});
    const std::vector<std::string> left = oversize_left(read_types);
    EXPECT_TRUE(left.empty()) << "oversize records left (key/type): " << ::testing::PrintToString(left);
    for (const auto &l : log_lines()) {
        auto at = [&](const std::map<std::string, long> &m) { return m.count(l.first) ? m.at(l.first) : 0L; };
        long calm = at(lines_burst) - at(lines_calm);
        EXPECT_LT(l.second - at(lines_burst), 2 * calm + kBurst / 4)
            << l.first << " logged the unservable records one by one";
    }
    const std::map<std::string, off_t> logs_past = log_sizes();
    const auto after_start = std::chrono::steady_clock::now();
    // And after it.
    EXPECT_TRUE(more_clips("continuous clips after the neighbour"));
    EXPECT_TRUE(touch_to(400, 220, kManual));
    EXPECT_TRUE(gui_answers());
    for (const char *p : programs)
        EXPECT_EQ(pid_of(p), pids[p]) << p << " did not keep running";
    EXPECT_EQ(boots(), starts) << "the board restarted";

    // No frame lost: every front clip closed from the neighbour's start on,
    // continuous and event ones.
    note_front_clips();
    std::vector<std::pair<SimClipFrames, std::string>> seen;
    for (const auto &c : front_)
        seen.push_back({c.second, c.first});
    expect_no_lost_frame(seen);

    // Each log grew by a bounded amount while the neighbour ran, and once it
    // stopped no faster than on the quiet board: no program keeps logging
    // about what it met.
    const double after_s = seconds_since(after_start);
    const std::map<std::string, off_t> logs_after = log_sizes();
    for (const auto &l : logs_after) {
        auto size_in = [&](const std::map<std::string, off_t> &m, off_t otherwise) {
            return m.count(l.first) ? m.at(l.first) : otherwise;
        };
        off_t before = size_in(logs_before, 0), during = size_in(logs_during, before);
        off_t past = size_in(logs_past, during);
        double quiet_rate = (double)(before - size_in(logs_quiet, before)) / quiet_s;
        EXPECT_LT(during - before, 1 << 20) << l.first << " while the neighbour ran";
        EXPECT_LT((double)(l.second - past), 3 * quiet_rate * after_s + 32768) << l.first << " after the neighbour";
    }
    EXPECT_EQ(quit(), 0);
}

} // namespace
