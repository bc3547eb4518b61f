// The whole device (model 19: panel, Wi-Fi, rear camera, format-free pools;
// plate recognition on) with all five programs, through faults that lose
// nothing and hostile input at every door. The board's tree sits in a folder
// of its own beside a canary file, so that a read or write outside the tree
// shows.
#include "sim_board.h"

#include "child_process.h"
#include "config_data.h"
#include "http_client.h"
#include "msg_util.h"
#include "sys_msg.h"

#include <arpa/inet.h>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <map>
#include <netinet/in.h>
#include <set>
#include <sys/msg.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>

namespace {

const char kCanaryText[] = "outside the board: never read or written\n";

std::set<std::string> entries(const std::string &dir)
{
    std::set<std::string> out;
    DIR *d = opendir(dir.c_str());
    while (d) {
        struct dirent *e = readdir(d);
        if (!e)
            break;
        if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0)
            out.insert(e->d_name);
    }
    if (d)
        closedir(d);
    return out;
}

// Both copies of the settings are whole: the right size, version and sum.
void expect_settings_valid(const std::string &path)
{
    std::string data = slurp(path);
    ASSERT_EQ(data.size(), sizeof(CONFIG_DATA)) << path;
    CONFIG_DATA cfg;
    memcpy(&cfg, data.data(), sizeof(cfg));
    EXPECT_EQ(cfg.cfg_ver, (uint32_t)CONFIG_DATA_VERSION) << path;
    EXPECT_EQ(cfg.checksum, config_checksum(&cfg)) << path;
}

class SystemFaults : public SimBoardTest {
protected:
    void SetUp() override
    {
        const char *env = getenv("TMPDIR");
        std::string tmp = env && *env ? env : "/tmp";
        std::string tmpl = tmp + "/cbbfaults.XXXXXX";
        ASSERT_NE(mkdtemp(&tmpl[0]), nullptr);
        outer_ = tmpl;
        canary_ = outer_ + "/canary.txt";
        ASSERT_EQ(mkdir((outer_ + "/tree").c_str(), 0755), 0);
        // The tree is made under TMPDIR: here, beside the canary.
        setenv("TMPDIR", (outer_ + "/tree").c_str(), 1);
        SimBoardTest::SetUp();
        setenv("TMPDIR", tmp.c_str(), 1);
        if (!env)
            unsetenv("TMPDIR");
        write_file(canary_, kCanaryText);
        struct stat st {};
        ASSERT_EQ(stat(canary_.c_str(), &st), 0);
        canary_mtime_ = st.st_mtim;
        Layout l;
        l.model = 19;
        // Cards big enough for pools that do not wrap within a test.
        l.card_mb = l.card2_mb = 16384;
        lay_out(l);
        set_sim("plate_func", "1");
    }

    void TearDown() override
    {
        for (pid_t p : again_)
            stop_child(p);
        SimBoardTest::TearDown();
        // The board's tree lies inside: kept with it when asked to.
        if (!HasFailure() || getenv("CBB_KEEP_TREE") == nullptr)
            remove_tree(outer_);
    }

    // Starts a firmware program again from the working folder, as the board's
    // start-up or the daemon starts it; stopped at the end of the test.
    pid_t start_again(const std::string &prog, const std::vector<std::string> &args, const std::string &log)
    {
        std::vector<std::string> argv = {"/usr/bin/env", "-u", "DISPLAY", "QT_QPA_PLATFORM=offscreen",
                                         "PATH=" + root_ + "/sim/bin:/usr/bin:/bin", "./" + prog};
        argv.insert(argv.end(), args.begin(), args.end());
        pid_t pid = spawn_in(root_ + "/opt/ipnc", argv, root_ + "/sim/" + log);
        if (pid > 0)
            again_.push_back(pid);
        return pid;
    }

    bool clips_go_on(const char *what, size_t more = 2)
    {
        size_t before = closed_pool_clips(0, "alwaysF").size();
        return wait_until([&] { return closed_pool_clips(0, "alwaysF").size() >= before + more; }, what);
    }

    bool event_clip_after_shock()
    {
        size_t before = closed_pool_clips(1, "eventF").size();
        cbbsim({"shock"});
        return wait_until([&] { return closed_pool_clips(1, "eventF").size() > before; }, "event clip of a shock");
    }

    // A shock starts an event recording into the event pool (without
    // waiting for the clip's end).
    bool event_recording_after_shock()
    {
        const char *mark = "rec path: /mnt/mmc2/system/eventF/";
        int before = count_of(log_of_this_boot(), mark);
        cbbsim({"shock"});
        return wait_until([&] { return count_of(log_of_this_boot(), mark) > before; }, "event recording of a shock");
    }

