// The system-data record: its default image, "/tmp/sysenv.cfg" and the
// environment set-up that attaches it.
#include "cbb_mgr.h"
#include "board_fixture.h"

#include "cbb_env.h"
#include "file_msg_drv.h"
#include "sysenv.h"

#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// These tests attach the system-data record the way the daemon does and compare it byte by byte
// with its default image and with the file in /tmp. SetUp runs the environment set-up, which
// creates both, and keeps the pointer to the attached record. TearDown first ends the message
// driver, then drops the attachment and frees the paths, and the board goes last.
class SysInfoRecord : public BoardTest {
protected:
    void SetUp() override
    {
        BoardTest::SetUp();
        // The context only points to env_, so both are members and live equally long.
        ctx_.env = &env_;
        setup_env(&ctx_);
        rec_ = SysEnv_Record();
        ASSERT_NE(rec_, nullptr);
    }
    void TearDown() override
    {
        FileMsgDrv_Exit();
        CleanupFileEnv(0);
        CbbContext_FreePaths(&ctx_);
        BoardTest::TearDown();
    }
    // A raw view of the record, so that fixed offsets can be checked without relying on the
    // struct's member names.
    const uint8_t *bytes() const { return reinterpret_cast<const uint8_t *>(rec_); }

    CbbContext ctx_{};
    CbbEnv env_{};
    // Points into the attached record and must not be used once CleanupFileEnv has dropped it.
    SysInfo *rec_ = nullptr;
};

