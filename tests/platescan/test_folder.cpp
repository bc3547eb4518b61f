// The photo folder: trimming at the limit, reuse of pre-allocated files, and
// what is never listed or deleted.
#include "plate_fixture.h"

#include "ANPRLib.h"
#include "main.h"

#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class FolderTest : public PlateTest {
protected:
    // The zero-padded number makes name order equal to numeric order, so photo_0000.jpg is the
    // first, and thus the oldest, for counts up to 10000.
    void photos(int n, const char *folder = "/mnt/mmc2/Photo")
    {
        for (int i = 0; i < n; ++i) {
            char name[64];
            snprintf(name, sizeof(name), "%s/photo_%04d.jpg", folder, i);
            write_file(bp(name), "");
        }
    }
    // lstat does not follow links, so a symbolic link counts as existing in its own right,
    // whatever it points to.
    bool exists(const std::string &board) const
    {
        struct stat st;
        return lstat(bp(board).c_str(), &st) == 0;
    }
    char path_[ULMO_PATH_SIZE] = "";
};

TEST_F(FolderTest, FullFolderLosesItsOldestPhotoBeforeEachPass)
{
    struct Case {
        int format, photos;
        bool deletes;
    };
    // The two formats differ at the edge: 1500 JPG photos already cost one, while 700 BMP photos
    // are still allowed and only the 701st costs one.
    const Case cases[] = {{0, 1500, true}, {0, 1499, false}, {1, 701, true}, {1, 700, false}};
    for (const Case &c : cases) {
        // Starts each case from an empty folder, or the photos of the case before would be counted
        // too.
        remove_tree(bp("/mnt/mmc2/Photo"));
        mkdir(bp("/mnt/mmc2/Photo").c_str(), 0755);
        photos(c.photos);
        MAX_PLATE_FILE = c.format ? MAX_PLATE_FILE_BMP : MAX_PLATE_FILE_JPG;
        InitZvList();
        ASSERT_EQ(plate_file_list->count, c.photos);
        path_[0] = '\0';
        EXPECT_EQ(getFileNameForFree(path_), c.deletes ? 0 : -1) << c.photos;
        EXPECT_EQ(exists("/mnt/mmc2/Photo/photo_0000.jpg"), !c.deletes) << c.photos;
        EXPECT_EQ(plate_file_list->count, c.deletes ? c.photos - 1 : c.photos);
        if (c.deletes) {
            EXPECT_STREQ(path_, "/mnt/mmc2/Photo/photo_0000.jpg");
            // After one deletion the counts are 1499 and 700, which are the two cases above that
            // delete nothing.
            EXPECT_EQ(getFileNameForFree(path_), -1) << "one photo per pass";
        }
    }
}

// With g_forfree set, getFileNameForFree hands out an existing file to write over instead of
// making room by deletion. Each round takes a name, lets a recognition rename that file to the
// photo's name, and reports the write; this empties g_filepath_forfree for the next round.
TEST_F(FolderTest, ReuseTakesOverDummiesFirstThenTheOldestPhoto)
{
    g_forfree = 1;
    ASSERT_EQ(ULMO_ANPR_KOR_Init(), 1);
    photos(1);
    mkdir(bp("/mnt/mmc2/system").c_str(), 0755);
    mkdir(bp("/mnt/mmc2/system/Plate").c_str(), 0755);
    write_file(bp("/mnt/mmc2/system/Plate/dummy_0.jpg"), std::string(4096, '\0'));
    write_file(bp("/mnt/mmc2/system/Plate/dummy_1.jpg"), std::string(4096, '\0'));
    InitZvList();
    ASSERT_EQ(plate_dummy_file_list->count, 2);
    std::vector<std::string> taken;
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(getFileNameForFree(g_filepath_forfree), 0);
        taken.push_back(g_filepath_forfree);
        // The plate text changes with the round: 10가3456, then 11가3456, then 12가3456.
        script_.answer = {plate_result(("1" + std::to_string(i) + "가3456").c_str(), 0.95f)};
        std::vector<unsigned char> frame(64 * 32, 100);
        ULMO_ANPR_KOR_Recognize_Init(frame.data(), 0, 64, 64, 32);
        _ANPR_RESULT res[ULMO_RESULTS];
        int detected = 0;
        ASSERT_EQ(ULMO_ANPR_KOR_Recognize(nullptr, 0, 0, res, ULMO_RESULTS, 0, 0, 64, 32, 24, 54, 0, 0, 1, 0, 0,
                                          &detected, 1, g_filepath_forfree),
                  1);
        EXPECT_FALSE(exists(taken.back())) << "renamed to the photo's name";
        ulmo_photo_written(g_filepath_forfree, true);
        EXPECT_STREQ(g_filepath_forfree, "");
    }
    EXPECT_EQ(taken, (std::vector<std::string>{"/mnt/mmc2/system/Plate/dummy_0.jpg",
                                               "/mnt/mmc2/system/Plate/dummy_1.jpg",
                                               "/mnt/mmc2/Photo/photo_0000.jpg"}));
    // One photo at the start plus two dummies turned into photos makes 3; the third round takes
    // photo_0000.jpg out and puts its new name in.
    EXPECT_EQ(plate_file_list->count, 3);
    // Three passes in one second: the last photo took over the name of the
    // ones before it, so fewer files than passes may remain.
    EXPECT_GE(files("/mnt/mmc2/Photo").size(), 1u);
    EXPECT_EQ(getFileNameForFree(g_filepath_forfree), 0) << "the oldest photo is reused again";
}