    bool gone(int pid)
    {
        return wait_until([pid] { return kill(pid, 0) != 0; }, "the killed program gone", 10000);
    }

    // The closed clips of the first card's pools, with their contents.
    std::map<std::string, std::string> closed_clips_now() const
    {
        std::map<std::string, std::string> out;
        for (const char *pool : {"alwaysF", "alwaysR"})
            for (const std::string &c : closed_pool_clips(0, pool))
                out[c] = read_file(c);
        return out;
    }

    void expect_intact(const std::map<std::string, std::string> &clips) const
    {
        for (const auto &c : clips) {
            EXPECT_TRUE(clip_frames(c.first).complete) << c.first;
            EXPECT_TRUE(read_file(c.first) == c.second) << c.first << " changed";
        }
    }

    void expect_canary_untouched() const
    {
        EXPECT_EQ(read_file(canary_), kCanaryText);
        struct stat st {};
        ASSERT_EQ(stat(canary_.c_str(), &st), 0);
        EXPECT_EQ(st.st_mtim.tv_sec, canary_mtime_.tv_sec);
        EXPECT_EQ(st.st_mtim.tv_nsec, canary_mtime_.tv_nsec);
        EXPECT_EQ(entries(outer_), (std::set<std::string>{"canary.txt", "tree"})) << "a file beside the tree";
        EXPECT_EQ(entries(outer_ + "/tree").size(), 1u) << "a file beside the tree";
    }


    // The canary's path as seen from the card's top folder.
    std::string canary_from_card() const { return up_to_root() + canary_.substr(1); }
    static std::string up_to_root()
    {
        std::string up;
        for (int i = 0; i < 12; ++i)
            up += "../";
        return up;
    }

    std::string outer_, canary_;
    struct timespec canary_mtime_ {};
    std::vector<pid_t> again_;
};

TEST_F(SystemFaults, AKilledGuiLeavesTheRecorderRunningAndARestartedGuiRegistersAgain)
{
    boot_with_gui();
    ASSERT_TRUE(wait_pool_recording());
    int starts = boots();
    int gui = pid_of("dashgui");
    ASSERT_GT(gui, 0);
    ASSERT_EQ(kill(gui, SIGKILL), 0);
    ASSERT_TRUE(gone(gui));
    EXPECT_TRUE(clips_go_on("continuous clips without the GUI"));

    int ready = count_of(log_of_this_boot(), "SYS_MSG_READY_TO_START");
    ASSERT_GT(start_again("dashgui", {"-qws", "-nomouse", "-nokeyboard", "-lcd", "2"}, "dashgui_again.log"), 0);
    EXPECT_TRUE(wait_until([&] { return count_of(log_of_this_boot(), "SYS_MSG_READY_TO_START") > ready; },
                           "the new GUI's start-up request"));
    EXPECT_TRUE(event_clip_after_shock());
    EXPECT_TRUE(wait_until(
        [this] { return read_file(root_ + "/sim/dashgui_again.log").find("GUI_REC_TYPE = 2") != std::string::npos; },
        "the event notice at the new GUI"));
    EXPECT_EQ(boots(), starts) << "the board restarted";
}

// A phone that reads slowly: a small receive buffer keeps the server in the
// middle of sending when it is killed.
int start_slow_download(int port, const std::string &uri)
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    int small = 4096;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    timeval tv{20, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<uint16_t>(port));
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string req = "GET " + uri + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    char buf[4096];
    if (connect(fd, reinterpret_cast<sockaddr *>(&sa), sizeof sa) != 0 ||
        send(fd, req.data(), req.size(), MSG_NOSIGNAL) != (ssize_t)req.size() || recv(fd, buf, sizeof buf, 0) <= 0) {
        close(fd);
        return -1;
    }
    return fd;
}

