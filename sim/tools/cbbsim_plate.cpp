/*
 * Puts a picture of a number plate in front of the simulated front camera, and sends requests to
 * have a plate read. For the camera, plate text or a picture file becomes a grey image, which is
 * stored under the board's sim folder together with the plate's text when that is known. Text is
 * drawn by a separate renderer program, or by a plain OpenCV drawing when that gives no picture.
 * For a request, one message is filled from defaults and options and then either posted straight
 * on the plate queue or wrapped in a message to the media framework. Both commands return 0 when
 * done, 1 when something failed and 2 for wrong arguments.
 */
#include "cbbsim_plate.h"

#include "sim_ns.h"
#include "sim_picture.h"

#include "ctrl_msg.h"
#include "marlo_msg.h"
#include "msg_util.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <sys/msg.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The size of the plate window of the front camera.
constexpr int kWindowW = 1280, kWindowH = 290;

// Replaces the camera's picture and its plate text. An empty text means that the plate is not
// known: the picture then stands without a text file, and that counts as success.
bool write_plate(const std::string &root, const cv::Mat &grey, const std::string &text)
{
    std::string pic = root + "/sim/mcfw_plate", txt = root + "/sim/mcfw_plate.txt";
    // The picture is written under a second name in the same folder and then renamed, so a reader
    // that opens it meanwhile gets the old or the new picture whole, never half of one.
    if (!sim_pgm_write((pic + ".tmp").c_str(), grey.data, grey.cols, grey.rows) ||
        rename((pic + ".tmp").c_str(), pic.c_str()) != 0) {
        fprintf(stderr, "cannot write %s: %s\n", pic.c_str(), strerror(errno));
        return false;
    }
    // The former text goes first, or a picture without text would keep the plate of the one before
    // it.
    unlink(txt.c_str());
    if (text.empty())
        return true;
    FILE *f = fopen(txt.c_str(), "w");
    bool ok = f && fprintf(f, "%s\n", text.c_str()) > 0;
    // Buffered text may reach the disk only at fclose, so its result counts as well as that of
    // fprintf.
    if (f)
        ok = fclose(f) == 0 && ok;
    return ok;
}

// Without the renderer: a light plate with dark characters (Hangul shown as
// a block), digits about 40 pixels high, on a plain road.
cv::Mat draw_text_plate(const std::string &text)
{
    cv::Mat road(kWindowH, kWindowW, CV_8UC1, cv::Scalar(90));
    std::string shown;
    for (size_t i = 0; i < text.size();) {
        unsigned char b = (unsigned char)text[i];
        // The first byte of a UTF-8 character tells its length. In "12가3456" the third character
        // starts with 0xEA, and 0xEA >> 4 is 14, so three bytes are skipped for one '#': the text
        // shown is "12#3456".
        int len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : 4;
        shown += len == 1 ? text[i] : '#';
        i += len;
    }
    int base = 0;
    cv::Size size = cv::getTextSize(shown, cv::FONT_HERSHEY_SIMPLEX, 1.8, 4, &base);
    // Centres the plate with a margin of 20 pixels at the sides and 16 above and below. Text 200
    // wide gives x = 540 - 20 = 520 and width 240, so the plate spans 520 to 760 around the
    // middle, 640.
    cv::Rect plate((kWindowW - size.width) / 2 - 20, (kWindowH - size.height) / 2 - 16, size.width + 40,
                   size.height + 32);
    cv::rectangle(road, plate, cv::Scalar(235), cv::FILLED);
    // putText takes the left end of the baseline, not the top corner, hence the text's height is
    // added to y.
    cv::putText(road, shown, cv::Point(plate.x + 20, plate.y + 16 + size.height), cv::FONT_HERSHEY_SIMPLEX, 1.8,
                cv::Scalar(20), 4);
    return road;
}

