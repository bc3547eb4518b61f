// The firmware image check and the upload end / error requests, with the
// simulated board's unpacker.
#include "znt_fixture.h"

#include "znt_dispatch.h"
#include "znt_fwupdate.h"
#include "zntserver.h"

#include <zlib.h>

#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A valid image of payload bytes after the header; edit(h) may spoil it
// after the CRC is set.
std::string make_image(size_t payload, void (*edit)(FwImageHeader &) = nullptr, long extra = 0)
{
    // Zeroing the header first gives the flags and lengths not set below a known value, which the
    // CRC then covers.
    FwImageHeader h = {};
    h.sync = FW_SYNC_WORD;
    memcpy(h.version, "V107", 4);
    h.present[2] = 1;
    h.present[3] = 1;
    // The second part takes the remainder, so an odd payload loses no byte: 101 splits into 50 and
    // 51.
    h.length[2] = static_cast<uint32_t>(payload / 2);
    h.length[3] = static_cast<uint32_t>(payload - payload / 2);
    h.totallen = static_cast<uint32_t>(sizeof h + payload);
    // The CRC is taken over the first 44 bytes of the header, not over the payload, so those
    // fields must be final by now.
    h.crc = static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef *>(&h), 44));
    if (edit)
        edit(h);
    std::string out(reinterpret_cast<const char *>(&h), sizeof h);
    out += std::string(payload, 'x');
    // The header is not adjusted for extra: 1 leaves the file one byte longer than totallen says,
    // and -1 one byte shorter.
    if (extra > 0)
        out += std::string(static_cast<size_t>(extra), 'y');
    else if (extra < 0)
        out.resize(out.size() - static_cast<size_t>(-extra));
    return out;
}

// Given to start(), this takes the place of the dispatcher and ignores the URI, so the tests
// exercise znt_upload_end without the row table. Events other than a request get 0.
int upload_end_handler(web_connection *conn, web_event ev)
{
    return ev == WEB_REQUEST ? znt_upload_end(conn) : 0;
}

const std::string kOk = "<?xml version=\"1.0\" ?>\n<app>\n<result success='true' errorCode=''>\n</result>\n</app>\n";

// Failures carry the numeric code, whereas kOk has an empty errorCode.
std::string failed(int code)
{
    return "<?xml version=\"1.0\" ?>\n<app>\n<result success='false' errorCode='" + std::to_string(code) +
           "'>\n</result>\n</app>\n";
}

} // namespace

// 0xCBF43926 is the published CRC-32 result for the digits 1 to 9. The second check feeds the
// result for "1234" back in as the start value for "56789", which must equal one pass over the
// whole text, so a file can be summed in blocks.
TEST(ZntCrc, MatchesTheKnownCheckValue)
{
    EXPECT_EQ(znt_crc32(0, "123456789", 9), 0xCBF43926u);
    EXPECT_EQ(znt_crc32(znt_crc32(0, "1234", 4), "56789", 5), 0xCBF43926u);
}

TEST(ZntFirmwareImage, ModelNames)
{
    // Some models share a name, as 18 and 28 do, and a model with no name of its own, such as 0 or
    // 22, falls back to "firmware".
    struct Case {
        int model;
        const char *image;
    } cases[] = {{13, "/mnt/mmc/wifibk04"}, {14, "/mnt/mmc/wifibk05"}, {15, "/mnt/mmc/wifibk06"},
                 {16, "/mnt/mmc/imgbk07"},  {18, "/mnt/mmc/firmb8"},   {28, "/mnt/mmc/firmb8"},
                 {19, "/mnt/mmc/imgbk09"},  {20, "/mnt/mmc/imgbk09"},  {25, "/mnt/mmc/firmbk14"},
                 {0, "/mnt/mmc/firmware"},  {22, "/mnt/mmc/firmware"}};
    for (const Case &c : cases)
        EXPECT_STREQ(znt_firmware_image(c.model), c.image) << c.model;
}

using ZntFirmware = ZntServerTest;