TEST_F(SysInfoRecord, FreshStartHoldsTheDefaultImageAndTheFileItsCopy)
{
    std::string file = read_file(bp("/tmp/sysenv.cfg"));
    ASSERT_EQ(file.size(), 14660u);
    EXPECT_EQ((uint8_t)file[0], 0xDE);
    EXPECT_EQ((uint8_t)file[1], 0xE3);
    EXPECT_EQ((uint8_t)file[2], 0xA9);
    EXPECT_EQ((uint8_t)file[3], 0x3D);
    // The file is four lead bytes followed by the record, so record offset 0 lies at file offset
    // 4.
    EXPECT_EQ(0, memcmp(file.data() + 4, rec_, SYSINFO_SIZE));
    struct stat st;
    ASSERT_EQ(stat(bp("/tmp/sysenv.cfg").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u); // it holds the default passwords
    for (int i = SYSINFO_SCHED_START; i < SYSINFO_SCHED_END; ++i)
        ASSERT_EQ(bytes()[i], 0) << i;

    struct {
        int offset, width;
        uint32_t value;
    } fields[] = {
        {0, 4, 805},        {4, 4, 1},          {12, 1, 'a'},       {828, 2, 5767},  {833, 1, '2'},
        {852, 4, 1920},     {884, 4, 64000},    {1244, 4, 30},      {1249, 1, 28},   {1261, 1, 34},
        {1288, 4, 1080},    {1356, 4, 720},     {1496, 2, 1920},    {1500, 2, 8557}, {1967, 1, 5},
        {2200, 2, 21},      {2246, 2, 25},      {3729, 1, 1},       {3742, 1, 8},    {3752, 4, 8000000},
        {3756, 4, 5000000}, {3768, 4, 1280},    {3804, 1, 1},       {3851, 1, 1},    {3860, 1, 52},
        {3870, 1, 1},       {3968, 4, 60000},   {3984, 4, 0xA801A8C0}, {4000, 2, 80}, {4002, 2, 81},
        {4054, 1, 20},      {4056, 1, 0x12},    {4061, 1, 0xBC},    {11116, 4, 1},   {11148, 4, 8},
        {11264, 4, 83},     {11420, 4, 50},     {11624, 4, 17},     {11808, 4, 0},   {11804, 4, 23},
        {12132, 4, 13},     {12200, 4, 43},     {12268, 4, 3},      {12336, 4, 4},   {12796, 4, 6},
    };
    for (const auto &f : fields) {
        // v starts at zero and only the field's width is copied over it, so narrow fields compare
        // as plain numbers. This counts on a little-endian machine, where the first byte is the
        // lowest.
        uint32_t v = 0;
        memcpy(&v, bytes() + f.offset, (size_t)f.width);
        EXPECT_EQ(v, f.value) << "offset " << f.offset;
    }
    struct {
        int offset;
        const char *text;
    } texts[] = {
        {1502, "H264"}, {1577, "h264"}, {1814, "JPEG"}, {1972, "192.168.0.1"}, {3067, "TI"},
        {3588, "DUZOV"}, {3600, "DM385-CBB"}, {3826, "snap"}, {3871, "DM385_CBB"}, {4192, "Default_Profile"},
        {11316, "DESC1;DESC2"}, {12004, "MYSMETAZONE1"}, {12720, "MYIMDZONE4"},
    };
    for (const auto &t : texts)
        EXPECT_STREQ(reinterpret_cast<const char *>(bytes() + t.offset), t.text) << "offset " << t.offset;
}

TEST_F(SysInfoRecord, AccessorsAndTheDaemonSeeTheSameBytes)
{
    // The port is written through the daemon's driver and read through the accessor, so equal
    // values show that both use one record and not copies.
    EXPECT_EQ(FileMsgDrv_SetWebPort(8080), 0);
    EXPECT_EQ(*SysInfo_GetHttpPort(), 8080);
    EXPECT_EQ(FileMsgDrv_SetNtpServer("ntp.local", 9), 0);
    EXPECT_STREQ(SysInfo_GetNtpServer(), "ntp.local");
}

TEST_F(SysInfoRecord, ARestartWritesTheDefaultImageAgain)
{
    // The filler makes sure that every byte compared later was written again by FileMgnInit.
    memset(rec_, 0x5A, SYSINFO_SIZE);
    ASSERT_EQ(FileMgnInit(rec_), 0);
    SysInfo def;
    SysInfo_DefaultImage(&def);
    // FileMgnInit leaves the schedule range at zero, so the expected image has to be cleared there
    // too before the comparison.
    memset(reinterpret_cast<char *>(&def) + SYSINFO_SCHED_START, 0, SYSINFO_SCHED_END - SYSINFO_SCHED_START);
    EXPECT_EQ(0, memcmp(rec_, &def, SYSINFO_SIZE));
}

TEST_F(SysInfoRecord, ALinkAtTheFilePathIsNotFollowed)
{
    std::string victim = bp("/mnt/nand/victim");
    write_file(victim, "keep");
    // symlink() fails if the path exists, so the file from the set-up is removed first.
    unlink(bp("/tmp/sysenv.cfg").c_str());
    ASSERT_EQ(symlink(victim.c_str(), bp("/tmp/sysenv.cfg").c_str()), 0);
    memset(rec_, 0x11, 16);
    EXPECT_EQ(FileMgnInit(rec_), -1);
    EXPECT_EQ(read_file(victim), "keep");
    EXPECT_EQ(bytes()[0], 0x11); // nothing copied after a failed write
}

TEST_F(SysInfoRecord, CleanupDropsTheAttachment)
{
    // An unknown mode is refused and leaves the attachment in place, while mode 2 drops it.
    EXPECT_EQ(CleanupFileEnv(5), -1);
    EXPECT_NE(SysEnv_Record(), nullptr);
    EXPECT_EQ(CleanupFileEnv(2), 0);
    EXPECT_EQ(SysEnv_Record(), nullptr);
    EXPECT_EQ(GetSysEnvShmId(), -1);
    // Without a record the accessors return null and the setter -1, so callers have to check for
    // both.
    EXPECT_EQ(SysInfo_GetHttpPort(), nullptr);
    EXPECT_EQ(SysInfo_SetBusyFlag(1), -1);
}

TEST_F(SysInfoRecord, TimeZoneLinkFollowsTheZoneRowAndDaylightByte)
{
    const struct {
        int row, daylight, result;
        const char *zone;
    } cases[] = {{12, 0, 0, "Etc/GMT"}, {21, 1, 0, "Asia/Tokyo"}, {0, 1, 0, "Pacific/Kwajalein"}, {25, 0, -1, nullptr}};
    for (const auto &k : cases) {
        // Removing the link in each round proves that the one found belongs to this row. For row
        // 25 the later readlink must fail, since a refused row makes no link.
        unlink(bp("/etc/localtime").c_str());
        rec_->net_config.timezone = (uint8_t)k.row;
        rec_->net_config.daylight = (uint8_t)k.daylight;
        EXPECT_EQ(SysInfo_SetTimeZoneLink(), k.result) << k.row;
        // readlink does not end the text with a zero; the cleared buffer and the byte held back do
        // that.
        char target[512] = {0};
        ssize_t n = readlink(bp("/etc/localtime").c_str(), target, sizeof(target) - 1);
        if (!k.zone) {
            EXPECT_LT(n, 0) << k.row;
            continue;
        }
        ASSERT_GT(n, 0) << k.row;
        EXPECT_EQ(std::string(target), bp(std::string("/usr/share/zoneinfo/") + k.zone)) << k.row;
    }
}

} // namespace
