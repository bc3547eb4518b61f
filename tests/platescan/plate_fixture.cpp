/*
 * Replaces two partners of the plate scanner: the reader, whose answers come from a script the
 * test fills, and the receiver of its reports, played by a thread. SetUp resets the plate state
 * and installs a factory whose readers point at the fixture's script_, so a test can change the
 * answer between calls. A test that wants its reports acknowledged calls start_peer itself; from
 * then on the thread and the test share reports_ under lock_. TearDown joins the thread before it
 * clears the plate state and the factory.
 */
#include "plate_fixture.h"

#include "ANPRLib.h"
#include "main.h"
#include "msg_util.h"

#include "platform/physmem.h"

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/msg.h>
#include <unistd.h>

namespace {

class ScriptedReader : public PlateRecognizer {
public:
    explicit ScriptedReader(ReaderScript *s) : s_(s) {}
    bool Init() override
    {
        s_->inits++;
        return s_->init_ok;
    }
    std::vector<_ANPR_RESULT> Recognize(const cv::Mat &img, const cv::Rect &window, int min_h, int max_h) override
    {
        s_->calls++;
        s_->last_window = window;
        s_->last_image = img.size();
        s_->last_min_height = min_h;
        s_->last_max_height = max_h;
        return s_->answer;
    }
    // Tracking is counted and recorded as a plain call, with a and b kept as the height bounds.
    std::vector<_ANPR_RESULT> RecognizeWithTracking(const cv::Mat &img, const cv::Rect &window, int a,
                                                    int b) override
    {
        return Recognize(img, window, a, b);
    }

private:
    ReaderScript *s_;
};

} // namespace

// Corners run clockwise from the top left: the default box gives (10,20), (110,20), (110,50),
// (10,50).
_ANPR_RESULT plate_result(const char *text, float score, int x, int y, int w, int h)
{
    _ANPR_RESULT r;
    memset(&r, 0, sizeof(r));
    r.ltx = x, r.lty = y, r.rtx = x + w, r.rty = y, r.rbx = x + w, r.rby = y + h, r.lbx = x, r.lby = y + h;
    snprintf(r.plateString, sizeof(r.plateString), "%s", text);
    r.plateType = PLATE_NEW_LONG;
    r.score = score;
    return r;
}

void PlateTest::SetUp()
{
    BoardTest::SetUp();
    ulmo_state_reset();
    ULMO_ANPR_KOR_Clear();
    ULMO_ANPR_SAVE_Init(0);
    ReaderScript *s = &script_;
    anpr_set_recognizer_factory([s] { return std::unique_ptr<PlateRecognizer>(new ScriptedReader(s)); });
    mkdir(bp("/mnt/mmc2/Photo").c_str(), 0755);
    mkdir(bp("/mnt/mmc/Photo").c_str(), 0755);
}

void PlateTest::TearDown()
{
    // stop_ is set before the wake record goes out: the receive it ends then finds stop_ true, and
    // the record is not kept as a report.
    stop_ = true;
    if (peer_.joinable()) {
        ctrl_msg wake;
        memset(&wake, 0, sizeof(wake));
        wake.mtype = CTRL_MSG_REPORT;
        wake.body.cmd = -1;
        msg_send_rec(adas_id, wake);
        peer_.join();
    }
    ULMO_ANPR_KOR_Clear();
    anpr_set_recognizer_factory(nullptr);
    BoardTest::TearDown();
}

void PlateTest::make_physmem(size_t bytes, uint8_t value)
{
    std::string path = plat_physmem_file();
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0660);
    ASSERT_GE(fd, 0);
    std::vector<uint8_t> fill(bytes, value);
    ASSERT_EQ(write(fd, fill.data(), fill.size()), (ssize_t)fill.size());
    close(fd);
}

int PlateTest::phys(size_t offset) { return (int)(uint32_t)(PLAT_PHYS_BASE + offset); }

void PlateTest::start_peer()
{
    adas_id = AdasMsgInit();
    ASSERT_GE(adas_id.load(), 0);
    int qid = adas_id;
    peer_ = std::thread([this, qid] {
        while (!stop_) {
            ctrl_msg m;
            if (msg_recv_rec(qid, m, CTRL_MSG_REPORT) < 1 || stop_)
                continue;
            {
                // Kept before the answer is sent, so a sender that has its acknowledgement finds
                // the report in reports().
                std::lock_guard<std::mutex> g(lock_);
                reports_.push_back(m);
            }
            m.mtype = m.body.src;
            m.body.src = CTRL_MSG_REPORT;
            msg_send_rec(qid, m);
        }
    });
}

std::vector<ctrl_msg> PlateTest::reports()
{
    std::lock_guard<std::mutex> g(lock_);
    return reports_;
}

// A folder that cannot be opened gives an empty list; sorting removes the dependence on readdir's
// order.
std::vector<std::string> PlateTest::files(const std::string &board_folder) const
{
    std::vector<std::string> out;
    DIR *d = opendir(bp(board_folder).c_str());
    while (d) {
        struct dirent *e = readdir(d);
        if (!e)
            break;
        if (strcmp(e->d_name, ".") && strcmp(e->d_name, ".."))
            out.push_back(e->d_name);
    }
    if (d)
        closedir(d);
    std::sort(out.begin(), out.end());
    return out;
}
