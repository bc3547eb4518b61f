/*
 * Samples time, position, vehicle and sensor values into fixed-size records and keeps them in a
 * log file on the card, archiving that file under a date name once it is full. The writer thread
 * collects records in a memory buffer and writes header and records when the buffer fills; the
 * renamer thread then moves the full file away. Both share the header, buffer and file under
 * g_file_lock, while g_quit ends their waits. Call prepare or init first, flush before shutdown so
 * buffered records reach the card, and deinit last.
 */
#include "zv_drv_info.h"

#include "cbb_globals.h"
#include "cbb_log.h"
#include "devices.h"
#include "jx_utils.h"
#include "storage_tsk.h"
#include "zv_config.h"
#include "zv_utils.h"

#include "platform/board_path.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>
#include <dirent.h>

namespace {

// Owned by g_threads. Destroying a std::thread that is still joinable terminates the process, so
// both threads must be joined before g_threads is reset or replaced.
struct DrvThreads {
    std::thread writer;
    std::thread renamer;
    uint32_t save_duration = 0;
    // Set by a flush or close to pause sampling while the writer thread itself keeps running until
    // it is told to quit.
    std::atomic<int> stop_sampling{0};
};

tarnel_t *g_ctx = nullptr;
// Turned on as the last step of prepare and off by close and deinit; while it is off, sampling
// does nothing and a flush writes no records.
std::atomic<bool> g_active{false};
std::unique_ptr<DrvThreads> g_threads;

// Guards the file writes, the header copy and the record buffer.
std::mutex g_file_lock;
FLASH_SETTING_VALUE_STRUCT g_header;
// Number of the last record taken, starting again from 1 in each new log file and after each
// prepare.
uint32_t g_sample_no = 0;
std::vector<FLASH_SAVE_VALUE_STRUCT> g_buf;
int g_buf_count = 0;

// Raised by the sampling code when the log file has reached its capacity and cleared by the rename
// step once it has tried to archive it.
std::atomic<int> g_full{0};
std::atomic<int> g_rename_stop{0};

// Lets manage_drv_info_deinit end the threads' waits at once.
std::mutex g_quit_lock;
std::condition_variable g_quit_cv;
bool g_quit = false;

// Handed to the list helpers with each call; it protects the archive and pool lists separately
// from g_file_lock.
pthread_mutex_t g_list_mutex = PTHREAD_MUTEX_INITIALIZER;
ZvList<DrvFile> *g_archive = nullptr;
ZvList<DrvFile> *g_pool = nullptr;

std::string g_folder;       // <card>/obd
std::string g_current;      // <card>/obd/<brand>_000.obd
std::string g_current_name; // <brand>_000.obd
std::string g_pool_dir;
std::string g_ext;

const long kRecord = (long)sizeof(FLASH_SAVE_VALUE_STRUCT);
const long kHeader = (long)sizeof(FLASH_SETTING_VALUE_STRUCT);

std::string host(const std::string &board) { return board_path(board); }

// A two-slot model without its microSD card keeps no driving log there.
bool card_missing(void) { return g_ModelName != 13 && g_mmcremoved[1] == 1 && !g_EventSDSaveFunc; }

// Waits up to us microseconds; false when the module is being stopped.
bool wait_or_quit(unsigned us)
{
    std::unique_lock<std::mutex> lk(g_quit_lock);
    // The predicate covers both spurious wakeups and a stop requested before the wait began, in
    // which case this returns false at once.
    return !g_quit_cv.wait_for(lk, std::chrono::microseconds(us), [] { return g_quit; });
}

// Sets the card, folder, extension and brand prefix together, since the later file steps build on
// them. With g_EventSDSaveFunc and g_obd_file_func on, the current file is
// /mnt/mmc/obd/<brand>_000.obd and the pool is /mnt/mmc/system/drv.
void choose_paths(void)
{
    int model = g_ModelName;
    std::string card = (model == 16 || g_EventSDSaveFunc) ? "/mnt/mmc" : "/mnt/mmc2";
    g_folder = card + (g_obd_file_func ? "/obd" : "/DrvInfo");
    g_ext = g_obd_file_func ? ".obd" : ".drv";
    const char *brand = model == 16 ? "umbravex" : g_HWTovi ? "tovi" : "zantu";
    g_current_name = std::string(brand) + "_000" + g_ext;
    g_current = g_folder + "/" + g_current_name;
    g_pool_dir = g_EventSDSaveFunc ? "/mnt/mmc/system/drv" : "/mnt/mmc2/system/drv";
}

// Regular files of a folder as a list sorted by name (oldest archive first).
void scan_folder(ZvList<DrvFile> *list, const std::string &board_dir, const std::string &skip)
{
    DIR *d = opendir(host(board_dir).c_str());
    if (!d)
        return;
    while (struct dirent *e = readdir(d)) {
        struct stat st;
        std::string p = host(board_dir + "/" + e->d_name);
        // The current log is left out so that it can never be recycled or deleted as an archive.
        // Names too long for DrvFile::name are left out as well, because a cut-off name would no
        // longer find its file.
        if (stat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || skip == e->d_name ||
            strlen(e->d_name) >= sizeof(DrvFile::name))
            continue;
        DrvFile f;
        memset(&f, 0, sizeof(f));
        snprintf(f.name, sizeof(f.name), "%s", e->d_name);
        f.size = (int64_t)st.st_size;
        push_front(list, f, &g_list_mutex);
    }
    closedir(d);
    listSorting(list, &g_list_mutex);
}

// Keeps the low 16 bits, so a negative reading is stored in two's complement: -1 becomes 65535.
uint16_t u16(long v) { return (uint16_t)v; }

void fill_position(FLASH_SAVE_VALUE_STRUCT *r, const gps_obd_record *g)
{
    // Held for the whole copy so that latitude, longitude and the vehicle values are not read
    // halfway through an update made under the same lock.
    std::lock_guard<std::mutex> hold(gps_record_lock());
    // The sign is dropped because the hemisphere letter is stored separately. The fraction is cut
    // to four decimal places, so -12.25 is stored as 12 and 2500.
    double lat = fabs(g->latitude), lon = fabs(g->longitude);
    r->lat_int = u16((long)lat);
    r->lat_frac = u16((long)((lat - floor(lat)) * 10000));
    r->lon_int = u16((long)lon);
    r->lon_frac = u16((long)((lon - floor(lon)) * 10000));
    r->lat_hemi = (uint8_t)(g->lat_hemi ? g->lat_hemi : ' ');
    r->lon_hemi = (uint8_t)(g->lon_hemi ? g->lon_hemi : ' ');
    r->SPD = u16(rec_word(g->obd[OBD_SPD]));
    r->RPM = u16(rec_word(g->obd[OBD_RPM]));
    r->TDD = (uint32_t)rec_word(g->obd[OBD_TDD]);
    r->BAT = u16(rec_word(g->obd[OBD_BAT]));
    r->ACP = u16(rec_word(g->obd[OBD_ACP]));
    r->FBK = u16(rec_word(g->obd[OBD_FBK]));
    r->RLL = u16(rec_word(g->obd[OBD_RLL]));
    r->LLL = u16(rec_word(g->obd[OBD_LLL]));
    r->SWA = u16(rec_word(g->obd[OBD_SWA]));
    r->obd_after_swa = u16(rec_word(g->obd[OBD_SBT]));
    r->GEL = u16(rec_word(g->obd[OBD_GEL]));
    r->GEP = u16(rec_word(g->obd[OBD_GEP]));
    // These four are taken by position from the slots right after OBD_GEP, so changing the order
    // of that enumeration changes what the record holds.
    for (int i = 0; i < 4; ++i)
        r->obd_more[i] = u16(rec_word(g->obd[OBD_GEP + 1 + i]));
}

// Expects a zeroed record: without a context only the time is filled in, and without GPS or
// g-sensor data those fields keep their zeros.
void fill_record(FLASH_SAVE_VALUE_STRUCT *r)
{
    JxLocalTime t;
    jxtr_get_localtime(&t);
    // One byte is enough as years since 1900: 2024 is stored as 124, and the range ends at 2155.
    r->year = (uint8_t)(t.year - 1900);
    r->month = (uint8_t)t.month;
    r->day = (uint8_t)t.day;
    r->hour = (uint8_t)t.hour;
    r->minute = (uint8_t)t.minute;
    r->second = (uint8_t)t.second;
    r->weekday = (uint8_t)(t.weekday - 1);
    tarnel_t *ctx = g_ctx;
    if (!ctx)
        return;
    int state = ctx->gps_signal_valid.load();
    r->gps_state = (uint8_t)state;
    // Without a fix the last speed is stale: the record says 0.
    int speed = state == 1 ? (int)ctx->gps_speed : 0;
    // Limited to 0 to 270 before narrowing, so a speed of 300 is stored as 270 and a negative one
    // as 0.
    r->gps_speed = u16(speed > 270 ? 270 : speed < 0 ? 0 : speed);
    if (ctx->p_gps_data)
        fill_position(r, ctx->p_gps_data);
    r->volt = u16(ctx->adc_value);
    if (const GSensorSample *g = ctx->p_gsensor_data) {
        // Written by the control pass's sampling on its own thread.
        r->gx = u16(__atomic_load_n(&g->x, __ATOMIC_RELAXED));
        r->gy = u16(__atomic_load_n(&g->y, __ATOMIC_RELAXED));
        r->gz = u16(__atomic_load_n(&g->z, __ATOMIC_RELAXED));
        r->gtemp = u16(__atomic_load_n(&g->temp, __ATOMIC_RELAXED));
    }
}

// The header, and when it cannot be written, a new file and the header again.
bool write_header_or_make(void)
{
    if (ZV_Flash_WriteHeader() == 1)
        return true;
    // ZV_Flash_WriteHeader opens an existing file only, so a missing log shows up as a failure
    // here. ZV_Flash_MakeFile then leaves an empty file for the second try. Callers hold
    // g_file_lock.
    ZV_Flash_MakeFile();
    return ZV_Flash_WriteHeader() == 1;
}

// Writes the buffer at its ring positions in a file that holds more than its
// capacity, and cuts the file back to its full size.
void write_ring(void)
{
    int n = g_buf_count;
    int wi = (int)g_header.write_index;
    // write_index is the slot after the newest record, so the buffer ends there and may wrap. With
    // n = 5 and write_index = 2, the three oldest records go to the last three slots and the other
    // two to slots 0 and 1. With n = 4 and write_index = 10 they fill slots 6 to 9 in one write.
    if (wi < n) {
        int first = n - wi;
        ZV_Flash_Memdata_WriteFile2(kHeader + (long)(FLASH_MAX_DATA_COUNT - first) * kRecord, g_buf.data(), first);
        ZV_Flash_Memdata_WriteFile2(kHeader, g_buf.data() + first, wi);
    } else {
        ZV_Flash_Memdata_WriteFile2(kHeader + (long)(wi - n) * kRecord, g_buf.data(), n);
    }
}

void writer_main(void)
{
    uint32_t sd = g_threads->save_duration;
    unsigned period = zv_drv_info_period_us(sd);
    // A pause through stop_sampling only skips the sample; the loop ends on the context's shutdown
    // flag or on g_quit.
    while (!(g_ctx && g_ctx->shutdown)) {
        if (!wait_or_quit(period))
            break;
        if (g_threads->stop_sampling)
            continue;
        CONFIG_DATA *cfg = g_ctx ? g_ctx->p_sys_config : nullptr;
        // Samples are normally taken only while get_rec_mode returns 0. A high nibble of 1 in the
        // save duration, together with sd_mem_event_reserv at 0, takes them in any mode; 0x12
        // qualifies, 0x02 does not.
        bool parking_too = (sd & 0xF0) == 0x10 && cfg && zv_settings_read(cfg->sd_mem_event_reserv) == 0;
        if (get_rec_mode() == 0 || parking_too)
            zv_drv_info_sample();
    }
    // After a shutdown flag this stays for up to 50 seconds, or until stop_threads sets g_quit. If
    // g_quit ended the loop, it returns immediately.
    wait_or_quit(50u * 1000000u);
    g_threads->stop_sampling = 1;
    printf("zv_drv_info_write exit");
}

void rename_main(void)
{
    // Looks for a full file about once a second. The record buffer covers roughly a minute, so the
    // full file is normally archived well before the next batch of records is due.
    while (!g_rename_stop && wait_or_quit(1000000))
        zv_drv_info_rename_step();
}

// Must not be called with g_file_lock held, since the threads being joined may be waiting for it.
// A second call is harmless because joined threads are no longer joinable.
void stop_threads(void)
{
    {
        // The flag is set under the lock so that a thread between checking it and going to sleep
        // cannot miss the notification.
        std::lock_guard<std::mutex> lk(g_quit_lock);
        g_quit = true;
    }
    g_quit_cv.notify_all();
    if (g_threads && g_threads->writer.joinable())
        g_threads->writer.join();
    if (g_threads && g_threads->renamer.joinable())
        g_threads->renamer.join();
}

// A name of the local date and time: YYYYMMDD_hhmmss.<ext>.
std::string archive_name(void)
{
    JxLocalTime t;
    jxtr_get_localtime(&t);
    char name[32];
    // Zero-padded fields from year down to second make sorting by name the same as sorting by
    // time, which scan_folder relies on to find the oldest archive.
    snprintf(name, sizeof(name), "%04d%02d%02d_%02d%02d%02d", t.year, t.month, t.day, t.hour, t.minute, t.second);
    return name + g_ext;
}

DrvFile entry(const std::string &name, const std::string &board_file)
{
    DrvFile f;
    memset(&f, 0, sizeof(f));
    snprintf(f.name, sizeof(f.name), "%s", name.c_str());
    struct stat st;
    // A file that cannot be examined is still listed, with size 0.
    f.size = stat(host(board_file).c_str(), &st) == 0 ? (int64_t)st.st_size : 0;
    return f;
}

// Format-free mode: the full file is copied into a recycled file (a pool file
// or the oldest archive), which takes the new name.
int recycle_into(const std::string &from, const std::string &target, bool from_pool)
{
    // Runs under g_file_lock through the rename step. The rename comes first: if it fails, neither
    // the lists nor the current log have been touched.
    if (rename(host(from).c_str(), host(target).c_str()) != 0)
        return 0;
    if (from_pool)
        b_file_hidden(target.c_str(), 0, 0);
    // fileCopy maps board paths itself, so it gets the plain ones here, unlike rename and unlink.
    fileCopy(target.c_str(), g_current.c_str());
    std::string name = target.substr(target.rfind('/') + 1);
    // The new entry goes to the back before the used one leaves the front. When an archive is
    // recycled both happen on the same list, so its count ends up unchanged.
    push_back(g_archive, entry(name, target), &g_list_mutex);
    pop_front(from_pool ? g_pool : g_archive, (DrvFile *)nullptr, &g_list_mutex);
    // The next header write finds no file and starts a new one through write_header_or_make.
    unlink(host(g_current).c_str());
    return 1;
}

} // namespace

