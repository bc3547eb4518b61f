// The zntserver program itself: command-line modes, the option file, the
// option table's limits, and a whole run against a stand-in recorderd.
#include "znt_fixture.h"

#include "../msgclient/fake_recorderd.h"
#include "child_process.h"
#include "gui_msg.h"
#include "sys_msg.h"
#include "znt_fwupdate.h"
#include "znt_msg_records.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <regex>

namespace {

// Runs the zntserver program as a child process and judges it from outside, by its exit status,
// its log, the files it leaves and its web replies. run() is for a start that is meant to end;
// serve() returns once the log says that the program is serving, and served_port() then reads the
// real port from that log. Both write to the same log, and pid_ holds the serving child that
// TearDown() stops. Tests that need recorderd create a FakeRecorderd before the program starts, so
// that its first messages find a receiver.
class ZntProgram : public BoardTest {
protected:
    std::string prog() const { return bp("/opt/ipnc/zntserver"); }
    std::string log() const { return bp("/sim/zntserver.log"); }
    // Runs the program to its end; its exit status (-1: still running).
    int run(std::vector<std::string> args, int timeout_ms = 20000)
    {
        // The program's own path takes the place of argv[0]. The vector is passed by value, so the
        // caller's list stays as it was.
        args.insert(args.begin(), prog());
        pid_t pid = spawn_in(bp("/opt/ipnc"), args, log());
        int st = wait_exit(pid, timeout_ms);
        if (st < 0) {
            stop_child(pid);
            return -1;
        }
        // A death by signal also gives -1, so a crash cannot pass for one of the expected exit
        // statuses 0 and 1.
        return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    }
    // Starts it serving; stopped at the end of the test.
    void serve(std::vector<std::string> args)
    {
        args.insert(args.begin(), prog());
        // Stored before the wait, so TearDown() stops the child even if it never reports that it
        // serves. A failed ASSERT leaves just this method; the calling test goes on unless it
        // checks for itself, as with ASSERT_GT(port, 0).
        pid_ = spawn_in(bp("/opt/ipnc"), args, log());
        ASSERT_TRUE(wait_for_text(log(), " serving [")) << slurp(log());
    }
    int served_port()
    {
        std::smatch m;
        std::string text = slurp(log());
        if (!std::regex_search(text, m, std::regex("on port [0-9.]*:([0-9]+)")))
            return 0;
        return std::stoi(m[1]);
    }
    void TearDown() override
    {
        stop_child(pid_);
        BoardTest::TearDown();
    }
    // A test that ends the child itself sets this back to -1; otherwise TearDown() would act on a
    // reaped pid, which the kernel may have given to another process.
    pid_t pid_ = -1;
};

} // namespace

TEST_F(ZntProgram, HelpAndUsage)
{
    // Help ends with status 1, the same as a usage error, and not with 0.
    EXPECT_EQ(run({"-h"}), 1);
    std::string out = slurp(log());
    EXPECT_NE(out.find("QQQQQQQQQ\n"), std::string::npos);
    EXPECT_NE(out.find("Usage:\n  mongoose -A <htpasswd_file> <realm> <user> <passwd>\n"), std::string::npos);
    EXPECT_NE(out.find("  -listening_port 8080\n"), std::string::npos);
    EXPECT_NE(out.find("  -global_auth_file <empty>\n"), std::string::npos);
    // Three arguments after -A are not the password form.
    EXPECT_EQ(run({"-A", "f", "realm", "user"}), 1);
    // An unpaired argument.
    EXPECT_EQ(run({"-listening_port", "127.0.0.1:0", "-document_root"}), 1);
    // The program's path is argument 0, so the first pair takes 1 and 2 and the option without a
    // value stands at 3.
    EXPECT_NE(slurp(log()).find("kkkkkkkkkkk cmd_line_opts_start=1 i=3 -document_root\n"), std::string::npos);
}