TEST_F(SystemFaults, AServerKilledMidDownloadLeavesTheRecorderRunningAndARestartedOneServesTheFileWhole)
{
    boot_with_gui();
    ASSERT_TRUE(wait_pool_recording());
    int starts = boots();
    int port = served_port(log_of_this_boot());
    ASSERT_GT(port, 0);
    ASSERT_TRUE(clips_go_on("closed clips to download"));
    // The newest closed clip: the last of the pools to be written again.
    std::string clip = closed_pool_clips(0, "alwaysF").back();
    std::string want = read_file(clip);
    ASSERT_GT(want.size(), 100000u);
    std::string uri = "/sdcard/AlwaysMovie/" + base_name(clip);

    int fd = start_slow_download(port, uri);
    ASSERT_GE(fd, 0);
    int znt = pid_of("zntserver");
    ASSERT_GT(znt, 0);
    ASSERT_EQ(kill(znt, SIGKILL), 0);
    ASSERT_TRUE(gone(znt));
    close(fd);
    EXPECT_TRUE(clips_go_on("continuous clips without the server"));

    std::string rewrites = "/sdcard/=" + root_ + "/mnt/mmc/,/microsd/=" + root_ + "/mnt/mmc2/";
    ASSERT_GT(start_again("zntserver", {"-url_rewrites", rewrites}, "zntserver_again.log"), 0);
    int again = -1;
    ASSERT_TRUE(wait_until(
        [&] { return (again = served_port(read_file(root_ + "/sim/zntserver_again.log"))) > 0; },
        "the new server listening"));
    std::string reply = http_get(again, uri);
    EXPECT_EQ(reply.compare(0, 12, "HTTP/1.1 200"), 0) << reply.substr(0, 200);
    EXPECT_TRUE(http_body(reply) == want) << "got " << http_body(reply).size() << " of " << want.size() << " bytes";
    EXPECT_EQ(boots(), starts) << "the board restarted";
}

TEST_F(SystemFaults, AKilledPlateReaderLeavesTheRecorderAndThePlateLinkRunning)
{
    boot_with_gui();
    ASSERT_TRUE(wait_pool_recording());
    int starts = boots();
    int framework = pid_of("ipnc_rdk_mcfw.out");
    int reader = pid_of("platescan");
    ASSERT_GT(reader, 0);
    ASSERT_EQ(kill(reader, SIGKILL), 0);
    ASSERT_TRUE(gone(reader));

    // Requests pile up on the plate queue with no one to read them.
    for (int i = 0; i < 40; ++i)
        cbbsim({"plate-request"});
    EXPECT_TRUE(event_clip_after_shock());
    EXPECT_TRUE(clips_go_on("continuous clips without the plate reader"));
    EXPECT_EQ(pid_of("ipnc_rdk_mcfw.out"), framework);
    EXPECT_EQ(boots(), starts) << "the board restarted";
}

TEST_F(SystemFaults, ACardPulledMidClipKeepsItsClosedClips)
{
    boot_with_gui();
    ASSERT_TRUE(wait_pool_recording());
    ASSERT_TRUE(clips_go_on("closed clips before the card is pulled", 1));
    std::map<std::string, std::string> closed = closed_clips_now();
    ASSERT_FALSE(closed.empty());
    cbbsim({"card", "remove", "0"});
    usleep(1000000);
    cbbsim({"card", "insert", "0"});
    ASSERT_TRUE(wait_pool_recording());
    ASSERT_TRUE(clips_go_on("recording after the card came back", 1));
    expect_intact(closed);
}

TEST_F(SystemFaults, TheDcSupplyCutWhileRecordingKeepsEveryClosedClipAndTheSettings)
{
    boot_with_gui();
    ASSERT_TRUE(wait_pool_recording());
    ASSERT_TRUE(clips_go_on("closed clips before the cut"));
    int starts = boots();
    std::map<std::string, std::string> closed = closed_clips_now();
    cbbsim({"dc", "off"});
    ASSERT_TRUE(wait_until(
        [this] { return read_file(root_ + "/sim/sim.out").find("board off: DC supply off") != std::string::npos; },
        "the board off"));
    expect_intact(closed);
    expect_settings_valid(bp("/mnt/nand/config.bin"));
    expect_settings_valid(bp("/mnt/mmc/config.bin"));

    cbbsim({"dc", "on"});
    ASSERT_TRUE(wait_until([&] { return boots() > starts; }, "the next start"));
    ASSERT_TRUE(wait_pool_recording());
    // Kept as clips: none is handed out again to be recorded over.
    for (const auto &c : closed)
        EXPECT_EQ(log_of_this_boot().find("rec path: " + c.first.substr(root_.size())), std::string::npos) << c.first;
    expect_intact(closed);
    expect_settings_valid(bp("/mnt/nand/config.bin"));
    expect_settings_valid(bp("/mnt/mmc/config.bin"));
}