// Only the low nibble of the save duration selects the rate: 0x12 gives 500000, two samples a
// second. Values other than 1 to 3 give four a second.
unsigned zv_drv_info_period_us(uint32_t sd)
{
    switch (sd & 0x0F) {
    case 1: return 1000000;
    case 2: return 500000;
    case 3: return 330000;
    default: return 250000;
    }
}

// Matched to zv_drv_info_period_us so that each rate fills the buffer in about a minute: 120
// records at 0.5 s, 180 at 0.33 s, 240 at 0.25 s. Change the two tables together.
int zv_drv_info_buffer_records(uint32_t sd)
{
    switch (sd & 0x0F) {
    case 1: return 60;
    case 2: return 120;
    case 3: return 180;
    default: return 240;
    }
}

// This and the two folder getters point into strings that choose_paths reassigns, so the pointers
// must not be kept across another prepare.
const char *zv_drv_current_file(void) { return g_current.c_str(); }
const char *zv_drv_log_folder(void) { return g_folder.c_str(); }
const char *zv_drv_pool_folder(void) { return g_pool_dir.c_str(); }
// deinit frees both lists, so a pointer obtained here or from zv_drv_pool_list is dead after that.
ZvList<DrvFile> *zv_drv_archive_list(void) { return g_archive; }
ZvList<DrvFile> *zv_drv_pool_list(void) { return g_pool; }