TEST_F(ZntProgram, PasswordFileEdits)
{
    std::string file = bp("/opt/ipnc/htdigest");
    auto mode = [&file] {
        struct stat st {};
        return stat(file.c_str(), &st) == 0 ? st.st_mode & 0777 : 0;
    };
    ASSERT_EQ(run({"-A", file, "cam", "phone", "pw"}), 0);
    EXPECT_EQ(mode(), 0600u) << "the digests are the owner's alone";
    // Loosens the mode on purpose: the 0600 found further down then has to come from the edits and
    // cannot be left over from the file's creation.
    chmod(file.c_str(), 0644);
    std::string first = read_file(file);
    // One line is user, realm and digest: 10 characters for "phone:cam:", 32 hexadecimal digits
    // and the line end, 43 in all.
    ASSERT_EQ(first.size(), std::string("phone:cam:").size() + 32 + 1);
    ASSERT_EQ(run({"-A", file, "cam", "other", "x"}), 0);
    // A second edit of the same user replaces the digest, so the first line as a whole is gone
    // while the user keeps the first place, ahead of "other".
    ASSERT_EQ(run({"-A", file, "cam", "phone", "new"}), 0);
    std::string both = read_file(file);
    EXPECT_EQ(both.find(first), std::string::npos);
    EXPECT_EQ(both.rfind("phone:cam:", 0), 0u); // changed in place
    EXPECT_NE(both.find("other:cam:"), std::string::npos);
    EXPECT_EQ(mode(), 0600u) << "an edit leaves the file 0600";
    // An empty password removes the user and leaves the other lines alone.
    ASSERT_EQ(run({"-A", file, "cam", "phone", ""}), 0);
    std::string after = read_file(file);
    EXPECT_EQ(after.find("phone:"), std::string::npos);
    EXPECT_EQ(after.rfind("other:cam:", 0), 0u);
    // The edit must leave no temporary file beside the password file.
    EXPECT_NE(access((file + ".tmp").c_str(), F_OK), 0);
    EXPECT_EQ(run({"-A", bp("/no/such/dir/f"), "cam", "u", "p"}), 1);
}

TEST_F(ZntProgram, OptionFileAndFatalErrors)
{
    EXPECT_EQ(run({bp("/opt/ipnc/none.conf")}), 1);
    EXPECT_NE(slurp(log()).find("Cannot open config file " + bp("/opt/ipnc/none.conf") + ": No such file"),
              std::string::npos);
    std::vector<std::string> many;
    // Makes 48 pairs, more than the option table holds. The names are unknown ones, but the start
    // already ends on the number of options.
    for (int i = 0; i < 48; ++i) {
        many.push_back("-opt" + std::to_string(i));
        many.push_back("v");
    }
    EXPECT_EQ(run(many), 1);
    EXPECT_NE(slurp(log()).find("Too many options specified\n"), std::string::npos);
}

TEST_F(ZntProgram, OptionFileLinesAndRecorderdArguments)
{
    ASSERT_EQ(system(("mkdir -p '" + bp("/opt/ipnc/www") + "'").c_str()), 0);
    write_file(bp("/opt/ipnc/zntserver.conf"), "  # a comment\n\n   \nlistening_port 127.0.0.1:1\n"
                                               "document_root www\nlonely\n"
                                               "listening_port 127.0.0.1:0# the last one wins\n");
    // With a value behind it, -h is an ordinary option pair and gives a complaint, not the help
    // text. No listening_port is given here, so that the option file decides the port.
    serve({"-url_rewrites", "/sdcard/=" + bp("/mnt/mmc/"), "-folder", "2", "-h", "x"});
    std::string out = slurp(log());
    EXPECT_NE(out.find("Loading config file " + bp("/opt/ipnc/zntserver.conf")), std::string::npos);
    EXPECT_NE(out.find(": line 6 is invalid, ignoring it:\n lonely\n"), std::string::npos);
    EXPECT_EQ(out.find("line 1 is"), std::string::npos);
    EXPECT_NE(out.find("Failed to set option [folder] to [2]: No such option\n"), std::string::npos);
    EXPECT_NE(out.find("Failed to set option [h] to [x]: No such option\n"), std::string::npos);
    // The relative root is taken from the option file's folder; the last
    // listening_port wins.
    EXPECT_NE(out.find("znt web server v.5.4 serving [" + bp("/opt/ipnc/www") + "] on port 127.0.0.1:"),
              std::string::npos);
    EXPECT_GT(served_port(), 1);
}