TEST_F(FolderTest, OnlyRegularFilesWithWholeNamesAreListedAndDeleted)
{
    photos(2);
    std::string outside = root_ + "/outside.jpg";
    write_file(outside, "keep");
    ASSERT_EQ(symlink(outside.c_str(), bp("/mnt/mmc2/Photo/photo_0002.jpg").c_str()), 0);
    mkdir(bp("/mnt/mmc2/Photo/photo_0003").c_str(), 0755);
    // With the extension the names are 127 and 128 characters long. The first is listed whole, the
    // second is left out rather than listed cut short.
    std::string whole(127 - 4, 'a'), cut(128 - 4, 'b');
    write_file(bp("/mnt/mmc2/Photo/" + whole + ".jpg"), "");
    write_file(bp("/mnt/mmc2/Photo/" + cut + ".jpg"), "");
    InitZvList();
    std::vector<std::string> listed;
    for (ZvNode<PlateFileEntry> *n = plate_file_list->head; n; n = n->next)
        listed.push_back(n->data.name);
    // The link photo_0002.jpg and the directory photo_0003 are absent, and the long name leads
    // because 'a' sorts before 'p'.
    EXPECT_EQ(listed, (std::vector<std::string>{whole + ".jpg", "photo_0000.jpg", "photo_0001.jpg"}));
    // A listed photo replaced by a link before its turn: the link is left.
    unlink(bp("/mnt/mmc2/Photo/" + whole + ".jpg").c_str());
    ASSERT_EQ(symlink(outside.c_str(), bp("/mnt/mmc2/Photo/" + whole + ".jpg").c_str()), 0);
    MAX_PLATE_FILE = 1;
    // The swapped entry still uses up this call, which returns 0 although the link stays on disk;
    // the next call moves on to photo_0000.jpg.
    EXPECT_EQ(getFileNameForFree(path_), 0);
    EXPECT_TRUE(exists("/mnt/mmc2/Photo/" + whole + ".jpg"));
    EXPECT_EQ(read_file(outside), "keep");
    EXPECT_EQ(getFileNameForFree(path_), 0);
    EXPECT_FALSE(exists("/mnt/mmc2/Photo/photo_0000.jpg"));
}

TEST_F(FolderTest, MissingFoldersGiveEmptyListsAndHiddenAttributeNeedsAFile)
{
    // SetUp has made this folder, so it has to go first.
    remove_tree(bp("/mnt/mmc2/Photo"));
    InitZvList();
    EXPECT_EQ(plate_file_list->count, 0);
    EXPECT_EQ(db_file_list->count, 0);
    EXPECT_EQ(getFileNameForFree(path_), -1);
    EXPECT_EQ(b_file_hidden("/mnt/mmc2/Photo/none.jpg", 0, 1), 0);
    EXPECT_EQ(b_file_hidden(nullptr, 0, 1), 0);
}

} // namespace