FLASH_SETTING_VALUE_STRUCT zv_drv_header(void)
{
    std::lock_guard<std::mutex> lk(g_file_lock);
    return g_header;
}

// Does everything but start the threads. It replaces g_threads, so threads from an earlier init
// must have been joined through deinit first.
int manage_drv_info_prepare(tarnel_t *ctx)
{
    g_ctx = ctx;
    g_threads.reset(new (std::nothrow) DrvThreads);
    if (!g_threads)
        return -1;
    choose_paths();
    if (!g_archive)
        g_archive = initList<DrvFile>();
    if (!g_pool)
        g_pool = initList<DrvFile>();
    scan_folder(g_archive, g_folder, g_current_name);
    scan_folder(g_pool, g_pool_dir, "");
    DrvFileList(g_pool);
    CONFIG_DATA *cfg = ctx ? ctx->p_sys_config : nullptr;
    uint32_t sd = cfg ? zv_settings_read(cfg->SaveDuration) : 0;
    CBB_LOG("3\n");
    printf("===== manage_drv_info_init() p_ctxt->p_sys_config->SaveDuration[0x%x]=====\n", sd);
    // A save duration of 0 turns logging off: the call succeeds but g_active is not raised, which
    // is why init checks it as well as the return code.
    if (sd == 0)
        return 0;
    printf("sizeof(FLASH_SETTING_VALUE_STRUCT)[%d]\r\n", (int)sizeof(FLASH_SETTING_VALUE_STRUCT));
    printf("sizeof(FLASH_SAVE_VALUE_STRUCT)[%d]\r\n", (int)sizeof(FLASH_SAVE_VALUE_STRUCT));
    g_threads->save_duration = sd;
    g_threads->stop_sampling = 0;
    g_full = 0;
    // A flush leaves this set, so without the reset a restarted renamer thread would end at once.
    g_rename_stop = 0;
    {
        std::lock_guard<std::mutex> lk(g_quit_lock);
        g_quit = false;
    }
    {
        std::lock_guard<std::mutex> lk(g_file_lock);
        memset(&g_header, 0, sizeof(g_header));
        g_sample_no = 0;
        g_buf.assign((size_t)zv_drv_info_buffer_records(sd), FLASH_SAVE_VALUE_STRUCT());
        g_buf_count = 0;
    }
    printf("_MAX_FLASH_MEM_DATA_COUNT_[%d]\r\n", (int)g_buf.size());
    std::string card = g_folder.substr(0, g_folder.rfind('/'));
    std::string sub = g_folder.substr(g_folder.rfind('/') + 1);
    if (jxtr_check_directory(card.c_str(), sub.c_str()) != 0) {
        printf("fail to create %s directory \r\n", sub.c_str());
        return -8;
    }
    // Takes g_file_lock itself, so it has to stay outside the locked blocks around it.
    ZV_Flash_ReadHeader();
    struct stat st;
    if (stat(host(g_current).c_str(), &st) != 0) {
        printf("File Not Found\n");
    } else {
        // The header is written before its records, so an interruption between the two leaves a
        // count the file does not hold. On a mismatch the count is worked out from the file size,
        // and the division drops a partly written last record.
        long expect = (long)g_header.total_data_num * kRecord + kHeader;
        printf("File Size[%lld]\n", (long long)st.st_size);
        printf("nDataSize=%d\n", (int)expect);
        if (st.st_size != expect) {
            std::lock_guard<std::mutex> lk(g_file_lock);
            g_header.total_data_num = st.st_size > kHeader ? (uint32_t)((st.st_size - kHeader) / kRecord) : 0;
            printf("Flash_Setting_rData.total_data_num Incorrect!![%d]\n", (int)g_header.total_data_num);
        }
    }
    g_active = true;
    return 0;
}

