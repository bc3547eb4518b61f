// Calibration files of the zoom-camera models.
#include "board_fixture.h"
#include "../sysdata/fake_mcfw.h"

#include "marlo_drv.h"
#include "zv_camcal.h"

#include <cstring>
#include <unistd.h>

// Checks how camera calibration travels between the driver's channel state, the files on NAND and
// the framework. cal_ refers to that one state, so a test sets fields there, calls a save
// function, overwrites the fields and calls the matching loader to see the values come back.
// Damaged or out-of-range files are written straight to the board paths. Marker files on the card
// drive the test flags, and the last test sends the loaded values on to a fake framework.
class CameraCalibrationTest : public BoardTest {
protected:
    void SetUp() override
    {
        // zoom_cal is not among the fields reset below, so a test that reads it has to fill or
        // clear it first.
        BoardTest::SetUp();
        cal_.v_pos = 316, cal_.h_pos = 30, cal_.ref_pos = 0;
        g_AfTestMode = 0, g_AfCalReq = 0, g_PosTestFlag = 0;
    }
    // The channel state the files load into and save from.
    MarloCalState &cal_ = *MarloDrv_CalState();
    void put_vh(int32_t v, int32_t h)
    {
        int32_t vh[2] = {v, h};
        write_file(bp("/mnt/nand/VHPos.bin"), std::string(reinterpret_cast<char *>(vh), 8));
    }
};

TEST_F(CameraCalibrationTest, GuideLinePosition)
{
    EXPECT_EQ(LoadVHPosFromNand(), 0);
    // The rows put v at 292 and just under it, and h at 20 and 40 and just past both; 300 is a
    // good v, so the last two rows fail on h alone.
    const struct {
        int32_t v, h;
        int ok;
    } cases[] = {{292, 20, 1}, {316, 40, 1}, {291, 30, 0}, {300, 41, 0}, {300, 19, 0}};
    for (const auto &k : cases) {
        put_vh(k.v, k.h);
        // After a rejected file such as 291, 30 the zeros have become 316 and 30, so the loader
        // itself writes the fallback values.
        cal_.v_pos = 0, cal_.h_pos = 0;
        EXPECT_EQ(LoadVHPosFromNand(), k.ok) << k.v << "," << k.h;
        EXPECT_EQ(cal_.v_pos, k.ok ? k.v : 316);
        EXPECT_EQ(cal_.h_pos, k.ok ? k.h : 30);
    }
    cal_.v_pos = 304, cal_.h_pos = 25;
    EXPECT_EQ(SaveVHPosToNand(), 1);
    cal_.v_pos = 0;
    EXPECT_EQ(LoadVHPosFromNand(), 1);
    EXPECT_EQ(cal_.v_pos, 304);
}

TEST_F(CameraCalibrationTest, FocusOffsetTableRoundTripAndDamage)
{
    for (int i = 0; i < AF_OFFSET_SIZE; ++i)
        cal_.zoom_cal[i] = (uint8_t)(i * 3);
    write_file(bp("/mnt/mmc/zvafcal.txt"), "");
    EXPECT_EQ(SaveAfOffsetToNand(), 1);
    EXPECT_NE(access(bp("/mnt/mmc/zvafcal.txt").c_str(), F_OK), 0);
    std::string file = read_file(bp("/mnt/nand/Foffset.bin"));
    ASSERT_EQ(file.size(), (size_t)AF_OFFSET_FILE_SIZE);
    EXPECT_EQ(file[0], '1');
    EXPECT_EQ(file[1], 'l');

    memset(cal_.zoom_cal, 0, AF_OFFSET_SIZE);
    EXPECT_EQ(LoadCamCalFiles(), 1);
    EXPECT_EQ(cal_.zoom_cal[10], 30);
    EXPECT_EQ(g_AfCalReq, 0);

    const size_t damage[] = {0, 1, 50, 110, 111};
    for (size_t at : damage) {
        std::string bad = file;
        bad[at] ^= 0x01;
        write_file(bp("/mnt/nand/Foffset.bin"), bad);
        g_AfCalReq = 0;
        EXPECT_EQ(LoadCamCalFiles(), 0) << at;
        EXPECT_EQ(g_AfCalReq, 1);
        // On the first pass index 10 still held 30 from the good load, so the 0 shows that a
        // failed load clears the table.
        EXPECT_EQ(cal_.zoom_cal[10], 0);
    }
}

TEST_F(CameraCalibrationTest, ReferencePositionAndMarkers)
{
    cal_.ref_pos = 4;
    EXPECT_EQ(SaveMRefPosToNand(), 1);
    cal_.ref_pos = 0;
    LoadCamCalFiles();
    EXPECT_EQ(cal_.ref_pos, 4);
    write_file(bp("/mnt/nand/MRefPos.bin"), std::string(1, '\x07'));
    LoadCamCalFiles();
    EXPECT_EQ(cal_.ref_pos, 4);

    write_file(bp("/mnt/mmc/zvaftest3.txt"), "");
    write_file(bp("/mnt/mmc/zvaftest1.txt"), "");
    LoadCamCalFiles();
    EXPECT_EQ(g_AfTestMode, 1);

    write_file(bp("/mnt/mmc/zvpos1.txt"), "");
    LoadPosTestFlag();
    EXPECT_EQ(g_PosTestFlag, 1);
    EXPECT_TRUE(access(bp("/mnt/mmc/zvpos1.txt").c_str(), F_OK) == 0);
    g_PosTestFlag = 0;
    write_file(bp("/mnt/mmc/zvpos.txt"), "");
    LoadPosTestFlag();
    EXPECT_EQ(g_PosTestFlag, 1);
    // Unlike zvpos1.txt, this marker is removed once it has been read.
    EXPECT_FALSE(access(bp("/mnt/mmc/zvpos.txt").c_str(), F_OK) == 0);
}

// What the framework measured is stored, and what is loaded is what the
// channel sends back to it (one state, not a copy per module).
TEST_F(CameraCalibrationTest, StoredValuesAreWhatTheFrameworkChannelSends)
{
    ASSERT_EQ(MarloDrvInit(MARLO_DAEMON_ID), 0);
    {
        FakeMcfw fw([](MarloDrvMsg &m) {
            if (m.body.cmd == 86)
                for (int i = 0; i < MARLO_ZOOMCAL_SIZE; ++i)
                    m.body.u.data[i] = (uint8_t)(i * 5);
            return true;
        });
        MarloDrv_GetZoomCalResult();
        EXPECT_EQ(SaveAfOffsetToNand(), 1);
        cal_.ref_pos = 4;
        EXPECT_EQ(SaveMRefPosToNand(), 1);

        memset(cal_.zoom_cal, 0, AF_OFFSET_SIZE);
        cal_.ref_pos = 0;
        ASSERT_EQ(LoadCamCalFiles(), 1);
        // Drops the messages recorded so far, so the two checked below can only be the sends that
        // follow the reload.
        fw.clear();
        MarloDrv_SetZoomCal();
        MarloDrv_Cmd79(1);
        auto seen = fw.seen();
        ASSERT_EQ(seen.size(), 2u);
        EXPECT_EQ(seen[0].body.cmd, 85);
        EXPECT_EQ(seen[0].body.u.data[10], 50);
        EXPECT_EQ(seen[1].body.cmd, 79);
        EXPECT_EQ(seen[1].body.u.word[0], 5);
    }
    MarloDrvExit();
}