TEST_F(ZntFirmware, HeaderChecks)
{
    // The file's size must equal totallen exactly, so one byte either way is refused, while a bare
    // header with no payload passes. The edits run after the CRC is set: turning on present[0]
    // leaves the old CRC in place, and the mismatch is what gives the image away.
    struct Case {
        const char *what;
        std::string image;
        int rc;
    } cases[] = {
        {"good", make_image(1000), 0},
        {"no parts", make_image(0), 0},
        {"sync", make_image(100, [](FwImageHeader &h) { h.sync = 0x16161617; }), -1},
        {"one byte longer", make_image(100, nullptr, 1), -1},
        {"one byte shorter", make_image(100, nullptr, -1), -1},
        {"crc", make_image(100, [](FwImageHeader &h) { h.crc ^= 1; }), -1},
        {"flag after crc", make_image(100, [](FwImageHeader &h) { h.present[0] = 1; }), -1},
        {"short file", make_image(0).substr(0, 47), -1},
        {"empty", "", -1},
    };
    for (const Case &c : cases) {
        std::string path = bp("/mnt/mmc/img");
        write_file(path, c.image);
        FwImageHeader h;
        EXPECT_EQ(fwimage_checker(path.c_str(), &h), c.rc) << c.what;
        // The header handed back is looked at only on success; after a failure its contents are
        // not relied on.
        if (c.rc == 0) {
            EXPECT_EQ(h.totallen, c.image.size());
        }
    }
    FwImageHeader h;
    EXPECT_EQ(fwimage_checker(bp("/mnt/mmc/none").c_str(), &h), -1);
}

TEST_F(ZntFirmware, ArchiveIsTheFirstZipRegularFile)
{
    char name[256];
    // The buffer starts uninitialised, so the empty string checked next has to be written by the
    // function itself even when it finds nothing.
    EXPECT_EQ(znt_find_firmware_archive(name, sizeof name), 0);
    EXPECT_STREQ(name, "");
    // A folder and a symbolic link, both named .zip, must be passed over. The link has to be
    // judged as a link, without following it to its target.
    ASSERT_EQ(mkdir(bp("/mnt/mmc/dir.zip").c_str(), 0755), 0);
    ASSERT_EQ(symlink("/etc/passwd", bp("/mnt/mmc/link.zip").c_str()), 0);
    write_file(bp("/mnt/mmc/notes.txt"), "x");
    EXPECT_EQ(znt_find_firmware_archive(name, sizeof name), 0);
    // The space, semicolon and quote must come back unchanged, and the name comes without its
    // folder.
    write_file(bp("/mnt/mmc/fw 1;x'.zip"), "zip");
    EXPECT_EQ(znt_find_firmware_archive(name, sizeof name), 1);
    EXPECT_STREQ(name, "fw 1;x'.zip");
}

// The upload end over HTTP, from the archive on the card to recorderd's
// notice: the table gives what is left on the card and what is sent.
TEST_F(ZntFirmware, UploadEndOutcomes)
{
    struct Case {
        const char *what;
        int model;
        const char *archive; // "" = no archive
        std::string image;   // "" = the archive holds no image
        int code;
    } cases[] = {
        {"good", 16, "fw.zip", make_image(4096), 0},
        {"model 20 uses 19's name", 19, "up date;\"x.zip", make_image(10), 0},
        {"no archive", 16, "", make_image(10), FW_NO_ARCHIVE},
        {"no image in it", 16, "fw.zip", "", FW_NO_IMAGE},
        {"bad crc", 16, "fw.zip", make_image(10, [](FwImageHeader &h) { h.crc = 0; }), FW_BAD_IMAGE},
        {"longer than its header", 16, "fw.zip", make_image(10, nullptr, 1), FW_BAD_IMAGE},
    };
    // One server handles all the cases, so each round has to set its own model and clear away what
    // the last one left.
    start({}, upload_end_handler);
    for (const Case &c : cases) {
        FakeSysMsg::reset();
        g_znt.sysinit.system_model_id = c.model;
        std::string image = bp(znt_firmware_image(c.model));
        std::string work = bp("/tmp/fwwork");
        // A fresh folder keeps the previous case's files out of the archive, which is made from
        // everything in it.
        ASSERT_EQ(system(("rm -rf '" + work + "' && mkdir -p '" + work + "'").c_str()), 0);
        // "/mnt/mmc/" is 9 characters long, so "/mnt/mmc/imgbk07" becomes "imgbk07", the name the
        // image has at the top of the archive.
        std::string member = std::string(znt_firmware_image(c.model)).substr(9);
        if (!c.image.empty())
            write_file(work + "/" + member, c.image);
        else
            write_file(work + "/readme", "no image");
        // The archive name is in single quotes because one case has a space, a semicolon and a
        // double quote in it, which the shell would otherwise act on.
        if (*c.archive) {
            std::string cmd = "cd '" + work + "' && zip -q '" + bp("/mnt/mmc/") + c.archive + "' *";
            ASSERT_EQ(system(cmd.c_str()), 0) << c.what;
        } else {
            write_file(image, c.image); // left from before: removed on failure
        }
        std::string reply = http_unchunk(http_get(port_, "/upload_end.xml"));
        EXPECT_EQ(reply, c.code == 0 ? kOk : failed(c.code)) << c.what;
        // The archive must be gone whatever the outcome; the image may stay only on success, when
        // recorderd gets 0x3011 instead of 0x3012.
        if (*c.archive) {
            EXPECT_NE(access((bp("/mnt/mmc/") + c.archive).c_str(), F_OK), 0) << c.what << ": archive kept";
        }
        EXPECT_EQ(access(image.c_str(), F_OK) == 0, c.code == 0) << c.what;
        auto calls = FakeSysMsg::calls();
        ASSERT_EQ(calls.size(), 1u) << c.what;
        EXPECT_EQ(calls[0].field, c.code == 0 ? 0x3011u : 0x3012u) << c.what;
        // The good image stays on the card, and a later case with the same model would find it and
        // not fail as it should.
        unlink(image.c_str());
    }
}