int manage_drv_info_init(tarnel_t *ctx)
{
    int rc = manage_drv_info_prepare(ctx);
    if (rc != 0 || !g_active)
        return rc;
    usleep(50000);
    try {
        g_threads->writer = std::thread(writer_main);
    } catch (...) {
        CBB_ERR("zv_drv_info", "fail to create drv info thread \r\n");
        g_active = false;
        g_threads.reset();
        return -4;
    }
    try {
        g_threads->renamer = std::thread(rename_main);
    } catch (...) {
        CBB_ERR("zv_drv_info", "fail to create zv_rename thread \r\n");
        // The writer is already running at this point and has to be joined before its DrvThreads
        // object is destroyed.
        stop_threads();
        g_active = false;
        g_threads.reset();
        return -4;
    }
    return 0;
}

int manage_drv_info_deinit(tarnel_t *)
{
    // The threads use the buffer and lists released below, so they must be gone first. Records
    // still in the buffer are dropped here, not written.
    stop_threads();
    g_active = false;
    {
        std::lock_guard<std::mutex> lk(g_file_lock);
        g_buf.clear();
        g_buf.shrink_to_fit();
        g_buf_count = 0;
    }
    g_threads.reset();
    freeList(g_archive);
    freeList(g_pool);
    g_archive = g_pool = nullptr;
    return 0;
}

