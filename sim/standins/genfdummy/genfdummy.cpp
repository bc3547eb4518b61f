// genfdummy: the boot-time pre-allocation tool of the simulated board. Before
// the daemon starts it reads the request file "/mnt/mmc/zvmakef.txt" (20-byte
// records: a kind letter, then the number and size of the front files and of
// the rear files), creates the pools of pre-allocated files in the cards'
// hidden "system" folders as sparse files, and deletes the request.
#include "platform/board_path.h"
#include "platform/sdcard.h"
#include "platform/sim_card.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char kRequest[] = "/mnt/mmc/zvmakef.txt";
// Driving-information pool: as many files as the archive keeps in this mode,
// each the size of a full driving-information file.
const int kDrvFiles = 40;
const int64_t kDrvFileSize = 12 + 50400LL * 68;

struct Request {
    char tag[4];
    int32_t front_count;
    int32_t front_size;
    int32_t rear_count;
    int32_t rear_size;
};
static_assert(sizeof(Request) == 20, "request record is 20 bytes");

int make_folder(const std::string &board_dir)
{
    std::string host = board_path(board_dir);
    if (mkdir(host.c_str(), 0755) == 0)
        sim_card_set_attributes(host, FAT_ATTR_HIDDEN);
    else if (errno != EEXIST)
        return -1;
    return 0;
}

int make_pool(const std::string &board_dir, int count, int64_t size, const char *ext)
{
    if (count <= 0)
        return 0;
    std::string system = board_dir.substr(0, board_dir.rfind('/'));
    if (make_folder(system) != 0 || make_folder(board_dir) != 0)
        return -1;
    int made = 0;
    for (int i = 0; i < count; ++i) {
        char name[32];
        snprintf(name, sizeof(name), "/DUMMY%05d.%s", i, ext);
        std::string path = board_path(board_dir + name);
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return -1;
        }
        int rc = ftruncate(fd, (off_t)size);
        close(fd);
        if (rc != 0)
            return -1;
        ++made;
    }
    printf("genfdummy: %s: %d files of %lld bytes\n", board_dir.c_str(), made, (long long)size);
    return 0;
}

int serve(const Request &r)
{
    const char *card = nullptr;
    const char *front = nullptr, *rear = nullptr;
    switch (r.tag[0]) {
    case 'A': card = "/mnt/mmc", front = "alwaysF", rear = "alwaysR"; break;
    case 'M': card = "/mnt/mmc", front = "motionF", rear = "motionR"; break;
    case 'K': card = "/mnt/mmc", front = "eventF", rear = "eventR"; break;
    case 'E': card = "/mnt/mmc2", front = "eventF", rear = "eventR"; break;
    default:
        fprintf(stderr, "genfdummy: unknown record '%c'\n", r.tag[0]);
        return -1;
    }
    std::string sys = std::string(card) + "/system/";
    int rc = make_pool(sys + front, r.front_count, r.front_size, "AVI");
    rc |= make_pool(sys + rear, r.rear_count, r.rear_size, "AVI");
    if (r.tag[0] == 'K' || r.tag[0] == 'E')
        rc |= make_pool(sys + "drv", kDrvFiles, kDrvFileSize, "OBD");
    return rc;
}

} // namespace

int main()
{
    if (board_root().empty()) {
        fprintf(stderr, "genfdummy: needs CBB_ROOT (the board tree)\n");
        return 2;
    }
    std::string req = board_path(kRequest);
    FILE *f = fopen(req.c_str(), "rb");
    if (!f)
        return 0; // nothing requested
    int rc = 0;
    Request r;
    while (fread(&r, sizeof(r), 1, f) == 1)
        rc |= serve(r);
    fclose(f);
    unlink(req.c_str());
    return rc ? 1 : 0;
}