// The unpacker takes the model's image alone, as a regular file: nothing
// outside the card root, no symbolic link, no other card file overwritten.
TEST_F(ZntFirmware, UnpackerTakesTheImageAloneAsAPlainFile)
{
    struct Case {
        const char *what;
        const char *layout; // shell commands in the archive's folder
        int code;
    } cases[] = {
        {"a member in a folder", "mkdir sub && cp ../image sub/imgbk07", FW_NO_IMAGE},
        {"the image as a link out of the card", "ln -s /etc/passwd imgbk07", FW_NO_IMAGE},
        {"a card file beside the image", "cp ../image imgbk07 && echo evil > config.bin", 0},
    };
    g_znt.sysinit.system_model_id = 16;
    // The image is kept beside the work folder, not in it, so that only the layout commands decide
    // what goes into the archive.
    write_file(bp("/tmp/image"), make_image(10));
    start({}, upload_end_handler);
    for (const Case &c : cases) {
        write_file(bp("/mnt/mmc/config.bin"), "settings");
        std::string work = bp("/tmp/fwwork");
        // Option -r takes in the subfolder, and -y stores a symbolic link as a link; without -y
        // the archive would hold the contents of its target.
        std::string cmd = "rm -rf '" + work + "' && mkdir -p '" + work + "' && cd '" + work + "' && " + c.layout +
                          " && zip -q -r -y '" + bp("/mnt/mmc/fw.zip") + "' .";
        ASSERT_EQ(system(cmd.c_str()), 0) << c.what;
        EXPECT_EQ(http_unchunk(http_get(port_, "/upload_end.xml")), c.code == 0 ? kOk : failed(c.code)) << c.what;
        // Had the archive's config.bin been unpacked, this would read "evil".
        EXPECT_EQ(read_file(bp("/mnt/mmc/config.bin")), "settings") << c.what;
        struct stat st;
        // lstat looks at the entry itself. Either nothing is there or it is a regular file; stat
        // would follow a link and could report its target as regular.
        EXPECT_TRUE(lstat(bp("/mnt/mmc/imgbk07").c_str(), &st) != 0 || S_ISREG(st.st_mode)) << c.what;
        EXPECT_NE(access(bp("/mnt/mmc/sub").c_str(), F_OK), 0) << c.what;
        unlink(bp("/mnt/mmc/imgbk07").c_str());
    }
}

TEST_F(ZntFirmware, UploadErrorStopsAndRemovesTheArchive)
{
    start();
    write_file(bp("/mnt/mmc/fw.zip"), "zip");
    EXPECT_EQ(http_unchunk(http_get(port_, "/upload_error.xml")), kOk);
    EXPECT_NE(access(bp("/mnt/mmc/fw.zip").c_str(), F_OK), 0);
    // The count below is to cover the second request only, which finds no archive and must still
    // send its notice.
    FakeSysMsg::reset();
    std::string again = http_get(port_, "/upload_error.xml");
    EXPECT_EQ(http_unchunk(again), kOk) << again; // none left: still told
    auto calls = FakeSysMsg::calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].field, 0x3012u);
    // The log is not cleared between the two requests, so this shows that the command ran at least
    // once, not that it ran for both.
    EXPECT_NE(read_file(bp("/sim/tools.log")).find("killall bftpd"), std::string::npos);
}