void zv_drv_info_sample(void)
{
    if (!g_active)
        return;
    FLASH_SAVE_VALUE_STRUCT r;
    memset(&r, 0, sizeof(r));
    // Done before g_file_lock is taken, so the GPS lock and the file lock are not held together
    // and a file write does not delay reading the values.
    fill_record(&r);
    std::lock_guard<std::mutex> lk(g_file_lock);
    // deinit may have emptied the buffer since g_active was checked; the lock makes this second
    // test reliable.
    if (g_buf.empty())
        return;
    r.sample_no = ++g_sample_no;
    // The totals count buffered records too, so they run ahead of the file until the next batch is
    // written.
    g_header.total_data_num++;
    g_header.write_index = (g_header.write_index + 1) % FLASH_MAX_DATA_COUNT;
    g_buf[(size_t)g_buf_count++] = r;
    if (g_buf_count < (int)g_buf.size())
        return;
    // The header must come before the records. They are appended, and in a new file they would
    // otherwise land at offset 0, where the header belongs.
    write_header_or_make();
    ZV_Flash_Memdata_WriteFile(g_buf_count);
    if (g_header.total_data_num >= FLASH_MAX_DATA_COUNT) {
        // The header is cleared at once so that counting starts afresh, while the full file waits
        // for the renamer thread.
        g_full = 1;
        g_sample_no = 0;
        memset(&g_header, 0, sizeof(g_header));
    }
    g_buf_count = 0;
}

