// Driving-information files: the record and header as stored, buffering by
// the sampling setting, full files archived by date and time, the archive
// limit, recycling in format-free mode, and the flush before a reboot.
#include "storage_fixture.h"

#include "zv_drv_info.h"

#include "platform/wallclock.h"

#include <cstring>
#include <ctime>

namespace {

// The file being written keeps this one fixed name; archiving takes it away and leaves a file
// named by date and time beside it.
const char kCurrent[] = "/mnt/mmc2/obd/zantu_000.obd";

// Copies the bytes out with memcpy because a field at an arbitrary string offset need not be
// aligned for T. There is no bounds check, so offset + sizeof(T) must lie within data, and T must
// be trivially copyable.
template <class T> T read_at(const std::string &data, size_t offset)
{
    T v;
    memcpy(&v, data.data() + offset, sizeof(v));
    return v;
}

} // namespace

// Tests call the module's steps directly: prepare loads the state, samples() fills the buffer, and
// the append happens inside the sample call that fills it. Settings and any files already on the
// card must be in place before prepare.
class DrvInfoTest : public StorageTest {
protected:
    void SetUp() override
    {
        StorageTest::SetUp();
        cfg()->SaveDuration = 0x02;
        // Tuesday 5 March 2024, 06:07:08 (the board tree keeps UTC).
        struct tm tm = {};
        // Years count from 1900 and months from 0, so 124 and 2 give March 2024. The stored record
        // keeps the year as 124 but counts months from 1, and archive names come out as
        // 20240305_060708.
        tm.tm_year = 124;
        tm.tm_mon = 2;
        tm.tm_mday = 5;
        tm.tm_hour = 6;
        tm.tm_min = 7;
        tm.tm_sec = 8;
        struct timeval tv = {timegm(&tm), 0};
        plat_settimeofday(&tv);
    }
    void TearDown() override
    {
        // Stops the module while dev_ is still there. It also runs after tests that never prepared
        // the module or have already stopped it, so a repeated call has to be harmless.
        manage_drv_info_deinit(dev_);
        StorageTest::TearDown();
    }
    // Takes samples back to back without waiting for the period, so a minute's worth at setting
    // 0x02 (120 samples) is done at once.
    void samples(int n)
    {
        for (int i = 0; i < n; ++i)
            zv_drv_info_sample();
    }
    long file_size(const std::string &board_file) { return (long)read_file(bp(board_file)).size(); }
};

// Each buffer holds about a minute: 120 records at 500000 us are 60 s, and 180 at 330000 us are
// 59.4 s. Setting 0x12 gives the same result as 0x02, so the higher digit must not affect either
// value.
TEST(DrvInfoSampling, PeriodAndBufferBySetting)
{
    const struct {
        uint32_t setting;
        unsigned period_us;
        int records;
    } cases[] = {{0x01, 1000000, 60}, {0x02, 500000, 120}, {0x03, 330000, 180}, {0x04, 250000, 240}, {0x12, 500000, 120}};
    for (const auto &c : cases) {
        EXPECT_EQ(zv_drv_info_period_us(c.setting), c.period_us) << c.setting;
        EXPECT_EQ(zv_drv_info_buffer_records(c.setting), c.records) << c.setting;
    }
}

TEST_F(DrvInfoTest, OffWhenTheSettingIsZero)
{
    cfg()->SaveDuration = 0;
    EXPECT_EQ(manage_drv_info_prepare(dev_), 0);
    // 200 samples would overflow the 120-record buffer of setting 0x02, so a missing file shows
    // that nothing was collected. The flush then returns 1, unlike the 0 it gives when sampling is
    // on.
    samples(200);
    EXPECT_FALSE(exists(kCurrent));
    EXPECT_EQ(ZV_Flash_FlushMemdata(), 1);
}

