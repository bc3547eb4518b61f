// Firmware upload end and error, and the image header check.
#include "znt_fwupdate.h"

#include "msgq.h"
#include "platform/board_path.h"
#include "znt_dispatch.h"
#include "zntserver.h"

#include <dirent.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// Finishes a firmware upload on the SD card. znt_upload_end stops the FTP daemon, has
// znt_upload_check find and unpack the archive and verify the image, deletes the archive, then
// replies and sends recorderd message 0x3011 for an accepted image or 0x3012 for a refused one.
// znt_upload_error takes a shorter way: message 0x3012, archive removed, success reply. The image
// path follows from the model id in g_znt.sysinit, which must be filled in before an upload ends.
extern char **environ;

namespace {

const char *const kPartNames[FW_PART_COUNT] = {"ubl_image", "u-boot image", "kernel image",
                                               "RFS image", "AV image",     "LCD image"};

// The header's own checks; the file is open and its size known.
int check_header(FILE *fp, long size, FwImageHeader *h)
{
    static const char *fn = "fwimage_checker";
    unsigned char raw[sizeof(FwImageHeader)];
    if (fread(raw, 1, sizeof raw, fp) != sizeof raw) {
        printf("%s:%d] Fail to read file \n", fn, 63);
        return -1;
    }
    // The header is filled before the tests below, so its fields count only when 0 is returned.
    // The bytes are copied as they stand, which needs a little-endian processor.
    memcpy(h, raw, sizeof raw);
    if (h->sync != FW_SYNC_WORD) {
        printf("%s:%d] fw image sync code is not correct (synccode: 0x%x)\n", fn, 72, h->sync);
        return -1;
    }
    // A size of -1 means that seek or tell failed; it is tested first because the cast would turn
    // it into a huge length.
    if (size < 0 || static_cast<unsigned long>(size) != h->totallen) {
        printf("%s:%d] File total length is not correct. header.totallen:%u, physic len: %ld\n", fn, 82,
               h->totallen, size);
        return -1;
    }
    // The CRC covers bytes 0 to 43, the header fields ahead of crc itself at offset 44.
    if (znt_crc32(0, raw, 44) != h->crc) {
        printf("%s:%d] FW Image CRC value is not matched.\n", fn, 91);
        return -1;
    }
    // The part flags and lengths are only logged and do not change the result.
    for (int i = 0; i < FW_PART_COUNT; ++i) {
        if (h->present[i])
            printf("%s:%d] %s: exist, %s.length: %u \n", fn, 102, kPartNames[i], kPartNames[i], h->length[i]);
        else
            printf("%s:%d] %d fw file is not exist \n", fn, 107, i);
    }
    printf("%s:%d] sync: 0x%x, fw version: %c%c%c%c, total length: %u \n", fn, 110, h->sync, h->version[0],
           h->version[1], h->version[2], h->version[3], h->totallen);
    printf("%s:%d] fwimage validation success \n", fn, 114);
    return 0;
}

std::string card_file(const char *name)
{
    return board_path(std::string("/mnt/mmc/") + name);
}

// The unpacking script gets the archive's name as one argument, no shell.
void run_extract(const char *archive)
{
    std::string script = board_path("/opt/ipnc/extractFirmware.sh");
    char *const argv[] = {const_cast<char *>(script.c_str()), const_cast<char *>(archive), nullptr};
    pid_t pid;
    // The wait below holds the caller until unpacking ends, because it looks for the image right
    // afterwards. The script's exit status is not read; a failure shows up as a missing or refused
    // image.
    if (posix_spawn(&pid, script.c_str(), nullptr, nullptr, argv, environ) != 0) {
        printf("cannot run %s: %s\n", script.c_str(), strerror(errno));
        return;
    }
    // ECHILD: the SIGCHLD handler reaped it first.
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

void tell_recorderd(unsigned field)
{
    int zero = 0;
    ControlSystemData(field, &zero, sizeof zero);
}

} // namespace

// Start with 0, or with an earlier result to continue over the next block.
uint32_t znt_crc32(uint32_t start, const void *bytes, size_t count)
{
    return static_cast<uint32_t>(crc32(start, static_cast<const Bytef *>(bytes), static_cast<uInt>(count)));
}

int fwimage_checker(const char *path, FwImageHeader *header)
{
    FILE *fp = fopen(path, "rb");
    if (!fp) {
        printf("%s:%d] Fail to open %s file \n", "fwimage_checker", 55, path);
        return -1;
    }
    long size = -1;
    if (fseek(fp, 0, SEEK_END) == 0)
        size = ftell(fp);
    // Measuring the size left the position at the end, and the header has to be read from the
    // start.
    rewind(fp);
    int rc = check_header(fp, size, header);
    fclose(fp);
    return rc;
}

// Some models share an image, such as 18 and 28, and an unlisted model gets the general name, so
// the result is never null.
const char *znt_firmware_image(int model_id)
{
    switch (model_id) {
    case 13: return "/mnt/mmc/wifibk04";
    case 14: return "/mnt/mmc/wifibk05";
    case 15: return "/mnt/mmc/wifibk06";
    case 16: return "/mnt/mmc/imgbk07";
    case 18:
    case 28: return "/mnt/mmc/firmb8";
    case 19:
    case 20: return "/mnt/mmc/imgbk09";
    case 25: return "/mnt/mmc/firmbk14";
    default: return "/mnt/mmc/firmware";
    }
}

int znt_find_firmware_archive(char *name, size_t size)
{
    // Emptied first, so the name is valid on every return; size must be at least 1.
    name[0] = '\0';
    printf("opendir[%s]\r\n", "/mnt/mmc");
    DIR *dir = opendir(board_path("/mnt/mmc").c_str());
    if (!dir)
        return 0;
    while (struct dirent *e = readdir(dir)) {
        struct stat st;
        if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0 || !strstr(e->d_name, ".zip"))
            continue;
        // lstat makes a symbolic link fail the regular-file test. A name too long for the buffer
        // is skipped, since a shortened one would point unpacking and deletion at another file.
        if (lstat(card_file(e->d_name).c_str(), &st) == 0 && S_ISREG(st.st_mode) && strlen(e->d_name) < size) {
            snprintf(name, size, "%s", e->d_name);
            break;
        }
    }
    closedir(dir);
    return name[0] != '\0';
}