void zv_drv_info_rename_step(void)
{
    if (g_full) {
        // No write reaches the full file while it is archived.
        std::lock_guard<std::mutex> lk(g_file_lock);
        // Called with g_file_lock held, so ZV_Flash_Rename and the functions under it must not
        // take that lock.
        ZV_Flash_Rename();
        g_full = 0;
    }
}

int ZV_Flash_FlushMemdata(void)
{
    int pending;
    {
        std::lock_guard<std::mutex> lk(g_file_lock);
        pending = g_buf_count;
    }
    printf("DriveInfodataWrite=%d\n", pending);
    if (g_nand_list_state == 0) {
        // The first flush moves the NAND lists out of their memory-only state, and the empty add
        // writes all three. This happens even when the driving log is inactive; with the list
        // feature off the state stays at 1.
        g_nand_list_state = 1;
        AddNandList(nullptr, POI_ALWAYS);
    }
    sync();
    if (!g_active)
        return 1;
    std::lock_guard<std::mutex> lk(g_file_lock);
    if (!write_header_or_make())
        return 1;
    usleep(10);
    // Ends the renamer loop, so no new archiving pass begins after the final write.
    g_rename_stop = 1;
    // The total already includes the buffered records. Up to the capacity they can be appended;
    // beyond it they have to overwrite the oldest slots.
    if (g_header.total_data_num <= FLASH_MAX_DATA_COUNT)
        ZV_Flash_Memdata_WriteFile(g_buf_count);
    else
        write_ring();
    // Written once: a second flush on the way down must not append them again.
    g_buf_count = 0;
    if (g_threads)
        g_threads->stop_sampling = 1;
    sync();
    usleep(10);
    return 0;
}

int ZV_Flash_Close(void)
{
    std::lock_guard<std::mutex> lk(g_file_lock);
    // The exchange tells the first close, which returns 0, from later ones, which return 1.
    // Buffered records are discarded, and the threads keep running until deinit.
    bool was = g_active.exchange(false);
    if (g_threads)
        g_threads->stop_sampling = 1;
    g_buf_count = 0;
    return was ? 0 : 1;
}

// ---- file primitives ---------------------------------------------------------

int ZV_Flash_MakeFile(void)
{
    if (card_missing())
        return 0;
    // Creates the file or cuts an existing one to nothing; the header is left to the caller.
    FILE *f = fopen(host(g_current).c_str(), "wb");
    if (!f)
        return 0;
    fclose(f);
    return 1;
}

int ZV_Flash_WriteHeader(void)
{
    if (card_missing())
        return 0;
    // This mode keeps the records behind the header and fails when the file does not exist, which
    // write_header_or_make depends on.
    FILE *f = fopen(host(g_current).c_str(), "rb+");
    if (!f)
        return 0;
    bool ok = fwrite(&g_header, sizeof(g_header), 1, f) == 1;
    // Buffered data may only reach the file on closing, so a failed fclose counts as a failed
    // write.
    ok = (fclose(f) == 0) && ok;
    return ok ? 1 : 0;
}