TEST_F(SystemFaults, ACorruptSkinFileGivesAGuiWithEmptyImages)
{
    std::string junk = "[MAIN\nbackground=" + canary_ + "\nicon_rec=../../../../../../" + canary_ + "\n";
    junk += std::string(3000, '\xff') + "\n=\n==\n[]\nx=" + std::string(70000, 'A') + "\n";
    write_file(bp("/opt/cbb/config.ini"), junk);
    boot_with_gui();
    // The daemon records only once the GUI has started.
    ASSERT_TRUE(wait_pool_recording());
    int gui = pid_of("dashgui");
    EXPECT_GT(gui, 0);
    // A skin without the LCD size gives a window of no size (what the skin
    // does not give is 0): nothing to see, but the GUI follows the daemon.
    EXPECT_TRUE(event_clip_after_shock());
    EXPECT_TRUE(wait_until(
        [this] { return read_file(root_ + "/sim/dashgui.log").find("GUI_REC_TYPE = 2") != std::string::npos; },
        "the event notice at the GUI"));
    EXPECT_EQ(pid_of("dashgui"), gui);
    expect_canary_untouched();
}

// The phone server's notice of a failed firmware upload: the board restarts
// once, after its count-down, and records again.
TEST_F(SystemFaults, AFailedFirmwareUploadRestartsTheBoardOnce)
{
    boot_with_gui();
    ASSERT_TRUE(wait_pool_recording());
    int starts = boots();
    int qid = msgget(SYS_MSG_KEY, 0);
    ASSERT_GE(qid, 0);
    SYSTEM_MSG_BUF m = {};
    m.des = SYS_MSG_TYPE_SERVER;
    m.body.cmd = 749;
    m.body.src = 0; // no reply wanted
    ASSERT_EQ(msg_send_rec(qid, m), 0);
    ASSERT_TRUE(wait_until([&] { return boots() > starts; }, "the restart after the failed upload"));
    EXPECT_NE(daemon_log().find("::[Firmware Update] start!"), std::string::npos);
    ASSERT_TRUE(wait_pool_recording());
    EXPECT_TRUE(clips_go_on("continuous clips after the restart", 1));
    EXPECT_EQ(boots(), starts + 1) << read_file(root_ + "/sim/reboot.log");
}

// ---- hostile input at every door at once ----------------------------------

void hostile_system_messages()
{
    int qid = msgget(SYS_MSG_KEY, 0);
    ASSERT_GE(qid, 0);
    // Reads of the GUI and of the phone server, and numbers no one knows.
    // Not the end or failure of a firmware upload (748, 749): whatever their
    // record, the board rightly restarts some seconds after them.
    const int cmds[] = {16, 17, 18, 632, 660, 730, 735, 737, 740, 9999, -7};
    const int32_t lengths[] = {-1, 0, 501, 4096, 0x7fffffff};
    const int32_t offsets[] = {0, -4096, 0x7ffffff0};
    const int32_t srcs[] = {0, 7, 9, 4000};
    int sent = 0;
    for (int cmd : cmds)
        for (int32_t len : lengths)
            for (int32_t off : offsets) {
                SYSTEM_MSG_BUF m = {};
                m.des = SYS_MSG_TYPE_SERVER;
                m.body.cmd = cmd;
                m.body.src = srcs[sent++ % 4];
                m.body.length = len;
                m.body.offset = off;
                memset(m.body.data, 0x41, sizeof m.body.data);
                msgsnd(qid, &m, sizeof m.body, IPC_NOWAIT);
                // Short records: the type and a few bytes of the body.
                msgsnd(qid, &m, sent % 9, IPC_NOWAIT);
                usleep(2000);
            }
}