int znt_upload_check(char *archive, size_t size)
{
    std::string image = board_path(znt_firmware_image(g_znt.sysinit.system_model_id));
    // The name is written before any later check can fail, so the caller can delete the archive
    // whatever the code.
    if (!znt_find_firmware_archive(archive, size) || access(card_file(archive).c_str(), F_OK) != 0)
        return FW_NO_ARCHIVE;
    run_extract(archive);
    if (access(image.c_str(), F_OK) != 0)
        return FW_NO_IMAGE;
    FwImageHeader h;
    if (fwimage_checker(image.c_str(), &h) != 0)
        return FW_BAD_IMAGE;
    struct stat st;
    if (stat(image.c_str(), &st) != 0 || static_cast<unsigned long long>(st.st_size) != h.totallen)
        return FW_BAD_SIZE;
    return 0;
}

int znt_upload_end(web_connection *conn)
{
    if (system("killall bftpd") != 0) {
        // no FTP daemon running: nothing to stop
    }
    char archive[256];
    int code = znt_upload_check(archive, sizeof archive);
    // An empty name is left out, because card_file would then give the card's directory itself.
    if (archive[0])
        unlink(card_file(archive).c_str());
    if (code == 0) {
        znt_result_reply(conn);
        tell_recorderd(0x3011);
        return 1;
    }
    znt_failed_reply(conn, code);
    // A refused image is removed before recorderd is told; an accepted one stays on the card.
    unlink(board_path(znt_firmware_image(g_znt.sysinit.system_model_id)).c_str());
    tell_recorderd(0x3012);
    return 1;
}

int znt_upload_error(web_connection *conn)
{
    if (system("killall bftpd") != 0) {
        // no FTP daemon running: nothing to stop
    }
    tell_recorderd(0x3012);
    char archive[256];
    if (znt_find_firmware_archive(archive, sizeof archive))
        unlink(card_file(archive).c_str());
    znt_result_reply(conn);
    return 1;
}