// Appends the first n buffered records; n must not exceed the buffer's size and the caller holds
// g_file_lock. Returns 1 on success, 0 on failure and -1 when there is nothing to write.
int ZV_Flash_Memdata_WriteFile(int n)
{
    if (card_missing())
        return 0;
    if (n <= 0)
        return -1;
    FILE *f = fopen(host(g_current).c_str(), "ab");
    if (!f) {
        printf("\n ZV_Flash_Memdata_WriteFile() fopen() Error!!!\n");
        return 0;
    }
    bool ok = fwrite(g_buf.data(), sizeof(FLASH_SAVE_VALUE_STRUCT), (size_t)n, f) == (size_t)n;
    ok = (fclose(f) == 0) && ok;
    if (!ok)
        printf("\n ZV_Flash_Memdata_WriteFile() fwrite() failed\n");
    return ok ? 1 : 0;
}

int ZV_Flash_Memdata_WriteFile2(long offset, const FLASH_SAVE_VALUE_STRUCT *records, int n)
{
    if (card_missing())
        return 0;
    if (n <= 0 || !records)
        return -1;
    FILE *f = fopen(host(g_current).c_str(), "rb+");
    if (!f)
        return 0;
    bool ok = fseek(f, offset, SEEK_SET) == 0 &&
              fwrite(records, sizeof(FLASH_SAVE_VALUE_STRUCT), (size_t)n, f) == (size_t)n;
    // The flush comes before ftruncate so that the size is set after the records have been handed
    // over. The file is resized only if the seek, write and flush all worked.
    ok = (fflush(f) == 0) && ok && ftruncate(fileno(f), (off_t)FLASH_FILE_SIZE) == 0;
    ok = (fclose(f) == 0) && ok;
    return ok ? 1 : 0;
}

int ZV_Flash_ReadHeader(void)
{
    if (card_missing())
        return 0;
    std::lock_guard<std::mutex> lk(g_file_lock);
    g_header.capacity = FLASH_MAX_DATA_COUNT;
    FILE *f = fopen(host(g_current).c_str(), "rb");
    if (!f) {
        printf("\n ZV_Flash_ReadHeader()fopen() Error!!!");
        g_header.total_data_num = 0;
        return 0;
    }
    // Read into a local copy first, so a short read cannot leave g_header half replaced.
    FLASH_SETTING_VALUE_STRUCT h;
    bool ok = fread(&h, sizeof(h), 1, f) == 1;
    fclose(f);
    if (!ok) {
        printf("\n ZV_Flash_ReadHeader() fread() failed\n");
        g_header.total_data_num = 0;
        return 0;
    }
    g_header = h;
    return 1;
}

int ZV_Flash_WriteFile(void)
{
    std::lock_guard<std::mutex> lk(g_file_lock);
    if (card_missing() || g_buf.empty() || g_buf_count == 0)
        return 0;
    FILE *f = fopen(host(g_current).c_str(), "ab");
    if (!f)
        return 0;
    // Appends only the newest buffered record. The count test above keeps the index from going
    // below 0.
    bool ok = fwrite(&g_buf[(size_t)g_buf_count - 1], sizeof(FLASH_SAVE_VALUE_STRUCT), 1, f) == 1;
    ok = (fclose(f) == 0) && ok;
    return ok ? 1 : 0;
}

int ZV_Flash_Initialize(void)
{
    if (access(host("/mnt/mmc/drv_info_init.bin").c_str(), F_OK) == 0)
        return unlink(host(g_current).c_str()) == 0 ? 1 : 0;
    printf("\n ZV_Flash_Initialize()Initialize Not exist");
    return 0;
}

int ZV_Flash_ServiceCommand(void)
{
    std::string cmd_file = host("/mnt/mmc/Zantu_Command.bin");
    FILE *f = fopen(cmd_file.c_str(), "rb");
    if (!f)
        return 0;
    uint8_t cmd[2] = {0, 0};
    size_t n = fread(cmd, 1, 2, f);
    fclose(f);
    // The low byte comes first: 01 00 is command 1, while 00 01 is 256 and does nothing. A file
    // shorter than two bytes counts as 0.
    int code = n == 2 ? cmd[0] | (cmd[1] << 8) : 0;
    if (code == 1) {
        std::string brand = g_current_name.substr(0, g_current_name.find('_'));
        std::string to = host("/mnt/mmc/" + brand + "_000.drv");
        // The copy is created only if the log could be opened, so a missing log does not leave an
        // empty copy on the card.
        FILE *in = fopen(host(g_current).c_str(), "rb"), *out = in ? fopen(to.c_str(), "wb") : nullptr;
        char block[10240];
        size_t got;
        while (in && out && (got = fread(block, 1, sizeof(block), in)) > 0)
            fwrite(block, 1, got, out);
        if (out)
            fclose(out);
        if (in)
            fclose(in);
        set_indicate_mode(g_ctx, 28);
        sleep(5);
    } else if (code == 2) {
        unlink(host(g_current).c_str());
    }
    // Removed whatever the code was, so a command is not carried out again on the next call.
    unlink(cmd_file.c_str());
    return code;
}