// The fallback port is the fixed 8080: the test runs in a network namespace
// of its own, so that port is nobody else's.
TEST_F(ZntProgram, RefusedPortFallsBackOnItsAddress)
{
    // Holds for this thread and the children it starts afterwards, so the program and http_get()
    // below meet in the same namespace.
    ASSERT_EQ(unshare(CLONE_NEWNET), 0) << strerror(errno);
    int ctl = socket(AF_INET, SOCK_DGRAM, 0);
    ifreq lo{};
    snprintf(lo.ifr_name, sizeof lo.ifr_name, "lo");
    ASSERT_EQ(ioctl(ctl, SIOCGIFFLAGS, &lo), 0);
    // A new namespace starts with its loopback interface down, and nothing could connect to
    // 127.0.0.1. The flag is added to those just read, so the others are kept.
    lo.ifr_flags = static_cast<short>(lo.ifr_flags | IFF_UP);
    ASSERT_EQ(ioctl(ctl, SIOCSIFFLAGS, &lo), 0) << strerror(errno);
    close(ctl);

    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port; getsockname() then tells which one, and the open
    // socket keeps it taken while the program starts.
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr *>(&sa), sizeof sa), 0);
    ASSERT_EQ(listen(fd, 1), 0);
    socklen_t len = sizeof sa;
    getsockname(fd, reinterpret_cast<sockaddr *>(&sa), &len);
    std::string taken = "127.0.0.1:" + std::to_string(ntohs(sa.sin_port));
    serve({"-listening_port", taken});
    std::string out = slurp(log());
    EXPECT_NE(out.find("Failed to set option [listening_port] to [" + taken + "]: Cannot bind to port"),
              std::string::npos);
    EXPECT_NE(out.find("Setting listening_port to [127.0.0.1:8080]"), std::string::npos) << out;
    EXPECT_NE(out.find(" on port 127.0.0.1:8080\n"), std::string::npos) << out;
    EXPECT_EQ(http_get(8080, "/sdcard/none.avi").rfind("HTTP/1.1 404", 0), 0u) << "nobody listens on 8080";
    close(fd);
}