// The plate renderer's whole-frame form (a sibling program of cbbsim): a
// road scene of the plate window's size with the plate, 36-pixel digits,
// drawn from a fixed scene seed so that every run shows the same picture
// (the detector still misses a plate now and then, as on the road).
cv::Mat render_plate(const std::string &text, const std::string &format)
{
    char self[4096];
    // readlink does not end the string, so one byte of the buffer is kept back for the zero.
    ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
    if (n <= 0)
        return cv::Mat();
    self[n] = '\0';
    std::string dir(self), prog = dir.substr(0, dir.rfind('/')) + "/platerender";
    char tmpl[] = "/tmp/cbbsim_plate.XXXXXX";
    // mkstemp reserves a name of this run's own, and the picture's name is built from it. The
    // empty file stays until the picture has been read, so runs at the same time do not share a
    // name.
    int fd = mkstemp(tmpl);
    // Without a temporary file or an executable renderer the result is an empty picture, which
    // makes the caller draw the plate itself.
    if (fd < 0 || access(prog.c_str(), X_OK) != 0) {
        if (fd >= 0) {
            close(fd);
            unlink(tmpl);
        }
        return cv::Mat();
    }
    close(fd);
    std::string png = std::string(tmpl) + ".png";
    // The names on cbbsim's command line are not the renderer's: "old-green-region" becomes
    // "oldgreen", while "old-green" becomes "oldgreen-noregion".
    static const std::pair<const char *, const char *> formats[] = {
        {"new", "new"}, {"old-white", "oldwhite"}, {"old-green-region", "oldgreen"}, {"old-green", "oldgreen-noregion"}};
    std::string fmt = "new";
    for (const auto &f : formats)
        if (format == f.first)
            fmt = f.second;
    std::string size = std::to_string(kWindowW) + "x" + std::to_string(kWindowH);
    const char *argv[] = {prog.c_str(), "--image", png.c_str(), "--text", text.c_str(), "--format", fmt.c_str(),
                          "--size", size.c_str(), "--digits", "36-36", "--seed", "3", nullptr};
    pid_t pid = fork();
    if (pid == 0) {
        // Only the renderer's standard output is dropped; its error messages still reach the
        // terminal.
        int null = open("/dev/null", O_WRONLY);
        if (null >= 0)
            dup2(null, 1);
        execv(argv[0], const_cast<char *const *>(argv));
        // Reached only when execv fails. _exit leaves the stdio buffers copied from the parent
        // unflushed, and the status 127 leads to an empty picture.
        _exit(127);
    }
    // Stays -1 when fork fails, so that case is treated like a renderer that failed.
    int status = -1;
    if (pid > 0)
        waitpid(pid, &status, 0);
    cv::Mat grey = status == 0 ? cv::imread(png, cv::IMREAD_GRAYSCALE) : cv::Mat();
    unlink(png.c_str());
    unlink(tmpl);
    return grey;
}

// True for a regular file, also through a symbolic link. A folder or a missing path is no file, so
// the caller goes on to take the word as plate text.
bool is_file(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Base 0 lets the prefix choose: "0x1F" is 31, "010" is octal 8, and text without a number gives
// 0.
long number(const std::string &text) { return strtol(text.c_str(), nullptr, 0); }

} // namespace