int ZV_Flash_Rename(void)
{
    printf("ZV_Flash_Rename\n");
    int limit = g_forfree ? (int)DRV_ARCHIVE_LIMIT_FREE : (int)DRV_ARCHIVE_LIMIT;
    // Checked before the new archive is added. At the limit, the new file takes the count one
    // above it and removing the oldest brings it back.
    if (!g_archive || g_archive->count < limit)
        return ZV_Flash_Rename_New();
    int rc = ZV_Flash_Rename_New();
    // In this mode ZV_Flash_Rename_New reuses the oldest file itself, so nothing more is deleted.
    if (g_forfree)
        return rc;
    DrvFile oldest;
    if (!get_front(g_archive, &oldest, &g_list_mutex))
        return rc;
    std::string path = g_folder + "/" + oldest.name;
    if (unlink(host(path).c_str()) == 0) {
        printf("[ZV_Flash_Rename]%s is removed\n", path.c_str());
        // The entry leaves the list only after its file is gone, so the list still names a file
        // that could not be deleted.
        pop_front(g_archive, (DrvFile *)nullptr, &g_list_mutex);
    } else {
        printf("[ZV_Flash_Rename]ERROR : %d, %s\n", errno, strerror(errno));
    }
    return rc;
}

int ZV_Flash_Rename_New(void)
{
    std::string name = archive_name();
    std::string target = g_folder + "/" + name;
    int limit = g_forfree ? (int)DRV_ARCHIVE_LIMIT_FREE : (int)DRV_ARCHIVE_LIMIT;
    if (g_forfree && g_archive) {
        DrvFile head;
        // A pool file is used while the archive is below its limit; otherwise, or when the pool is
        // empty, the oldest archive is overwritten. With neither available, the plain rename below
        // is used.
        if (g_archive->count < limit && get_front(g_pool, &head, &g_list_mutex)) {
            printf("found dummy file front_name(%s)->new_name(%s)\n", head.name, name.c_str());
            return recycle_into(g_pool_dir + "/" + head.name, target, true);
        }
        if (get_front(g_archive, &head, &g_list_mutex)) {
            printf("No dummy file front_name(%s)\n", head.name);
            return recycle_into(g_folder + "/" + head.name, target, false);
        }
    }
    // Nothing is copied here: the current log just takes the date name, and the next header write
    // creates a new one.
    if (rename(host(g_current).c_str(), host(target).c_str()) != 0) {
        if (g_ModelName == 16)
            printf("\n ZV_Flash_Rename_New() %sFail!!\n", target.c_str());
        else
            printf("\n ZV_Flash_Rename_New() %sFail!!FLASH_DATA_PATH %s\n", target.c_str(), g_current.c_str());
        return 0;
    }
    printf("\n ZV_Flash_Rename_New() %s Success!!\n", target.c_str());
    push_back(g_archive, entry(name, target), &g_list_mutex);
    return 1;
}

int fileCopy(const char *target, const char *source)
{
    int rfd = open(host(source).c_str(), O_RDONLY | O_CLOEXEC);
    // Opened without truncation, so an existing target is overwritten in place and keeps any bytes
    // beyond the source's length.
    int wfd = open(host(target).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    printf("%s targetName %s wfd=%x\n", "fileCopy", target, wfd);
    printf("%s srcName %s rfd=%x\n", "fileCopy", source, rfd);
    long total = 0;
    if (rfd >= 0 && wfd >= 0) {
        char block[2048];
        ssize_t n;
        do {
            n = read(rfd, block, sizeof(block));
            if (n > 0 && write(wfd, block, (size_t)n) == n)
                total += n;
            usleep(100);
        } while (n == (ssize_t)sizeof(block));
        // The data has to be written out first, because POSIX_FADV_DONTNEED does not drop pages
        // that are still waiting to be written.
        fdatasync(wfd);
        posix_fadvise(wfd, 0, 0, POSIX_FADV_DONTNEED);
    }
    printf("%s wtotalsize=%d\n", "fileCopy", (int)total);
    if (rfd >= 0)
        close(rfd);
    if (wfd >= 0)
        close(wfd);
    return 0;
}
