// The speed-camera engine on generated databases: window, slots, release
// and the display decisions, and the RMC parser that feeds it.
#include "board_fixture.h"
#include "ongps_fixture.h"

#include <algorithm>

namespace {

// Drives the speed-camera engine through generated databases and checks what it reports fix by
// fix. A typical test calls load, which sorts and writes the records and initialises the engine,
// then drive_north, whose list of results is searched with first_hit and count_released. The
// engine keeps its state between calls, so the database has to be initialised before the drive,
// and slot queries describe the moment after the last fix. The parser tests hand RMC sentences
// straight to ParseRMC and need no database file.
class Engine : public BoardTest {
protected:
    std::string db_ = "";
    void SetUp() override
    {
        // The base set-up has to run first, because the database path below is built from root_.
        BoardTest::SetUp();
        setenv("TZ", "UTC", 1);
        // Makes the C library pick up the TZ value just set.
        tzset();
        db_ = root_ + "/rp_cam.idb";
    }
    void load(std::vector<TestCamera> cams, long count = -1)
    {
        // Records go into the file in order of unmasked alert latitude. The stored value carries a
        // mask that is computed from the record itself, so it is subtracted before comparing. The
        // stable sort keeps cameras of equal latitude in the order the test listed them.
        std::stable_sort(cams.begin(), cams.end(), [](const TestCamera &a, const TestCamera &b) {
            return test_record(a).alert_lat - camdb_mask(test_record(a), CAMDB_ALERT_LAT) <
                   test_record(b).alert_lat - camdb_mask(test_record(b), CAMDB_ALERT_LAT);
        });
        write_camdb(db_, cams, count);
        ASSERT_EQ(InitializeLib(db_.c_str()), 1);
    }
};

int count_released(const std::vector<FixResult> &fixes)
{
    // Sums the flags, so the total is a number of fixes only while released is 0 or 1.
    int n = 0;
    for (const FixResult &f : fixes)
        n += f.released;
    return n;
}

// The first fix with a non-zero result, or -1.
int first_hit(const std::vector<FixResult> &fixes)
{
    for (size_t i = 0; i < fixes.size(); i++)
        if (fixes[i].result > 0)
            return (int)i;
    return -1;
}

TEST_F(Engine, OverTheLimitAlarmsEveryOtherFixAndReleasesAtTheCamera)
{
    std::vector<TestCamera> cams = filler(50, 36.0, 38.0);
    cams.push_back(camera_at(1, 0, 60, 37.4, 127.1, 500));
    load(cams);
    // The drive starts 0.005 degrees, about 556 m, south of the alert point, and the camera lies
    // 500 m beyond that. The last of 60 fixes at 20 m steps is 1180 m from the start, so the
    // camera is passed.
    auto fixes = drive_north(37.395, 127.1, 60, 20, 80);
    int hit = first_hit(fixes);
    ASSERT_GE(hit, 0);
    EXPECT_EQ(fixes[hit].result, RESULT_CAMERA_SEARCH_ALRAM);
    EXPECT_EQ(fixes[hit].kind, 1);
    EXPECT_EQ(fixes[hit].limit, 60);
    EXPECT_NEAR(fixes[hit].distance, 525, 25); // entered within 50 m of the alert point
    // A zero result here does not mean the camera was dropped: the alarm is given on every other
    // fix, and the slot stays in use.
    EXPECT_EQ(fixes[hit + 1].result, 0);
    EXPECT_EQ(fixes[hit + 2].result, RESULT_CAMERA_ALRAM);
    EXPECT_EQ(fixes[hit + 3].result, 0);
    EXPECT_EQ(count_released(fixes), 1);
    auto rel = std::find_if(fixes.begin(), fixes.end(), [](const FixResult &f) { return f.released; });
    EXPECT_EQ(rel->rel_kind, 1);
    EXPECT_EQ(GetActiveCount(), 0);
    EXPECT_STREQ(GetDBVersion(), "T1");
}

TEST_F(Engine, UnderTheLimitGivesDistances)
{
    load({camera_at(1, 0, 60, 37.4, 127.1, 500)});
    // Starts about 56 m short of the alert point, just outside the 50 m entry radius, so the
    // second fix, 20 m on, is the first that can enter.
    auto fixes = drive_north(37.3995, 127.1, 5, 20, 50);
    int hit = first_hit(fixes);
    ASSERT_GE(hit, 0);
    EXPECT_EQ(fixes[hit].result, RESULT_CAMERA_SEARCH_DIST);
    EXPECT_EQ(fixes[hit + 1].result, RESULT_CAMERA_DIST);
    EXPECT_LT(fixes[hit + 1].distance, fixes[hit].distance);
}

TEST_F(Engine, EntryHeadingToleranceIs39Degrees)
{
    // 321 is 39 degrees west of north and 320 is 40, so the limit is tried on both sides. Loading
    // again for each course keeps a camera entered earlier from counting.
    for (int course : {39, 40, 321, 320}) {
        load({camera_at(1, 0, 60, 37.4, 127.1, 500)});
        auto fixes = drive_north(37.3995, 127.1, 5, 20, 50, course);
        bool entered = first_hit(fixes) >= 0;
        EXPECT_EQ(entered, course == 39 || course == 321) << course;
    }
}

TEST_F(Engine, SameCameraPointTakesOneSlot)
{
    // The first two records are identical and must share a slot. The third has its own alert point
    // about 11 m north and its camera 800 m on, so two slots are in use, with kind 1 nearer.
    load({camera_at(1, 0, 60, 37.4, 127.1, 500), camera_at(1, 0, 60, 37.4, 127.1, 500),
          camera_at(7, 0, 80, 37.4001, 127.1, 800)});
    drive_north(37.3995, 127.1, 4, 20, 50);
    EXPECT_EQ(GetActiveCount(), 2);
    // GetSlots is given no length, so the array is sized for the full slot table.
    OnGpsSlot slots[ONGPS_SLOTS];
    GetSlots(slots);
    EXPECT_EQ(slots[0].cam.nKindCode, 1); // nearest first
    EXPECT_EQ(slots[1].cam.nKindCode, 7);
    EXPECT_LT(slots[0].distance, slots[1].distance);
}

TEST_F(Engine, ReleaseBesideTheRoad)
{
    // Camera 100 m east of the road: passed once it lies more than 80
    // degrees off the course, not at 30 m.
    TestCamera c = camera_at(1, 0, 60, 37.4, 127.1, 0);
    c.cam_lat = 37.4 + 300 / kTestMetresPerDegree;
    // Longitude is scaled like latitude, without a cosine factor, which matches the flat scale
    // GetLocalDistance uses.
    c.cam_lon = 127.1 + 100 / kTestMetresPerDegree;
    load({c});
    auto fixes = drive_north(37.3995, 127.1, 30, 20, 50);
    ASSERT_GE(first_hit(fixes), 0);
    EXPECT_EQ(count_released(fixes), 1);
    auto rel = std::find_if(fixes.begin(), fixes.end(), [](const FixResult &f) { return f.released; });
    double lat_at_release = 37.3995 + (rel - fixes.begin()) * 20 / kTestMetresPerDegree;
    // At 100 m to the side, 80 degrees off the course is reached 100 / tan(80), about 18 m, before
    // drawing level. One 20 m step of margin covers that.
    EXPECT_GT(lat_at_release, c.cam_lat - 20 / kTestMetresPerDegree);
}

TEST_F(Engine, NonDirectionalCamerasFreeSilentlyBeyond300m)
{
    load({camera_at(99, 0, 0, 37.4, 127.1, 100)});
    // The camera is about 156 m from the start and the last fix 780 m, so the drive ends over 600
    // m past it, well beyond the 300 m at which the slot is freed.
    auto fixes = drive_north(37.3995, 127.1, 40, 20, 50);
    int hit = first_hit(fixes);
    ASSERT_GE(hit, 0);
    EXPECT_EQ(fixes[hit].result, RESULT_CAMERA_SEARCH_DIST); // kind 99 shows a distance
    EXPECT_EQ(count_released(fixes), 0);
    EXPECT_EQ(GetActiveCount(), 0);
}

TEST_F(Engine, KindsWithoutDistanceAreShown)
{
    load({camera_at(3, 0, 60, 37.4, 127.1, 100)});
    // 80 is over the limit of 60, yet this kind gives the show results and no alarm.
    auto fixes = drive_north(37.3995, 127.1, 4, 20, 80);
    int hit = first_hit(fixes);
    ASSERT_GE(hit, 0);
    EXPECT_EQ(fixes[hit].result, RESULT_CAMERA_SEARCH_SHOW);
    EXPECT_EQ(fixes[hit + 1].result, RESULT_CAMERA_SHOW);
    SetQuiet(1);
    // This fix is still about 56 m short of the camera, so the zero comes from the quiet setting
    // and not from the camera having been passed.
    EXPECT_EQ(fix_at(37.3995 + 100 / kTestMetresPerDegree, 127.1, 80, 0).result, 0);
    // Switches quiet off again so that it does not carry over to later fixes.
    SetQuiet(0);
}

TEST_F(Engine, SpeedSectionAlarmsAfterItsStartIsPassed)
{
    load({camera_at(1, 12, 60, 37.4, 127.1, 300)});
    // The section start is about 356 m along and the drive covers 580 m, which leaves enough fixes
    // after the release to see the alternation.
    auto fixes = drive_north(37.3995, 127.1, 30, 20, 80);
    ASSERT_EQ(count_released(fixes), 1);
    auto rel = std::find_if(fixes.begin(), fixes.end(), [](const FixResult &f) { return f.released; });
    EXPECT_EQ(rel->rel_sub, 12);
    std::vector<int> after;
    for (auto it = rel + 1; it != fixes.end(); ++it)
        after.push_back(it->result);
    ASSERT_GE(after.size(), 4u);
    // Either phase is accepted: what matters is that 40 and 0 take turns, not which comes first
    // after the release.
    EXPECT_TRUE((after[0] == 40 && after[1] == 0) || (after[0] == 0 && after[1] == 40));
    EXPECT_NE(after[2], after[3]);
    // Slower than the section limit: quiet.
    EXPECT_EQ(fix_at(37.5, 127.1, 50, 0).result, 0);
}

TEST_F(Engine, FiftyThousandRecordsFollowTheVehicle)
{
    std::vector<TestCamera> cams = filler(50000, 33.0, 38.5);
    cams.push_back(camera_at(1, 0, 60, 37.4, 127.1, 500));
    load(cams);
    // 2.2 km south: the first window holds no camera this far north; the
    // window must follow the drive.
    auto fixes = drive_north(37.38, 127.1, 120, 40, 50);
    int hit = first_hit(fixes);
    ASSERT_GE(hit, 0);
    EXPECT_EQ(fixes[hit].result, RESULT_CAMERA_SEARCH_DIST);
    EXPECT_EQ(fixes[hit].limit, 60);
}

TEST_F(Engine, LastRecordOfALargeDatabaseIsReachable)
{
    // The filler ends at 36.0, south of the camera at 37.4, so sorting makes the camera the last
    // of 301 records.
    std::vector<TestCamera> cams = filler(300, 30.0, 36.0);
    cams.push_back(camera_at(1, 0, 60, 37.4, 127.1, 500));
    load(cams);
    EXPECT_GE(first_hit(drive_north(37.3995, 127.1, 4, 20, 50)), 0);
}

TEST_F(Engine, CountLargerThanTheFileIsCut)
{
    // The header claims 1000 records but the file holds one; the engine must go by what is there.
    load({camera_at(1, 0, 60, 37.4, 127.1, 500)}, 1000);
    EXPECT_EQ(ongps_record_count(), 1);
    EXPECT_GE(first_hit(drive_north(37.3995, 127.1, 4, 20, 50)), 0);
}

TEST_F(Engine, EmptyOrMissingDatabaseIsInert)
{
    write_file(db_, "");
    // An empty file still initialises with 1, while a missing one below gives 0. Neither may
    // produce a hit.
    ASSERT_EQ(InitializeLib(db_.c_str()), 1);
    EXPECT_STREQ(GetDBVersion(), "");
    EXPECT_EQ(first_hit(drive_north(37.3995, 127.1, 4, 20, 80)), -1);
    // The explicit length keeps the zero byte, which would otherwise end the string after one
    // byte.
    write_file(db_, std::string("\x05\x00", 2));
    ASSERT_EQ(InitializeLib(db_.c_str()), 1);
    EXPECT_EQ(ongps_record_count(), 0);
    EXPECT_EQ(InitializeLib((root_ + "/none.idb").c_str()), 0);
    EXPECT_EQ(first_hit(drive_north(37.3995, 127.1, 4, 20, 80)), -1);
}

TEST_F(Engine, VersionTextIsTerminated)
{
    // Sixteen characters are written and twelve come back, so the version field ends without
    // relying on a terminator in the file.
    write_camdb(db_, {}, 0, "ABCDEFGHIJKLMNOP");
    ASSERT_EQ(InitializeLib(db_.c_str()), 1);
    EXPECT_STREQ(GetDBVersion(), "ABCDEFGHIJKL");
}

struct RmcCase {
    const char *sentence;
    int accepted;
};

TEST_F(Engine, ParseRmcAcceptsAndRefuses)
{
    ASSERT_EQ(InitializeLib(db_.c_str()), 0);
    // Most rows change one field of an accepted sentence. Status V is accepted if the coordinates
    // are present and refused if they are empty. The GP and GN rows both pass with *00, so the
    // checksum does not decide acceptance. Speeds are in knots: 4.0 is about 7 km/h and refused,
    // 43.2 is about 80.
    const RmcCase cases[] = {
        {"$GPRMC,080000.00,A,3724.0000,N,12706.0000,E,43.2,10.0,151225,,,A*00", 1},
        {"$GNRMC,080000.00,A,3724.0000,N,12706.0000,E,43.2,10.0,151225,,,A*00", 1},
        {"$GPGGA,080000.00,A,3724.0000,N,12706.0000,E,43.2,10.0,151225,,,A*00", 0},
        {"$GPRMC,0800,A,3724.0000,N,12706.0000,E,43.2,10.0,151225,,,A*00", 0},
        {"$GPRMC,080000.00,AV,3724.0000,N,12706.0000,E,43.2,10.0,151225,,,A*00", 0},
        {"$GPRMC,080000.00,V,,,,,43.2,10.0,151225,,,A*00", 0},
        {"$GPRMC,080000.00,A,37,N,12706.0000,E,43.2,10.0,151225,,,A*00", 0},
        {"$GPRMC,080000.00,A,37x4.0000,N,12706.0000,E,43.2,10.0,151225,,,A*00", 0},
        {"$GPRMC,080000.00,A,3724.0000,NN,12706.0000,E,43.2,10.0,151225,,,A*00", 0},
        {"$GPRMC,080000.00,A,3724.0000,N,12706.0000,E,43.2,400.0,151225,,,A*00", 0},
        {"$GPRMC,080000.00,A,3724.0000,N,12706.0000,E,43.2,359.9,151225,,,A*00", 1},
        {"$GPRMC,080000.00,A,3724.0000,N,12706.0000,E,43.2,10.0,1512,,,A*00", 0},
        {"$GPRMC,080000.00,A,3724.0000,N,12706.0000,E,4.0,10.0,151225,,,A*00", 0}, // 7 km/h
        {"$GPRMC,080000.00,A,3724.0000,N,12706.0000,E,0.3,10.0,151225,,,A*00", 1}, // reported as 30
        {"$GPRMC,080000.00,V,3724.0000,N,12706.0000,E,43.2,10.0,151225,,,A*00", 1},
    };
    for (const RmcCase &c : cases) {
        // ParseRMC gets a writable copy because it changes the sentence: a GNRMC header is
        // rewritten to GPRMC, as checked below.
        std::string s = c.sentence;
        double lon = 0, lat = 0;
        int course = 0, speed = 0, status = 0;
        EXPECT_EQ(ParseRMC(&s[0], &lon, &lat, &course, &speed, &status), c.accepted) << c.sentence;
    }
    std::string s = "$GNRMC,080000.00,A,3724.0000,S,12706.0000,W,0.3,10.0,151225,,,A*00";
    double lon = 0, lat = 0;
    int course = 0, speed = 0, status = 0;
    ASSERT_EQ(ParseRMC(&s[0], &lon, &lat, &course, &speed, &status), 1);
    EXPECT_EQ(s.substr(0, 6), "$GPRMC");
    EXPECT_EQ(speed, 30);
    EXPECT_EQ(status, 1);
    // 3724.0000 is 37 degrees and 24 minutes, 37 + 24/60 = 37.4; S makes it negative, as W does
    // for the longitude.
    EXPECT_NEAR(lat, -37.4, 1e-9);
    EXPECT_NEAR(lon, -127.1, 1e-9);
    EXPECT_EQ(course, 10);
}

TEST_F(Engine, InvalidFixRepositionsByBisection)
{
    std::vector<TestCamera> cams = filler(5000, 33.0, 38.5);
    cams.push_back(camera_at(1, 0, 60, 37.4, 127.1, 500));
    load(cams);
    // Settles the window near 34.0, some 370 km south of the camera, so following it in small
    // steps would not be enough.
    drive_north(34.0, 127.1, 3, 20, 50);
    // The receiver loses its fix and finds it again far away.
    std::string v = rmc(37.0, 127.1, 50, 0, 'V');
    double lon, lat;
    int course, speed, status;
    EXPECT_EQ(ParseRMC(&v[0], &lon, &lat, &course, &speed, &status), 1);
    EXPECT_GE(first_hit(drive_north(37.3995, 127.1, 4, 20, 50)), 0);
}

TEST_F(Engine, DistanceDrivenAddsLongSteps)
{
    ASSERT_EQ(InitializeLib(db_.c_str()), 0);
    // Without an earlier position the first sentence adds nothing, and the total is the single
    // step from a to b.
    ongps_clear_position();
    const char *a = "$GPRMC,080000.00,A,3724.0000,N,12706.0000,E,43.2,0.0,151225,,,A*00";
    const char *b = "$GPRMC,080030.00,A,3725.0000,N,12706.0000,E,43.2,0.0,151225,,,A*00";
    for (const char *t : {a, b}) {
        std::string s = t;
        double lon, lat;
        int course, speed, status;
        ParseRMC(&s[0], &lon, &lat, &course, &speed, &status);
    }
    // At 80 km/h, 30 seconds would give only about 667 m, so the figure comes from the coordinates
    // and not from the speed.
    EXPECT_NEAR(ongps_position()->distance, 1849, 5); // one arc-minute of latitude
}

} // namespace