TEST_F(DrvInfoTest, OneAppendPerFullBufferWithTheRecordAsStored)
{
    gps_obd_record *g = dev_->p_gps_data;
    g->latitude = -3733.25; // southern: stored as its absolute value and 'S'
    g->lat_hemi = 'S';
    g->longitude = 12658.5;
    g->lon_hemi = 0; // the receiver sent none
    g->obd[OBD_SPD] = 55;
    g->obd[OBD_RPM] = 2100;
    g->obd[OBD_TDD] = 123456;
    g->obd[OBD_GEP] = 7;
    // GEP has a field of its own and the slots after it go to obd_more, so slot GEP + 4 is read
    // back as obd_more[3].
    g->obd[OBD_GEP + 4] = 9;
    dev_->gps_signal_valid = 1;
    dev_->gps_speed = 300;
    dev_->adc_value = 124;
    dev_->p_gsensor_data->x = -5;
    dev_->p_gsensor_data->temp = 31;
    ASSERT_EQ(manage_drv_info_prepare(dev_), 0);
    samples(119);
    EXPECT_FALSE(exists(kCurrent));
    samples(1);
    std::string f = read_file(bp(kCurrent));
    // A 12-byte header is followed by 68-byte records: 12 + 120 * 68 = 8172 bytes. The size is
    // asserted first because read_at relies on it.
    ASSERT_EQ(f.size(), 12u + 120 * 68);
    EXPECT_EQ(read_at<uint32_t>(f, 0), 120u); // records written
    EXPECT_EQ(read_at<uint32_t>(f, 4), 120u); // write index
    EXPECT_EQ(read_at<uint32_t>(f, 8), 50400u);
    FLASH_SAVE_VALUE_STRUCT r = read_at<FLASH_SAVE_VALUE_STRUCT>(f, 12);
    EXPECT_EQ(r.sample_no, 1u);
    EXPECT_EQ(read_at<FLASH_SAVE_VALUE_STRUCT>(f, 12 + 119 * 68).sample_no, 120u);
    EXPECT_EQ(r.year, 124);
    EXPECT_EQ(r.month, 3);
    EXPECT_EQ(r.day, 5);
    EXPECT_EQ(r.hour, 6);
    EXPECT_EQ(r.minute, 7);
    EXPECT_EQ(r.second, 8);
    EXPECT_EQ(r.weekday, 2);
    EXPECT_EQ(r.gps_state, 1);
    EXPECT_EQ(r.lat_int, 3733);
    // The fraction is kept in ten-thousandths: 0.25 becomes 2500, and the longitude's 0.5 becomes
    // 5000.
    EXPECT_EQ(r.lat_frac, 2500);
    EXPECT_EQ(r.lat_hemi, 'S');
    EXPECT_EQ(r.lon_int, 12658);
    EXPECT_EQ(r.lon_frac, 5000);
    EXPECT_EQ(r.lon_hemi, ' ');
    EXPECT_EQ(r.gps_speed, 270);
    EXPECT_EQ(r.SPD, 55);
    EXPECT_EQ(r.RPM, 2100);
    EXPECT_EQ(r.TDD, 123456u);
    EXPECT_EQ(r.GEP, 7);
    EXPECT_EQ(r.obd_more[3], 9);
    EXPECT_EQ(r.volt, 124);
    // The field is an unsigned 16-bit value, so -5 is stored as 65536 - 5 = 65531.
    EXPECT_EQ(r.gx, 65531);
    EXPECT_EQ(r.gtemp, 31);

    // The fix is lost: the speed last reported is stale and recorded as 0.
    dev_->gps_signal_valid = 0;
    dev_->gps_speed = 80;
    samples(120);
    f = read_file(bp(kCurrent));
    // The second buffer is appended behind the first without another header, so its first record
    // starts at 12 + 120 * 68 = 8172.
    ASSERT_EQ(f.size(), 12u + 240 * 68);
    r = read_at<FLASH_SAVE_VALUE_STRUCT>(f, 12 + 120 * 68);
    EXPECT_EQ(r.gps_state, 0);
    EXPECT_EQ(r.gps_speed, 0);
}

