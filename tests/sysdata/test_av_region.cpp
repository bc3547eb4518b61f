// The AV data region: mapping and the frame reader's result codes.
#include "board_fixture.h"
#include "fake_mcfw.h"

#include "av_region.h"
#include "marlo_drv.h"

#include "platform/physmem.h"

#include <atomic>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The driver's own calls run here against a scripted framework at the other end of the queue, with
// a file standing in for physical memory. The fixture sizes the file, opens the channel and starts
// the framework. A test then maps the region, sets the script's values, asks for frames by type
// and serial, and checks the result code, the frame record and the list of commands the framework
// received.
const int32_t kRegionSize = 1 << 20;

// A framework whose region is the first MB of simulated physical memory;
// lock results and descriptor contents are set per test.
struct Script {
    // Atomic because the test thread sets these while answer() reads them on the framework's
    // thread.
    std::atomic<int> lock_result{0};
    std::atomic<int> reply_serial{7};
    std::atomic<int> offset{4096};
    std::atomic<int> length{100};
};

class AvRegion : public BoardTest {
protected:
    void SetUp() override
    {
        BoardTest::SetUp();
        int fd = open(plat_physmem_file().c_str(), O_RDWR | O_CREAT, 0600);
        ASSERT_GE(fd, 0);
        // The file gets its full 1048576 bytes up front, so that the whole region has memory
        // behind it.
        ASSERT_EQ(ftruncate(fd, kRegionSize), 0);
        close(fd);
        ASSERT_EQ(MarloDrvInit(MARLO_DAEMON_ID), 0);
        fw_ = std::make_unique<FakeMcfw>([this](MarloDrvMsg &m) { return answer(m); });
    }
    void TearDown() override
    {
        MarloDrv_UnmapAVRegion();
        // Joins the framework's thread while s_ still exists: s_ is declared after fw_ and would
        // otherwise be destroyed first, under a thread that may still read it.
        fw_.reset();
        BoardTest::TearDown();
    }

    // Runs on the framework's thread. Command 1 describes the region; command 6 reports its
    // outcome in body.result, while 5, 9, 10 and 11 report theirs through the serial in the
    // descriptor. The times 1234 and 99 differ, so a test can tell which of the two groups filled
    // its record.
    bool answer(MarloDrvMsg &m)
    {
        AVFrameDesc &d = m.body.u.av.desc;
        switch (m.body.cmd) {
        case 1:
            m.body.u.word[0] = (int32_t)PLAT_PHYS_BASE;
            m.body.u.word[1] = kRegionSize;
            break;
        case 6:
            m.body.result = s_.lock_result;
            d.word[AVD_OFFSET] = s_.offset;
            d.word[AVD_LENGTH] = s_.length;
            d.word[AVD_TIME] = 1234;
            break;
        case 5: case 9: case 10: case 11:
            d.word[AVD_SERIAL] = s_.reply_serial;
            d.word[AVD_OFFSET] = s_.offset;
            d.word[AVD_LENGTH] = s_.length;
            d.word[AVD_TIME] = 99;
            break;
        }
        return true;
    }

    std::unique_ptr<FakeMcfw> fw_;
    Script s_;
};

// Types 12 and 8 take different ways through the reader, a query and a lock; both must stop before
// anything is sent.
TEST_F(AvRegion, NothingIsReadBeforeTheRegionIsMapped)
{
    AVFrameInfo info{};
    EXPECT_EQ(MarloDrv_GetAVData(12, -1, &info), AV_ERR_NOT_MAPPED);
    EXPECT_EQ(MarloDrv_GetAVData(8, 3, &info), AV_ERR_NOT_MAPPED);
    EXPECT_TRUE(fw_->cmds().empty());
}

