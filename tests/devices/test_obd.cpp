// The OBD adapter: record decoding, the version reply, the reply matcher,
// the set-up against a scripted adapter on a pseudo-terminal, and link loss.
#include "gps_fixture.h"
#include "slowdown.h"

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

class ObdTest : public GpsTest {};

TEST_F(ObdTest, RecordLinesDecodeByTheItemRules)
{
    // The same mark means different things by item. A '*' is 0 in the first item but -2 in the
    // fourth, and '-' is 0 in the third but -2 in many others. An empty or absent item is -3,
    // except the ninth and fifteenth, which give 9999; the ninth can hold a real negative such as
    // -12, so a negative code there would be ambiguous. A number too large for an int stops at
    // 2147483647.
    struct {
        const char *line;
        std::vector<int> want;
    } cases[] = {
        {"OBD+SBR+BRD=45,2100,12345,12600,15,OFF,ON,OFF,-12,ON,3,D,OFF,-,X,12500\r\n",
         {45, 2100, 12345, 12600, 15, 0, 1, 0, -12, 1, 3, 4, 0, -2, 9999, 12500}},
        {"=*,,X,*,-,X,-,?,X,-,X,R,ON,,,\r\n", {0, -3, -1, -2, -2, -1, -2, -3, 9999, -2, -1, 2, 1, -3, 9999, -3}},
        {"=X,E,-,X,X5,,,,,,,,,,,\r\n", {-1, -2, 0, -1, 0, -3, -3, -3, 9999, -3, -3, -3, -3, -3, 9999, -3}},
        {"=99999999999,1,2\r\n", {2147483647, 1, 2, -3, -3, -3, -3, -3, 9999, -3, -3, -3, -3, -3, 9999, -3}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        // Zeroed for each line, so a value from the case before cannot pass for a decoded one.
        gps_obd_record r = {};
        obd_decode_record(&r, c.line);
        EXPECT_EQ(std::vector<int>(r.obd, r.obd + 16), c.want);
    }
}

TEST_F(ObdTest, VersionReplyGivesThousandths)
{
    // The fraction is scaled by its place, not by its digits: 1.25 is 1250 and 2.10 is 2100. Text
    // after a comma is ignored.
    const char *v1 = "OBD+INF+VER=1.25\r\n";
    Zv_OBD_version_Parsing(ctx_, v1, (int)strlen(v1));
    EXPECT_EQ(ctx_->p_gps_data->VER, 1250);
    const char *v2 = "OBD+INF+VER=2.10,HW3,more\r\n";
    Zv_OBD_version_Parsing(ctx_, v2, (int)strlen(v2));
    EXPECT_EQ(ctx_->p_gps_data->VER, 2100);
    // An empty version stores 0 and does not leave the 2100 of the line before.
    const char *v3 = "OBD+INF+VER=\r\n";
    Zv_OBD_version_Parsing(ctx_, v3, (int)strlen(v3));
    EXPECT_EQ(ctx_->p_gps_data->VER, 0);
}

TEST_F(ObdTest, MatcherFindsRepliesAcrossReadsAndAnnouncements)
{
    // The matcher keeps its partial line here, so the same object has to be passed to each call.
    // It returns 0 while nothing has matched, 1 for the awaited reply and 2 for a version
    // announcement.
    ObdLine l = {};
    const char *a = "noise OBD+SBR+BR";
    const char *b = "P=OK\r\n";
    EXPECT_EQ(obd_match_reply(&l, (const uint8_t *)a, (int)strlen(a), "OBD+SBR+BRP=OK", nullptr, 0), 0);
    // This read holds only the end of the reply; it matches because the first call kept
    // "OBD+SBR+BR" and dropped the noise before it.
    EXPECT_EQ(obd_match_reply(&l, (const uint8_t *)b, (int)strlen(b), "OBD+SBR+BRP=OK", nullptr, 0), 1);
    const char *ver = "OBD+INF+VER=1.25\r\n";
    // A version line seen while another reply is awaited means the adapter has started anew, so it
    // gets its own result.
    EXPECT_EQ(obd_match_reply(&l, (const uint8_t *)ver, (int)strlen(ver), "OBD+SBR+BRP=OK", nullptr, 0), 2);
    // The reply read in one go behind an announcement is the reply.
    const char *both = "OBD+INF+VER=1.25\r\nOBD+SBR+BRP=OK\r\n";
    char line[64] = "";
    // The awaited reply wins over the announcement in front of it, and the buffer receives the
    // reply line alone, with its line end.
    EXPECT_EQ(obd_match_reply(&l, (const uint8_t *)both, (int)strlen(both), "OBD+SBR+BRP=OK", line, sizeof(line)), 1);
    EXPECT_STREQ(line, "OBD+SBR+BRP=OK\r\n");
    // An 'O' as the last byte at hand looks no further.
    const char *tail = "xxO";
    EXPECT_EQ(obd_match_reply(&l, (const uint8_t *)tail, 3, "OBD+SBR+BRP=OK", nullptr, 0), 0);
}

TEST_F(ObdTest, PowerCommandFollowsTheSettingsAndTheCutOffInput)
{
    char cmd[64];
    // With no cut-off setting and no external power, the threshold in the command is this value
    // from the settings.
    ctx_->p_sys_config->sd_mem_always_reserv = 11800;
    g_OBDCutoffVoltegeSetting = 0;
    obd_power_command(ctx_, cmd, sizeof(cmd));
    EXPECT_STREQ(cmd, "OBD+INF+PWR<ENB,11800,864000\r\n");
    // External power alone changes the threshold to 15000; the setting is still 0 and the 11800 is
    // still in the configuration.
    g_obd.ext_power = 1;
    obd_power_command(ctx_, cmd, sizeof(cmd));
    EXPECT_STREQ(cmd, "OBD+INF+PWR<ENB,15000,864000\r\n");
}

TEST_F(ObdTest, ParserTakesRecordsAndNoticesARestartedAdapter)
{
    // A running link: data state, and first_obd at 0 because the set-up is done. The version line
    // below has to undo both.
    g_obd.link_state = OBD_LINK_DATA;
    g_obd.first_obd = 0;
    std::string s = "OBD+SBR+BRD=45,2100,12345,12600,15,OFF,ON,OFF,-12,ON,3,D,OFF,-,X,12500\r\n";
    obd_parse_bytes(ctx_, (const uint8_t *)s.data(), (int)s.size());
    EXPECT_EQ(ctx_->p_gps_data->obd[OBD_RPM], 2100);
    // This line starts with the same "OBD+" but is no record. Taking it for one would overwrite
    // the values just stored, so the speed of 45 is checked again after it.
    std::string info = "OBD+INF+PWR=OK\r\n";
    obd_parse_bytes(ctx_, (const uint8_t *)info.data(), (int)info.size());
    EXPECT_EQ(ctx_->p_gps_data->obd[OBD_SPD], 45) << "an info reply is no vehicle data";
    // A running adapter does not send its version unasked, so this line means it has restarted and
    // lost its set-up. The parser puts the link back to the start, and the reader then sets the
    // adapter up again.
    std::string ver = "OBD+INF+VER=1.25\r\n";
    obd_parse_bytes(ctx_, (const uint8_t *)ver.data(), (int)ver.size());
    EXPECT_EQ(g_obd.first_obd, OBD_FIRST);
    EXPECT_EQ(g_obd.link_state, OBD_LINK_INIT);
}

TEST_F(ObdTest, DataLossAfterHalfASecondWithSeparateGpsLeavesGpsAlone)
{
    ctx_->obd_connected = 1;
    ctx_->gps_signal_valid = 1;
    ctx_->gps_speed = 50;
    g_obd.link_state = OBD_LINK_DATA;
    // Each step without bytes counts as a tenth of a second. Four leave the link up, and the fifth
    // reaches the half second and drops it.
    for (int i = 0; i < 4; ++i)
        obd_parser_step(ctx_);
    EXPECT_EQ(ctx_->obd_connected, 1);
    obd_parser_step(ctx_);
    EXPECT_EQ(ctx_->obd_connected, 0);
    EXPECT_EQ(ctx_->obd_error, 1);
    EXPECT_EQ(get_indicate_mode(ctx_), 26);
    // With a GPS receiver of its own, the loss of the adapter must not touch the fix or the speed.
    EXPECT_EQ(ctx_->gps_signal_valid, 1);
    EXPECT_EQ(ctx_->gps_speed, 50);
    EXPECT_EQ(g_obd.signal_state, OBD_SIGNAL_LOST);
}

TEST_F(ObdTest, RelayedGpsGoesThroughTheOwnParseWithGpggaOnly)
{
    // The argument 1 selects GPS relayed by the adapter; the tests of a separate receiver pass 0.
    obd_state_reset(1);
    ctx_->obd_connected = 1;
    g_obd.link_state = OBD_LINK_DATA;
    std::string gn = nmea("GNGGA,080000.00,3600.0000,N,12700.0000,E,1,08,0.9,45.0,M,20.0,M,,");
    obd_parse_bytes(ctx_, (const uint8_t *)gn.data(), (int)gn.size());
    EXPECT_EQ(ctx_->p_gps_data->latitude, 0.0) << "GNGGA from the adapter stays raw text";
    // A GPS sentence and a record arrive in one buffer, so the parser has to split them and send
    // each to its own decoder.
    std::string s = rmc() + "OBD+SBR+BRD=45,2100,1,2,3,OFF,ON,OFF,0,ON,3,D,OFF,-,X,1\r\n";
    obd_parse_bytes(ctx_, (const uint8_t *)s.data(), (int)s.size());
    EXPECT_EQ(ctx_->gps_signal_valid, 1);
    // The latitude stays in the sentence's form, degrees and minutes together: 3730.0 is 37
    // degrees 30 minutes.
    EXPECT_DOUBLE_EQ(ctx_->p_gps_data->latitude, 3730.0);
    EXPECT_EQ(ctx_->p_gps_data->obd[OBD_SPD], 45);
    // Broadcasts between fixes are no missing GPS; after another sentence
    // than GGA or RMC, 300 bytes without one are.
    std::string brd = "OBD+SBR+BRD=45,2100,1,2,3,OFF,ON,OFF,0,ON,3,D,OFF,-,X,1\r\n";
    // Each broadcast is 57 bytes, so 40 of them are 2280 bytes, far beyond the 300 that count as
    // missing GPS after another sentence.
    for (int i = 0; i < 40; ++i)
        obd_parse_bytes(ctx_, (const uint8_t *)brd.data(), (int)brd.size());
    EXPECT_EQ(ctx_->gps_signal_valid, 1);
    // The 301 blanks go just past the limit. The valid flag then becomes 2, not 0.
    std::string gsv = nmea("GPGSV,1,1,04,01,40,083,46") + std::string(301, ' ');
    obd_parse_bytes(ctx_, (const uint8_t *)gsv.data(), (int)gsv.size());
    EXPECT_EQ(ctx_->gps_signal_valid, 2);
}

// An adapter on the far side of a pseudo-terminal that answers by a script.
class ScriptedAdapter {
public:
    // The thread plays the adapter on the master end, while the code under test gets the slave end
    // as if it were the serial port.
    explicit ScriptedAdapter(bool announce_first) : announce_(announce_first)
    {
        // On failure no thread is started, and the destructor copes with that through its joinable
        // check.
        if (openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0)
            return;
        struct termios tio;
        tcgetattr(slave_, &tio);
        // Raw mode, or the terminal would echo the adapter's own replies back to it and translate
        // the line ends.
        cfmakeraw(&tio);
        tcsetattr(slave_, TCSANOW, &tio);
        thread_ = std::thread([this] { run(); });
    }
    ~ScriptedAdapter()
    {
        // The thread has to be gone before the ends are closed, since it polls and reads the
        // master. It sees the flag after 20 ms at the latest when no bytes come.
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        close(master_);
        close(slave_);
    }
    int slave() const { return slave_; }
    size_t count()
    {
        // The adapter thread may be appending to the list at this moment.
        std::lock_guard<std::mutex> lk(lock);
        return heard.size();
    }
    // When set, commands are still recorded but get no answer: an adapter that does not respond.
    std::atomic<bool> silent{false};
    std::vector<std::string> heard;
    std::mutex lock;

private:
    void reply(const std::string &line)
    {
        // Commands have to match in full. Any other text, such as a different threshold in the
        // power command, gets no answer, so the set-up would fail on it.
        static const char *const pairs[][2] = {
            {"OBD+SBR+BRP<0", "OBD+SBR+BRP=OK\r\n"},
            {"OBD+INF+VER?", "OBD+INF+VER=1.25\r\n"},
            {"OBD+INF+PWR<ENB,15000,864000", "OBD+INF+PWR=OK\r\n"},
            {"OBD+SBR+BMC<SPD,RPM,TDO,BAT,ACP,FBK,RLL,LLL,SWA,SBT,GEL,GEP,SBK,TPA,ABT,BAV", "OBD+SBR+BMC=OK\r\n"},
            {"OBD+SBR+BRT<250", "OBD+SBR+BRT=OK\r\n"},
        };
        for (const auto &p : pairs)
            if (line == p[0] && !silent)
                write(master_, p[1], strlen(p[1]));
    }
    void run()
    {
        // Sent before any command is read, as an adapter does when it has just been powered.
        if (announce_)
            write(master_, "OBD+INF+VER=1.25\r\n", 18);
        std::string line;
        while (!stop_) {
            struct pollfd p = {master_, POLLIN, 0};
            // The short time-out lets the loop look at the stop flag even on a silent line.
            if (poll(&p, 1, 20) <= 0)
                continue;
            char c;
            if (read(master_, &c, 1) != 1)
                continue;
            // Commands are gathered byte by byte up to the newline. The carriage return is
            // removed, so the recorded line can be compared with the script.
            if (c == '\n') {
                if (!line.empty() && line.back() == '\r')
                    line.pop_back();
                {
                    // The command is recorded before it is answered: once the set-up has its
                    // reply, the command is surely in the list. The lock is released before the
                    // write.
                    std::lock_guard<std::mutex> lk(lock);
                    heard.push_back(line);
                }
                reply(line);
                line.clear();
            } else {
                line += c;
            }
        }
    }
    bool announce_;
    int master_ = -1, slave_ = -1;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

class ObdSetupTest : public ObdTest {
protected:
    void SetUp() override
    {
        ObdTest::SetUp();
        // Has to succeed first: the set-up tests store the port handle in p_jx_gps_data, and
        // TearDown deletes that object.
        ASSERT_EQ(jx_obd_pre_init(ctx_), 0);
        g_OBDCutoffVoltegeSetting = 1; // power command with 15000
    }
    void TearDown() override
    {
        // The handle belonged to a ScriptedAdapter that has closed it by now, so it is forgotten
        // and not used again.
        ctx_->p_jx_gps_data->device_handle_obd = -1;
        delete ctx_->p_jx_gps_data;
        ctx_->p_jx_gps_data = nullptr;
        ObdTest::TearDown();
    }
};

TEST_F(ObdSetupTest, FiveCommandsInOrderAndTheVersion)
{
    // The set-up has to work both with a quiet adapter and with one whose announcement is already
    // waiting in the port.
    for (bool announce : {false, true}) {
        SCOPED_TRACE(announce);
        ScriptedAdapter a(announce);
        ctx_->p_jx_gps_data->device_handle_obd = a.slave();
        obd_state_reset(0);
        // Cleared, so that the 1250 below must come from this set-up and not from the pass before.
        ctx_->p_gps_data->VER = 0;
        ASSERT_EQ(obd_setup(ctx_), 0);
        EXPECT_EQ(ctx_->p_gps_data->VER, 1250);
        std::lock_guard<std::mutex> lk(a.lock);
        // At least five and not exactly five, because the first command may be written more than
        // once. For that reason the later commands are compared from the end of the list.
        ASSERT_GE(a.heard.size(), 5u);
        std::vector<std::string> tail(a.heard.end() - 4, a.heard.end());
        EXPECT_EQ(tail[0], "OBD+INF+VER?");
        EXPECT_EQ(tail[1], "OBD+INF+PWR<ENB,15000,864000");
        EXPECT_EQ(tail[3], "OBD+SBR+BRT<250");
    }
}

// Time passes only on the fake clock: every wait of a read and every pause.
int64_t g_fake_ms = 0;
int64_t fake_now(void) { return g_fake_ms; }
// A read that times out: it uses up its whole wait on the fake clock and returns 0 bytes.
int fake_read(int, void *, int, int timeout_ms)
{
    g_fake_ms += timeout_ms;
    return 0;
}
void fake_pause(int ms) { g_fake_ms += ms; }
const ObdClock kFakeClock = {fake_now, fake_read, fake_pause};

TEST_F(ObdSetupTest, AbsentAdapterFailsInAboutThirteenSeconds)
{
    ScriptedAdapter a(false);
    a.silent = true;
    ctx_->p_jx_gps_data->device_handle_obd = a.slave();
    obd_state_reset(0);
    g_fake_ms = 0;
    // With the fake clock in place the thirteen seconds pass at once.
    obd_set_clock(&kFakeClock);
    int r = obd_setup(ctx_);
    obd_set_clock(nullptr);
    EXPECT_EQ(r, -1);
    // 99 reads: one second of waiting per write of the command (written
    // again after every tenth read), and 30 ms after each read.
    EXPECT_GE(g_fake_ms, 12900) << g_fake_ms;
    EXPECT_LE(g_fake_ms, 13000) << g_fake_ms;
    // The adapter thread runs in real time while the set-up has raced through on the fake clock,
    // so it gets up to 5 s to read what is still queued in the terminal.
    for (int i = 0; i < 500 && a.count() < 10; ++i)
        usleep(10000);
    EXPECT_EQ(a.count(), 10u) << "the command again after every tenth read";
}

// The parser may find the data stopped while the reader's read is under way;
// the read then brings the announcement of the adapter plugged back.
tarnel_t *g_drop_ctx = nullptr;
// Five parser steps without bytes make exactly one loss. They run only while the link is
// connected, so later reads cause no second one. The real read follows and brings the
// announcement.
int read_after_drop(int fd, void *buf, int n, int timeout_ms)
{
    if (g_drop_ctx && g_drop_ctx->obd_connected) {
        for (int i = 0; i < 5; ++i)
            obd_parser_step(g_drop_ctx);
    }
    return gps_port_read(fd, buf, n, timeout_ms);
}
int read_now(int fd, void *buf, int n, int timeout_ms) { return gps_port_read(fd, buf, n, timeout_ms); }
const ObdClock kDropClock = {fake_now, read_after_drop, fake_pause};
const ObdClock kPlainClock = {fake_now, read_now, fake_pause};

TEST_F(ObdSetupTest, AnAdapterPluggedBackIsSetUpAgainWhenItsLossIsSeenOrNot)
{
    for (bool drop : {true, false}) {
        SCOPED_TRACE(drop ? "the loss seen during the read" : "the loss not seen yet");
        ScriptedAdapter a(true);
        ctx_->p_jx_gps_data->device_handle_obd = a.slave();
        obd_state_reset(0);
        // Puts the link in the running state by hand, without a set-up: connected, in the data
        // state, first_obd at 0.
        ctx_->obd_connected = 1;
        g_obd.link_state = OBD_LINK_DATA;
        g_obd.first_obd = 0;
        // The reader's read waits 200 ms: the announcement is there first.
        struct pollfd p = {a.slave(), POLLIN, 0};
        // Waits until the adapter thread has really written the announcement. The limit is scaled
        // for slow builds.
        ASSERT_EQ(poll(&p, 1, scaled_ms(10000)), 1);
        g_drop_ctx = ctx_;
        obd_set_clock(drop ? &kDropClock : &kPlainClock);
        ObdReaderState st = {};
        obd_reader_step(ctx_, &st);
        // The parser runs on past the moment the data stopped.
        for (int i = 0; i < 6; ++i)
            obd_parser_step(ctx_);
        obd_set_clock(nullptr);
        g_drop_ctx = nullptr;
        EXPECT_EQ(ctx_->obd_connected, 1);
        EXPECT_EQ(g_obd.first_obd, OBD_FIRST) << "no set-up for the adapter back";
        EXPECT_EQ(g_obd.link_state, OBD_LINK_INIT);
        EXPECT_EQ(g_obd.nodata, 0);
    }
}

// Reads that hand out set pieces of the adapter's stream, one per read.
std::vector<std::string> g_pieces;
size_t g_piece_at = 0;
// Once the pieces are used up it returns 0, like a read that timed out. A piece longer than the
// buffer would lose its end, so pieces have to stay short.
int read_piece(int, void *buf, int n, int)
{
    if (g_piece_at >= g_pieces.size())
        return 0;
    const std::string &p = g_pieces[g_piece_at++];
    int len = (int)p.size() < n ? (int)p.size() : n;
    memcpy(buf, p.data(), (size_t)len);
    return len;
}
const ObdClock kPieceClock = {fake_now, read_piece, fake_pause};

// The reader of a running link, given these reads one after the other.
void read_running_link(tarnel_t *ctx, const std::vector<std::string> &pieces)
{
    // Reset first, then the running state: the other way round, the reset would wipe it.
    obd_state_reset(0);
    ctx->obd_connected = 1;
    g_obd.link_state = OBD_LINK_DATA;
    g_obd.first_obd = 0;
    g_pieces = pieces;
    g_piece_at = 0;
    obd_set_clock(&kPieceClock);
    ObdReaderState st = {};
    // Stops at the last piece or as soon as a new set-up is asked for, so that a further step
    // cannot act on that request.
    while (g_piece_at < pieces.size() && g_obd.first_obd == 0)
        obd_reader_step(ctx, &st);
    obd_set_clock(nullptr);
}

TEST_F(ObdSetupTest, AnAnnouncementSplitOverTwoReadsStillSetsTheAdapterUp)
{
    // The first six bytes are the end of a record, so the announcement starts in the middle of the
    // read. A cut at 7 leaves just its "O" in the first read, and one at 18 leaves the whole
    // "OBD+INF+VER=".
    const std::string ann = "=1,2\r\nOBD+INF+VER=1.25\r\n";
    for (size_t cut = 7; cut <= 18; ++cut) { // 1 to 12 bytes of "OBD+INF+VER=" first
        SCOPED_TRACE(cut);
        read_running_link(ctx_, {ann.substr(0, cut), ann.substr(cut)});
        EXPECT_EQ(g_obd.first_obd, OBD_FIRST);
        EXPECT_EQ(g_obd.link_state, OBD_LINK_INIT);
    }
    // Other info lines are data.
    const std::vector<std::string> not_announcements[] = {
        {"OBD+INF+", "PWR=OK\r\n"},
        {"xxOBD+INF+V", "ERX=1\r\n"},
    };
    for (const auto &reads : not_announcements) {
        SCOPED_TRACE(reads[0]);
        read_running_link(ctx_, reads);
        EXPECT_EQ(g_obd.first_obd, 0);
        EXPECT_EQ(g_obd.link_state, OBD_LINK_DATA);
    }
}

// The parser finds the data stopped just as the reader has read the
// announcement: whichever goes first, the adapter ends up connected and
// waiting for its set-up (a loss taken in the middle would leave it unheard).
std::atomic<bool> g_read_done{false};
int g_race_lag = 0; // spins after the read: the passes sweep the parser's step
// Raises the flag once the bytes are in hand but before the reader has acted on them, which is the
// moment the parser thread waits for. The loop variable is volatile so that the delay is not
// optimised away.
int read_then_race(int fd, void *buf, int n, int timeout_ms)
{
    int r = read_piece(fd, buf, n, timeout_ms);
    g_read_done = true;
    for (volatile int i = 0; i < g_race_lag; i = i + 1) {
    }
    return r;
}
const ObdClock kRaceClock = {fake_now, read_then_race, fake_pause};

TEST_F(ObdSetupTest, ALinkLossAtTheAnnouncementNeverUndoesTheSetUp)
{
    obd_set_clock(&kRaceClock);
    // The lag runs from 0 to 399 and repeats, so each delay is tried ten times.
    for (int i = 0; i < 4000; ++i) {
        obd_state_reset(0);
        ctx_->obd_connected = 1;
        g_obd.link_state = OBD_LINK_DATA;
        g_obd.first_obd = 0;
        g_obd.nodata = 4; // the parser's next empty step is the loss
        g_pieces = {"OBD+INF+VER=1.25\r\n"};
        g_piece_at = 0;
        g_read_done = false;
        g_race_lag = i % 400;
        // The thread spins and does not sleep, to start its step as close to the read as it can.
        // The 5 s limit ends the wait if the read never happens.
        std::thread parser([this] {
            auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (!g_read_done && std::chrono::steady_clock::now() < until) {
            }
            obd_parser_step(ctx_);
        });
        ObdReaderState st = {};
        obd_reader_step(ctx_, &st);
        // Joined before the assertions: a failed one returns at once, and destroying a thread not
        // yet joined would end the whole program.
        parser.join();
        ASSERT_EQ(ctx_->obd_connected, 1) << "pass " << i;
        ASSERT_EQ(g_obd.first_obd, OBD_FIRST) << "pass " << i;
    }
    obd_set_clock(nullptr);
}

} // namespace