TEST_F(DrvInfoTest, FullFileFoundAtStartIsArchivedAfterTheFirstAppend)
{
    make_file(kCurrent, FLASH_FILE_SIZE); // its header says 0 records
    ASSERT_EQ(manage_drv_info_prepare(dev_), 0);
    // The count follows from the file's length, not from its zeroed header; trusting the header
    // would make a full file look empty.
    EXPECT_EQ(zv_drv_header().total_data_num, 50400u);
    samples(120);
    zv_drv_info_rename_step();
    EXPECT_FALSE(exists(kCurrent));
    EXPECT_TRUE(exists("/mnt/mmc2/obd/20240305_060708.obd"));
    EXPECT_EQ(zv_drv_archive_list()->count, 1);
    // A fresh file starts with the next full buffer.
    EXPECT_EQ(zv_drv_header().total_data_num, 0u);
    samples(120);
    std::string f = read_file(bp(kCurrent));
    ASSERT_EQ(f.size(), 12u + 120 * 68);
    EXPECT_EQ(read_at<uint32_t>(f, 0), 120u);
    EXPECT_EQ(read_at<uint32_t>(f, 8), 0u); // later files carry 0
    EXPECT_EQ(read_at<FLASH_SAVE_VALUE_STRUCT>(f, 12).sample_no, 1u);
}

TEST_F(DrvInfoTest, TwentyFirstArchiveRemovesTheOldest)
{
    for (int i = 0; i < 20; ++i) {
        char name[64];
        snprintf(name, sizeof(name), "/mnt/mmc2/obd/20230101_0000%02d.obd", i);
        make_file(name, 100);
    }
    // One record is enough here, since ZV_Flash_Rename archives the current file without requiring
    // it to be full.
    make_file(kCurrent, 12 + 68);
    ASSERT_EQ(manage_drv_info_prepare(dev_), 0);
    EXPECT_EQ(zv_drv_archive_list()->count, 20);
    EXPECT_EQ(ZV_Flash_Rename(), 1);
    EXPECT_FALSE(exists("/mnt/mmc2/obd/20230101_000000.obd"));
    EXPECT_TRUE(exists("/mnt/mmc2/obd/20230101_000001.obd"));
    EXPECT_TRUE(exists("/mnt/mmc2/obd/20240305_060708.obd"));
    // Twenty archives plus the new one make 21; the lowest name, ending in 000000, goes and the
    // count is back at 20.
    EXPECT_EQ(zv_drv_archive_list()->count, 20);
}

TEST_F(DrvInfoTest, FormatFreeCopiesIntoTheOldestPoolFileWhichBecomesVisible)
{
    g_forfree = 3;
    mount_card(1);
    for (const char *d : {"/mnt/mmc2/system", "/mnt/mmc2/system/drv"}) {
        mkdir_all(bp(d));
        sim_card_set_attributes(bp(d), FAT_ATTR_HIDDEN);
    }
    make_file("/mnt/mmc2/system/drv/DUMMY00000.OBD", FLASH_FILE_SIZE);
    make_file("/mnt/mmc2/system/drv/DUMMY00001.OBD", FLASH_FILE_SIZE);
    sim_card_set_attributes(bp("/mnt/mmc2/system/drv/DUMMY00000.OBD"), FAT_ATTR_HIDDEN);
    mkdir_all(bp("/mnt/mmc2/obd"));
    // The header says 0 records, yet the 68 bytes after it must arrive in the archive, so the copy
    // cannot depend on that count.
    write_file(bp(kCurrent), std::string(12, '\0') + std::string(68, 'x'));
    ASSERT_EQ(manage_drv_info_prepare(dev_), 0);
    EXPECT_EQ(zv_drv_pool_list()->count, 2);
    EXPECT_EQ(ZV_Flash_Rename(), 1);
    const std::string target = "/mnt/mmc2/obd/20240305_060708.obd";
    std::string f = read_file(bp(target));
    EXPECT_EQ(f.size(), (size_t)FLASH_FILE_SIZE); // keeps its pre-allocated length
    EXPECT_EQ(f.substr(12, 68), std::string(68, 'x'));
    EXPECT_EQ(sim_card_attributes(bp(target)), 0);
    EXPECT_FALSE(exists("/mnt/mmc2/system/drv/DUMMY00000.OBD"));
    EXPECT_FALSE(exists(kCurrent));
    // The pool file itself becomes the archive, so the pool drops from 2 to 1 as the archive list
    // grows from 0 to 1.
    EXPECT_EQ(zv_drv_pool_list()->count, 1);
    EXPECT_EQ(zv_drv_archive_list()->count, 1);
}