// The firmware upload end inside the program: its SIGCHLD handler reaps the
// unpacker (the program's own wait then finds no child), the page cache is
// dropped, the FTP daemon stopped and recorderd told.
TEST_F(ZntProgram, UploadEndInTheProgram)
{
    FakeRecorderd rec;
    ZntSystemInit init = {};
    init.system_model_id = 16;
    rec.set_handler([&rec, &init](SYSTEM_MSG_BUF &m) {
        // Command 731 asks for the record. Its raw bytes go into the shared window, so the test
        // and the program must agree on the layout of ZntSystemInit.
        if (m.body.cmd == 731)
            rec.put_reply(m, std::string(reinterpret_cast<char *>(&init), sizeof init), FakeRecorderd::WINDOW);
        return true;
    });
    FwImageHeader h = {};
    h.sync = FW_SYNC_WORD;
    // The image consists of the header alone, so its total length is the header's own size. The
    // checksum covers the first 44 bytes and is therefore computed after the other fields are set.
    h.totallen = sizeof h;
    h.crc = znt_crc32(0, &h, 44);
    const std::string work = bp("/tmp/fwwork");
    ASSERT_EQ(system(("mkdir -p '" + work + "'").c_str()), 0);
    write_file(work + "/imgbk07", std::string(reinterpret_cast<char *>(&h), sizeof h));
    // Zipping from inside the folder stores the bare name imgbk07 without a path. The space in the
    // archive's name shows whether the name reaches the unpacker whole.
    ASSERT_EQ(system(("cd '" + work + "' && zip -q '" + bp("/mnt/mmc/fw 1.zip") + "' imgbk07").c_str()), 0);
    serve({"-listening_port", "127.0.0.1:0"});
    int port = served_port();
    ASSERT_GT(port, 0);

    std::string reply = http_unchunk(http_get(port, "/upload_end.xml"));
    EXPECT_EQ(reply, "<?xml version=\"1.0\" ?>\n<app>\n<result success='true' errorCode=''>\n</result>\n</app>\n");
    EXPECT_EQ(read_file(bp("/proc/sys/vm/drop_caches")), "1\n");
    EXPECT_NE(read_file(bp("/sim/tools.log")).find("killall bftpd"), std::string::npos);
    EXPECT_NE(read_file(bp("/sim/tools.log")).find("extractFirmware.sh fw 1.zip"), std::string::npos);
    EXPECT_NE(access(bp("/mnt/mmc/fw 1.zip").c_str(), F_OK), 0) << "the archive is removed";
    EXPECT_EQ(access(bp("/mnt/mmc/imgbk07").c_str(), F_OK), 0) << "the image stays for recorderd";
    int told = 0;
    // Waits up to about 10 s, as the message may arrive after the web reply. The count starts from
    // 0 in each round that runs, so a repeated look at the same record is not counted twice.
    for (int i = 0; i < 200 && told == 0; ++i) {
        for (const auto &seen : rec.seen())
            told += seen.msg.body.cmd == 748;
        if (told == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(told, 1) << "recorderd hears of the image once";
    // No child is left unreaped.
    std::string zombies;
    if (DIR *d = opendir("/proc")) {
        while (dirent *e = readdir(d)) {
            std::string stat = slurp(std::string("/proc/") + e->d_name + "/stat");
            // The process name stands in parentheses and may itself hold spaces or a ')', so the
            // fields are read from behind the last one: in "12 (a) b) Z 7" the state is Z and the
            // parent 7. Entries without a ')' are not processes.
            size_t close_paren = stat.rfind(')');
            if (close_paren == std::string::npos)
                continue;
            char state = 0;
            int ppid = 0;
            if (sscanf(stat.c_str() + close_paren + 1, " %c %d", &state, &ppid) == 2 && ppid == pid_ && state == 'Z')
                zombies += std::string(e->d_name) + " ";
        }
        closedir(d);
    }
    EXPECT_EQ(zombies, "");
}

// A whole run with a stand-in recorderd: registration, the cached record,
// card downloads, and SIGINT.
TEST_F(ZntProgram, ServesTheRecordAndCardsUntilSigint)
{
    FakeRecorderd rec;
    ZntSystemInit init = {};
    init.system_sd = 1;
    init.system_model_id = 20;
    rec.set_handler([&rec, &init](SYSTEM_MSG_BUF &m) {
        if (m.body.cmd == 731)
            rec.put_reply(m, std::string(reinterpret_cast<char *>(&init), sizeof init), FakeRecorderd::WINDOW);
        return true;
    });
    write_file(bp("/mnt/mmc/clip.avi"), std::string(100000, 'c'));
    write_file(bp("/mnt/mmc2/ev.avi"), "ev");
    serve({"-listening_port", "127.0.0.1:0", "-url_rewrites",
           "/sdcard/=" + bp("/mnt/mmc/") + ",/microsd/=" + bp("/mnt/mmc2/")});
    int port = served_port();
    ASSERT_GT(port, 0);
    std::string doc;
    // The server may answer before it has recorderd's record, so the page is asked for until the
    // model id appears; the pause is taken when the reply was empty.
    for (int i = 0; i < 100 && doc.find("<system_model_id>") == std::string::npos; ++i) {
        doc = http_unchunk(http_get(port, "/get_system_init.xml"));
        if (doc.empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_NE(doc.find("<system_sd>1</system_sd>\n"), std::string::npos) << doc;
    // recorderd gave 20 and the page shows 19, so the model id is mapped on its way out and not
    // copied.
    EXPECT_NE(doc.find("<system_model_id>19</system_model_id>\n"), std::string::npos);
    EXPECT_NE(doc.find("<system_Folder_List>0</system_Folder_List>\n"), std::string::npos);
    std::string clip = http_get(port, "/sdcard/clip.avi");
    EXPECT_EQ(clip.substr(clip.find("\r\n\r\n") + 4), std::string(100000, 'c'));
    std::string ev = http_get(port, "/microsd/ev.avi");
    EXPECT_EQ(ev.substr(ev.find("\r\n\r\n") + 4), "ev");
    // Fatal, since the two lines below index the first two messages: the registration, 730, has to
    // come before the request for the record, 731.
    ASSERT_GE(rec.count(), 2u);
    EXPECT_EQ(rec.seen()[0].msg.body.cmd, 730);
    EXPECT_EQ(rec.seen()[1].msg.body.cmd, 731);

    kill(pid_, SIGINT);
    int st = wait_exit(pid_, 5000);
    ASSERT_NE(st, -1) << "still running after SIGINT";
    // The child has been reaped by now. Had the wait run out, the ASSERT above would have left
    // pid_ set for TearDown() to stop.
    pid_ = -1;
    // A normal exit shows that the program handled the signal; one killed by SIGINT would not
    // count as exited.
    EXPECT_TRUE(WIFEXITED(st));
    EXPECT_NE(slurp(log()).find("Exiting on signal 2 ..."), std::string::npos);
}

// recorderd announces a clip as soon as zntserver registers (one closed while
// zntserver restarts). The start scan cannot see a clip that young, and runs
// before the notices are taken, so the clip stays listed.
TEST_F(ZntProgram, AClipNoticedDuringStartUpStaysListed)
{
    FakeRecorderd rec;
    // The test takes recorderd's place as client 3, which lets the handler below send notices to
    // the program.
    ASSERT_EQ(Zntserver_RegClient(3), 0);
    // A scan after the notice would drop this name, because no such file exists, so finding it in
    // the list at the end shows that the order held.
    const std::string name = "alwa_20261217_100000_F.avi"; // not on the card
    rec.set_handler([&name](SYSTEM_MSG_BUF &m) {
        if (m.body.cmd == 730) {
            zntListItem item{};
            snprintf(item.filename, sizeof item.filename, "/mnt/mmc/AlwaysMovie/%s", name.c_str());
            item.filesize = 1234;
            // Sent without asking for an answer, because the program is still starting and the
            // handler must return for it to go on.
            Zntserver_SendMsg(1, &item, sizeof item, GUI_ACK_NO);
        } else if (m.body.cmd == 731) {
            // The notice thread of a start that took it early has had it.
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        }
        return true;
    });
    serve({"-listening_port", "127.0.0.1:0"});
    int port = served_port();
    ASSERT_GT(port, 0);
    std::string list;
    for (int i = 0; i < 200 && list.find(name) == std::string::npos; ++i) {
        list = http_get(port, "/makefilelist.xml");
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_NE(list.find(name + "|1234\n"), std::string::npos) << list;
}

TEST_F(ZntProgram, FolderModeOnlyAsThirdArgument)
{
    FakeRecorderd rec;
    // Both cases carry the same options and differ in their order: "-folder" is the third argument
    // in the first case and the first argument in the second, where it has no effect.
    struct Case {
        std::vector<std::string> args;
        const char *flag;
    } cases[] = {
        {{"-listening_port", "127.0.0.1:0", "-folder", "2"}, "<system_Folder_List>1</system_Folder_List>"},
        {{"-folder", "2", "-listening_port", "127.0.0.1:0"}, "<system_Folder_List>0</system_Folder_List>"},
    };
    for (const Case &c : cases) {
        // Both rounds use one log. Without this, serve() and served_port() would find the first
        // round's text and take its port.
        unlink(log().c_str());
        serve(c.args);
        int port = served_port();
        ASSERT_GT(port, 0);
        std::string doc;
        for (int i = 0; i < 100 && doc.empty(); ++i) {
            doc = http_unchunk(http_get(port, "/get_system_init.xml"));
            if (doc.empty())
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        EXPECT_NE(doc.find(c.flag), std::string::npos) << c.args[0] << doc;
        // Even where it switches the mode, the pair is also handed to the option table, which does
        // not know the name and complains.
        EXPECT_NE(slurp(log()).find("Failed to set option [folder] to [2]: No such option"), std::string::npos);
        stop_child(pid_);
        pid_ = -1;
    }
}

// An inherited listening socket names where the server listens. The socket
// is made in the child, so that only the server's copy holds the port.
TEST_F(ZntProgram, InheritedListeningSocketAddress)
{
    FakeRecorderd rec;
    auto loopback_socket = [](int port) {
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        int on = 1;
        // Lets the child bind the port again soon after the probe has used it.
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(static_cast<uint16_t>(port));
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (bind(fd, reinterpret_cast<sockaddr *>(&sa), sizeof sa) != 0 || listen(fd, 4) != 0)
            return -1;
        return fd;
    };
    // Finds a free port: the kernel picks one, its number is read, and the socket is closed before
    // the fork so that the child can bind that number itself.
    int probe = loopback_socket(0);
    ASSERT_GE(probe, 0);
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    getsockname(probe, reinterpret_cast<sockaddr *>(&sa), &len);
    int port = ntohs(sa.sin_port);
    close(probe);
    std::string program = prog(), out = log(), dir = bp("/opt/ipnc");
    pid_ = fork();
    ASSERT_GE(pid_, 0);
    if (pid_ == 0) {
        int fd = loopback_socket(port);
        int logfd = open(out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        // Status 126 tells a failed preparation from 127, a program that could not be started.
        // _exit() keeps the child from running the test program's clean-up.
        if (fd < 0 || logfd < 0 || chdir(dir.c_str()) != 0)
            _exit(126);
        // The program learns the descriptor's number from the environment. The socket is made
        // without SOCK_CLOEXEC, so it stays open across execl().
        setenv("MONGOOSE_LISTENING_SOCKET", std::to_string(fd).c_str(), 1);
        dup2(logfd, 1);
        dup2(logfd, 2);
        // The port 0 given here has to lose to the inherited socket; the log must show the number
        // found by the probe.
        execl(program.c_str(), program.c_str(), "-listening_port", "127.0.0.1:0", static_cast<char *>(nullptr));
        _exit(127);
    }
    // The line end belongs to the match: without it, port 4123 would also be found in 41234.
    ASSERT_TRUE(wait_for_text(log(), "on port 127.0.0.1:" + std::to_string(port) + "\n")) << slurp(log());
    std::string reply;
    for (int i = 0; i < 100 && reply.empty(); ++i) {
        reply = http_unchunk(http_get(port, "/get_system_init.xml"));
        if (reply.empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_NE(reply.find("<systeminit>"), std::string::npos);
}