void hostile_http(int port, const std::string &canary_rel, std::vector<std::string> *replies)
{
    const std::string enc = [&] {
        std::string s;
        for (char c : canary_rel)
            s += c == '.' ? std::string("%2e") : c == '/' ? std::string("%2f") : std::string(1, c);
        return s;
    }();
    const std::string gets[] = {"/sdcard/" + canary_rel, "/microsd/" + canary_rel, "/sdcard/" + enc,
                                "/" + canary_rel, "/sdcard/..%5c..%5c..%5c" + canary_rel,
                                "/get_config.xml?<script>alert(1)</script>",
                                "/sdcard/" + std::string(20000, 'a') + ".avi"};
    for (const std::string &g : gets)
        replies->push_back(http_get(port, g));
    replies->push_back(http_post(port, "/save_config.xml", std::string(8 << 20, 'x')));
    replies->push_back(http_post(port, "/makefilelist.xml", "folderName=" + std::string(100000, 'A') + "&folderType=1"));
    replies->push_back(http_post(port, "/makefilelist.xml", "folderName=<b>x</b>&folderType=<script>"));
    replies->push_back(http_post(port, "/save_config.xml", "<config><![CDATA[</config>]]><x a='\"><script>"));
    replies->push_back(http_raw(port, "GET /get_config.xml HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Long: " +
                                          std::string(200000, 'h') + "\r\n\r\n"));
    replies->push_back(http_raw(port, "POST /save_config.xml HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                      "Content-Length: 99999999999\r\nConnection: close\r\n\r\nabc"));
}

TEST_F(SystemFaults, HostileInputAtEveryDoorLeavesEveryProgramRunningAndNothingOutsideTheTreeTouched)
{
    // Card files that the board reads at start: oversized side files, long
    // and marked-up names, broken archives (one naming the canary).
    write_file(bp("/mnt/mmc/zantu_serial.txt"), std::string(4 << 20, '7'));
    write_file(bp("/mnt/mmc/timeset.cfg"), std::string(1 << 20, '\x99'));
    write_file(bp("/mnt/mmc/truckcam.txt"), std::string(1 << 20, '1'));
    write_file(bp("/mnt/mmc/screen.png"), "\x89PNG\r\n\x1a\n" + std::string(2 << 20, '\0'));
    write_file(bp("/mnt/mmc/Zantu_Etc"), "\x1f\x8b\x08\x00 broken gzip");
    // (Not in the clip folders: on a format-free card a file there is a
    // count that does not match the pools, and the board asks for a format.)
    mkdir(bp("/mnt/mmc2/Photo").c_str(), 0755);
    write_file(bp("/mnt/mmc2/Photo/") + std::string(250, 'p') + ".jpg", "\xff\xd8");
    write_file(bp("/mnt/mmc2/Photo/<script>alert(1)</script>.jpg"), std::string(3000, 'R'));
    std::string staging = root_ + "/sim/evil";
    ASSERT_EQ(mkdir(staging.c_str(), 0755), 0);
    write_file(staging + "/payload", "written outside the tree\n");
    std::string tar = "cd '" + staging + "' && tar czPf '" + bp("/mnt/mmc/Manual.tar") +
                      "' --transform 's,^payload," + up_to_root() + canary_.substr(1) + ",' payload";
    ASSERT_EQ(system(tar.c_str()), 0);

    boot_with_gui();
    ASSERT_TRUE(wait_pool_recording());
    int starts = boots();
    int port = served_port(log_of_this_boot());
    ASSERT_GT(port, 0);
    const char *const programs[] = {"recorderd", "dashgui", "zntserver", "platescan", "ipnc_rdk_mcfw.out",
                                    "rec_file_constructor_0", "devmgr"};
    std::map<std::string, int> pids;
    for (const char *p : programs) {
        pids[p] = pid_of(p);
        EXPECT_GT(pids[p], 0) << p;
    }

    std::vector<std::string> replies;
    std::thread web(hostile_http, port, canary_from_card(), &replies);
    hostile_system_messages();
    const std::vector<std::vector<std::string>> plates = {
        {"plate-request", "--raw", "--phyaddr", "0xfffff000", "--width", "100000", "--height", "100000"},
        {"plate-request", "--raw", "--phyaddr", "0", "--width", "-5", "--height", "-5"},
        {"plate-request", "--raw", "--ch", "77", "--src", "-1", "--cmd", "99"},
        {"plate-request", "--phyaddr", "0x7ffffff0", "--width", "1920", "--height", "1080"},
        {"plate-request", "--ch", "-3", "--width", "0", "--height", "0"}};
    for (const auto &p : plates)
        cbbsim(p);
    web.join();

    for (const std::string &r : replies) {
        EXPECT_EQ(r.find(kCanaryText), std::string::npos) << "the canary was served";
        EXPECT_EQ(r.find("<script>"), std::string::npos) << r.substr(0, 300);
    }
    EXPECT_TRUE(clips_go_on("continuous clips after the hostile input", 1));
    EXPECT_TRUE(event_recording_after_shock());
    for (const char *p : programs)
        EXPECT_EQ(pid_of(p), pids[p]) << p << " did not keep running";
    EXPECT_EQ(http_get(port, "/get_config.xml").compare(0, 12, "HTTP/1.1 200"), 0);
    EXPECT_TRUE(gui_answers());
    EXPECT_EQ(boots(), starts) << "the board restarted";
    // Every door was reached, and turned the input away.
    std::string log = daemon_log();
    EXPECT_NE(log.find("/mnt/mmc/Manual.tar refused: unsafe or unreadable archive"), std::string::npos);
    EXPECT_NE(log.find("Error System server got a short message"), std::string::npos);
    expect_settings_valid(bp("/mnt/nand/config.bin"));
    expect_settings_valid(bp("/mnt/mmc/config.bin"));
    expect_canary_untouched();
}

} // namespace