// The word after the command is tried as "off", then as an existing file, then as plate text. A
// file in the current folder that is named like the plate therefore wins over the text.
int cbbsim_camera_plate(const std::string &root, const std::vector<std::string> &args)
{
    if (args.size() < 2)
        return 2;
    const std::string &what = args[1];
    if (what == "off") {
        // The results are not looked at, so "off" also succeeds when no plate was set.
        unlink((root + "/sim/mcfw_plate").c_str());
        unlink((root + "/sim/mcfw_plate.txt").c_str());
        printf("the front camera sees the road only\n");
        return 0;
    }
    if (is_file(what)) {
        cv::Mat grey = cv::imread(what, cv::IMREAD_GRAYSCALE);
        if (grey.empty()) {
            fprintf(stderr, "%s is no picture that can be read\n", what.c_str());
            return 1;
        }
        // The picture keeps its own size, and the empty text removes the plate text of an earlier
        // command.
        if (!write_plate(root, grey, ""))
            return 1;
        printf("the front camera sees %s (%dx%d)\n", what.c_str(), grey.cols, grey.rows);
        return 0;
    }
    std::string format = "new";
    for (size_t i = 2; i + 1 < args.size(); i += 2) {
        if (args[i] != "--format")
            return 2;
        format = args[i + 1];
    }
    // Checked before anything is drawn, because render_plate would silently take a name it does
    // not know as "new".
    if (format != "new" && format != "old-white" && format != "old-green-region" && format != "old-green")
        return 2;
    cv::Mat picture = render_plate(what, format);
    if (picture.empty())
        picture = draw_text_plate(what); // the renderer is not built
    if (!write_plate(root, picture, what))
        return 1;
    printf("the front camera sees the plate %s (%s)\n", what.c_str(), format.c_str());
    return 0;
}

// Starts from a complete default request (cmd 1, 1920x1080, number heights 24 to 54), lets the
// options override single fields and posts it. Success means that the message was queued; no
// answer is awaited.
int cbbsim_plate_request(const std::string &root, const std::vector<std::string> &args)
{
    ctrl_msg req;
    memset(&req, 0, sizeof(req));
    req.mtype = CTRL_MSG_REQUEST;
    req.body.cmd = 1;
    req.body.maxNumHeight = 54;
    req.body.minNumHeight = 24;
    req.body.width = 1920;
    req.body.height = 1080;
    bool raw = false;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string &a = args[i];
        // The one option without a value; each other option takes the argument after it.
        if (a == "--raw") {
            raw = true;
            continue;
        }
        if (i + 1 >= args.size())
            return 2;
        long v = number(args[++i]);
        if (a == "--cmd")
            req.body.cmd = (int32_t)v;
        else if (a == "--ch")
            req.body.ch = (int32_t)v;
        else if (a == "--phyaddr")
            req.body.phyaddr = (uint32_t)v;
        else if (a == "--width")
            req.body.width = (int32_t)v;
        else if (a == "--height")
            req.body.height = (int32_t)v;
        else if (a == "--src")
            req.body.src = (int32_t)v;
        else
            return 2;
    }
    // Decided after the loop, since --cmd may stand anywhere among the options. With cmd 1 or 5
    // both save counts are 3, with other commands they stay 0.
    if (req.body.cmd == 1 || req.body.cmd == 5)
        req.body.req_save_countF = req.body.req_save_countR = 3;
    // System V keys are looked up in the IPC namespace the process is in, so the board's has to be
    // joined before msgget.
    if (sim_join_board_ipc(root) != 0)
        return 1;
    if (raw) {
        // Without IPC_CREAT msgget only opens a queue. If nobody has made it, the command fails
        // instead of leaving a queue behind that has no reader.
        int qid = msgget(ADAS_MSG_KEY, 0);
        if (qid < 0 || msg_send_rec(qid, req, MSG_NOW) != 0) {
            fprintf(stderr, "cannot post on the plate queue (is platescan running?)\n");
            return 1;
        }
        printf("posted type 14 cmd %d ch %d phyaddr 0x%x %dx%d src %d\n", req.body.cmd, req.body.ch,
               req.body.phyaddr, req.body.width, req.body.height, req.body.src);
        return 0;
    }
    int qid = msgget(MARLO_MSG_KEY, 0);
    MarloDrvMsg m;
    memset(&m, 0, sizeof(m));
    m.mtype = MARLO_MSG_TYPE_REQUEST;
    m.body.cmd = 121;
    // The whole request travels as the data of the framework's command 121.
    ctrl_msg_pack(req, m.body.u.data);
    if (qid < 0 || msg_send_rec(qid, m, MSG_NOW) != 0) {
        fprintf(stderr, "cannot reach the media framework\n");
        return 1;
    }
    printf("asked the media framework to relay plate request cmd %d ch %d\n", req.body.cmd, req.body.ch);
    return 0;
}