TEST_F(DrvInfoTest, FlushBeforeARebootWritesTheBufferOnce)
{
    ASSERT_EQ(manage_drv_info_prepare(dev_), 0);
    samples(10);
    EXPECT_EQ(ZV_Flash_FlushMemdata(), 0);
    EXPECT_EQ(file_size(kCurrent), 12 + 10 * 68);
    // The first flush empties the buffer, so the second still succeeds but leaves the file at 12 +
    // 10 * 68 = 692 bytes instead of storing the ten records twice.
    EXPECT_EQ(ZV_Flash_FlushMemdata(), 0);
    EXPECT_EQ(file_size(kCurrent), 12 + 10 * 68);
    EXPECT_EQ(read_at<uint32_t>(read_file(bp(kCurrent)), 0), 10u);
}

TEST_F(DrvInfoTest, ThreadsStartAndStopWithTheModule)
{
    // Set before the threads start so that the writer sees parking from its first pass; it is put
    // back only after they have stopped, because the global outlives this test.
    rec_mode = 1; // parking: the writer takes no samples
    ASSERT_EQ(manage_drv_info_init(dev_), 0);
    EXPECT_EQ(manage_drv_info_deinit(dev_), 0); // returns without the 50 s shutdown wait
    EXPECT_FALSE(exists(kCurrent));
    rec_mode = 0;
}

TEST(DrvFileListModule, InsertRemoveAndSortByName)
{
    ZvList<DrvFile> *list = initList<DrvFile>();
    pthread_mutex_t m = PTHREAD_MUTEX_INITIALIZER;
    auto file = [](const char *name) {
        DrvFile f = {};
        snprintf(f.name, sizeof(f.name), "%s", name);
        return f;
    };
    EXPECT_EQ(insert(list, 0, file("c"), &m), 1);
    EXPECT_EQ(insert(list, 1, file("a"), &m), 1); // at the end
    EXPECT_EQ(insert(list, 1, file("b"), &m), 1); // in the middle
    // The list holds three items, so position 3 would still append, but 5 is past the end and is
    // refused with 0.
    EXPECT_EQ(insert(list, 5, file("x"), &m), 0);
    EXPECT_EQ(push_front(list, file("d"), &m), 1);
    listSorting(list, &m);
    std::string order;
    for (int i = 0; i < list->count; ++i) {
        DrvFile f;
        ASSERT_EQ(get_item(list, i, &f, &m), 1);
        order += f.name;
    }
    // The list was d, c, b, a before sorting. Removing index 1 then takes b, and pop_back takes d,
    // leaving a and c.
    EXPECT_EQ(order, "abcd");
    DrvFile out;
    EXPECT_EQ(remove_item(list, 1, &out, &m), 1);
    EXPECT_STREQ(out.name, "b");
    EXPECT_EQ(pop_back(list, &out, &m), 1);
    EXPECT_STREQ(out.name, "d");
    // get_back only copies the last item, so the count stays at 2 afterwards.
    EXPECT_EQ(get_back(list, &out, &m), 1);
    EXPECT_STREQ(out.name, "c");
    EXPECT_EQ(list->count, 2);
    EXPECT_EQ(pop_front(list, &out, &m), 1);
    EXPECT_EQ(pop_front(list, &out, &m), 1);
    EXPECT_EQ(pop_front(list, &out, &m), 0);
    // Emptying the list must clear both ends; a stale tail would make a later append link to a
    // removed node.
    EXPECT_EQ(list->head, nullptr);
    EXPECT_EQ(list->tail, nullptr);
    freeList(list);
}