TEST_F(AvRegion, ArgumentsOutOfPlaceAreRefusedWithoutARequest)
{
    ASSERT_EQ(MarloDrv_MapAVRegion(), 0);
    // Drops the request that mapping sent, so an empty list at the end proves that none of the
    // rows sent one.
    fw_->clear();
    AVFrameInfo info{};
    struct {
        unsigned type;
        int serial;
        int expect;
    } cases[] = {
        {2, 0, AV_ERR_BAD_TYPE},   {0, 0, AV_ERR_BAD_TYPE},   {25, 0, AV_ERR_BAD_TYPE},
        {12, 0, AV_ERR_BAD_SERIAL}, {21, 5, AV_ERR_BAD_SERIAL}, {8, -1, AV_ERR_BAD_SERIAL},
        {10, -1, AV_ERR_BAD_SERIAL}, {7, 0, 0},                 {17, 0, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(MarloDrv_GetAVData(c.type, c.serial, &info), c.expect) << "type " << c.type;
    EXPECT_TRUE(fw_->cmds().empty());
}

// The same framework result means different things by type: -98 becomes -102 for type 1 but -1 for
// types 4, 8 and 18, and -97 becomes -1 for type 4 alone. A result outside the known ones, here
// -55, ends as -400 for the four types.
TEST_F(AvRegion, LockResultsMapPerType)
{
    ASSERT_EQ(MarloDrv_MapAVRegion(), 0);
    struct {
        int result;
        int t1, t4, t8, t18;
    } rows[] = {
        {-97, -400, -1, -400, -400},   {-98, -102, -1, -1, -1},       {-99, -103, -103, -102, -102},
        {-100, -400, -400, -103, -103}, {-101, -400, -400, -104, -104}, {-55, -400, -400, -400, -400},
    };
    for (const auto &r : rows) {
        s_.lock_result = r.result;
        AVFrameInfo info{};
        EXPECT_EQ(MarloDrv_GetAVData(1, 5, &info), r.t1) << r.result;
        EXPECT_EQ(MarloDrv_GetAVData(4, 5, &info), r.t4) << r.result;
        EXPECT_EQ(MarloDrv_GetAVData(8, 5, &info), r.t8) << r.result;
        EXPECT_EQ(MarloDrv_GetAVData(18, 5, &info), r.t18) << r.result;
    }
}

TEST_F(AvRegion, LockedFrameIsHandedOutInPlace)
{
    ASSERT_EQ(MarloDrv_MapAVRegion(), 0);
    AVFrameInfo info{};
    ASSERT_EQ(MarloDrv_GetAVData(8, 42, &info), 0);
    EXPECT_EQ(info.word[AVF_SERIAL], 42);
    EXPECT_EQ(info.word[AVF_LENGTH], 100);
    EXPECT_EQ(info.word[AVF_TIME], 1234);
    // The address lies in the shared mapping: bytes written through the
    // physical memory show up there.
    uint8_t *phys = static_cast<uint8_t *>(plat_phys_map(PLAT_PHYS_BASE + 4096, 16));
    ASSERT_NE(phys, nullptr);
    phys[0] = 0x5A;
    EXPECT_EQ(info.addr[0], 0x5A);
    plat_phys_unmap(phys, 16);
    // Release is one-way: no process id, no reply, no wait.
    EXPECT_EQ(MarloDrv_GetAVData(10, 42, &info), 0);
    MarloDrv_SetUseCpl(0); // answered in order, so the release was seen first
    auto seen = fw_->seen();
    ASSERT_GE(seen.size(), 2u);
    // The list ends with the release and then the request sent by MarloDrv_SetUseCpl(), which puts
    // the release second from the end.
    const MarloDrvMsg &rel = seen[seen.size() - 2];
    EXPECT_EQ(rel.body.cmd, 7);
    EXPECT_EQ(rel.body.pid, 0);
    EXPECT_EQ(rel.body.u.av.desc.word[AVD_STREAM], 1);
    EXPECT_EQ(rel.body.u.av.desc.word[AVD_SERIAL], 42);
}

TEST_F(AvRegion, DescriptorsOutsideTheRegionAreRefused)
{
    ASSERT_EQ(MarloDrv_MapAVRegion(), 0);
    AVFrameInfo info{};
    // The frame would start at 1048566 and run 100 bytes, 90 of them past the end of the region.
    s_.offset = kRegionSize - 10;
    s_.length = 100;
    EXPECT_EQ(MarloDrv_GetAVData(18, 3, &info), AV_ERR_UNKNOWN);
    EXPECT_EQ(info.addr, nullptr);
    // The refused frame is given back to the framework at once.
    MarloDrv_SetUseCpl(0);
    auto cmds = fw_->cmds();
    EXPECT_EQ(cmds[cmds.size() - 2], 7);
    // -8 + 100 = 92 lies inside the region, so a check of the frame's end alone would let this one
    // through; the start must be checked too.
    s_.offset = -8;
    EXPECT_EQ(MarloDrv_GetAVData(9, 0, &info), AV_ERR_UNKNOWN);
    EXPECT_EQ(info.addr, nullptr);
}

TEST_F(AvRegion, QueriesReportMissingFramesAndLeaveTheRecord)
{
    ASSERT_EQ(MarloDrv_MapAVRegion(), 0);
    AVFrameInfo info{};
    // -1 and 77 are markers: they must survive the failed queries, which shows that the record is
    // written only once a frame is found.
    info.word[AVF_SERIAL] = -1;
    info.word[AVF_TIME] = 77;
    s_.reply_serial = -1;
    EXPECT_EQ(MarloDrv_GetAVData(12, -1, &info), -1);
    EXPECT_EQ(MarloDrv_GetAVData(14, -1, &info), -1);
    EXPECT_EQ(MarloDrv_GetAVData(9, 3, &info), -1);
    // A reply serial of -1 means no such frame and -2 means no memory; 300 further down is a real
    // serial and fills the record.
    s_.reply_serial = -2;
    EXPECT_EQ(MarloDrv_GetAVData(19, 3, &info), AV_ERR_NO_MEM);
    EXPECT_EQ(info.word[AVF_SERIAL], -1);
    EXPECT_EQ(info.word[AVF_TIME], 77);
    s_.reply_serial = 300;
    EXPECT_EQ(MarloDrv_GetAVData(21, -1, &info), 0);
    EXPECT_EQ(info.word[AVF_SERIAL], 300);
    EXPECT_EQ(info.word[AVF_TIME], 99);
}

// Types 6 and 16 copy into separate buffers, so the second call does not overwrite what the first
// one handed out. A length of 0 still yields a buffer address.
TEST_F(AvRegion, HeaderCopiesStayInTheirBuffer)
{
    ASSERT_EQ(MarloDrv_MapAVRegion(), 0);
    AVFrameInfo info{};
    s_.length = 0;
    EXPECT_EQ(MarloDrv_GetAVData(6, 0, &info), 0);
    EXPECT_EQ(info.word[AVF_LENGTH], 0);
    ASSERT_NE(info.addr, nullptr);
    uint8_t *buffer_a = info.addr;
    s_.length = 1000; // longer than the 256-byte buffer
    EXPECT_EQ(MarloDrv_GetAVData(16, 0, &info), 0);
    EXPECT_EQ(info.word[AVF_LENGTH], AV_HEADER_SIZE);
    EXPECT_NE(info.addr, buffer_a);
}

TEST_F(AvRegion, MappingTwiceOnlyWarnsAndUnmapClosesTheChannel)
{
    ASSERT_EQ(MarloDrv_MapAVRegion(), 0);
    EXPECT_EQ(MarloDrv_MapAVRegion(), 0);
    // The second call also sends its request 1, although the region is already mapped.
    EXPECT_EQ(fw_->cmds(), (std::vector<int>{1, 1}));
    EXPECT_EQ(MarloDrv_UnmapAVRegion(), 0);
    EXPECT_FALSE(MarloDrv_IsOpen());
    EXPECT_EQ(MarloDrv_UnmapAVRegion(), 0); // unmapped: logs, still closes
}

TEST_F(AvRegion, AnAddressOfZeroOrAMissingRegionFailsTheMap)
{
    // The framework still answers with a valid address and size, so it is the mapping itself that
    // fails here.
    unlink(plat_physmem_file().c_str());
    EXPECT_EQ(MarloDrv_MapAVRegion(), -1); // the memory is not there
    MarloDrvExit();
    EXPECT_EQ(MarloDrv_MapAVRegion(), -1); // closed channel: address 0
}

} // namespace
