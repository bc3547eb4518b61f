// Card checks at start-up, mounting as vfat or exFAT, formatting on request
// at the next start, the format prompt, and mounting at run time.
#include "storage_tsk_int.h"

#include "cbb_globals.h"
#include "cbb_log.h"
#include "cbb_wdt.h"
#include "devices.h"
#include "zvgpio_client.h"
#include "jx_utils.h"
#include "zv_config.h"
#include "zv_formatfree.h"

#include "platform/board_path.h"
#include "platform/sdcard.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

// Brings the recorder's cards from power-on to a mounted, usable state, and has them reformatted
// when they are not. check_sdcard reads the slots and runs a pass loop per card, in which
// body_pass unmounts, formats or checks, then mounts and creates the clip folders. A format chosen
// at run time or confirmed by key only stores a flag and restarts the device;
// storage_apply_format_flag turns that flag into g_req_format, which the loop consumes. Both cards
// share one file-system type and cluster size, so these must be settled before check_sdcard runs.
const char *const g_mount_point[MEDIA_MAX] = {"/mnt/mmc", "/mnt/mmc2"};
const char *const g_part_device[MEDIA_MAX] = {"/dev/mmcblk0p1", "/dev/mmcblk1p1"};
const char *const g_disk_device[MEDIA_MAX] = {"/dev/mmcblk0", "/dev/mmcblk1"};

std::atomic<int> g_mmcremoved[MEDIA_MAX] = {{0}, {0}};
std::atomic<int> g_mmc_insert[MEDIA_MAX] = {{1}, {1}};
// Both entries are reset to -1 in check_sdcard once the first slot proves occupied, then set to 0
// and 1 as the cards turn out to be mounted.
std::atomic<int> g_cur_mount[MEDIA_MAX] = {{-1}, {0}};
std::atomic<int> g_sdcard_not_mounted{0};
std::atomic<int> g_mount_rw[MEDIA_MAX] = {{-1}, {-1}};
// Starting value in KB: 7340032 / 1048576 = 7 GiB.
std::atomic<int> g_disk_size_kb[MEDIA_MAX] = {{7340032}, {7340032}};
std::atomic<int> g_format_sd_type{0};
std::atomic<int> format_prompt_state{0};
std::atomic<int> format_fs_choice{0};
std::atomic<int> g_exfat_marker{0};
std::atomic<int> g_card_missing{0};

namespace {

// Cluster sizes in bytes. sdcard_formatFirst passes the exFAT one on in 512-byte sectors: 2097152
// / 512 = 4096.
const int kExfatCluster = 2097152;
const int kVfatCluster = 65536;

// One type for both cards, used by the mount calls here; change it through set_fs so that
// g_clustersize keeps matching it.
char g_fs_type[8] = "vfat";
// The device of each card that the start-up check mounted.
char g_card_device[MEDIA_MAX][32];

void set_fs(int exfat)
{
    snprintf(g_fs_type, sizeof(g_fs_type), "%s", exfat ? "exfat" : "vfat");
    g_clustersize = exfat ? kExfatCluster : kVfatCluster;
}

const char *mount_point_of(int second) { return g_mount_point[second ? 1 : 0]; }

// umount(2) with up to *left attempts, each failure followed by sync and 1 s.
int umount_tries(const char *mp, int *left, bool sync_first, const char *fmt)
{
    // The counter belongs to the caller and only failures lower it. Once it reaches 0, a later
    // call returns -1 without trying to unmount at all.
    while (*left > 0) {
        if (sync_first) {
            sync();
            storage_wait_ms(1000);
        }
        // EINVAL means that nothing is mounted there, which is as good as a successful unmount.
        if (plat_umount(mp) == 0 || errno == EINVAL)
            return 0;
        // The printf may change errno, so it is kept and restored for perror.
        int err = errno;
        --*left;
        printf(fmt, mp, *left);
        errno = err;
        perror("ERROR");
        if (!sync_first) {
            sync();
            storage_wait_ms(1000);
        }
    }
    return -1;
}

// Mounts the whole card, then its partition; returns how many mounts worked.
int mount_card(int card, const char *mp, const char *unknown_disk, const char *unknown_part, int *r1, int *r2)
{
    *r1 = plat_mount(g_disk_device[card], mp, g_fs_type);
    // ENODEV means that the kernel does not know the file-system type; other failures show up only
    // in the caller's status line.
    if (*r1 != 0 && errno == ENODEV)
        printf("[SD] %s - unknown filesystem\n", unknown_disk);
    *r2 = plat_mount(g_part_device[card], mp, g_fs_type);
    if (*r2 != 0 && errno == ENODEV)
        printf("[SD] %s - unknown filesystem\n", unknown_part);
    // Remembers what to remount later. The partition is recorded whenever the whole disk did not
    // mount, even if the partition failed too, so the name counts only when the return value is
    // not 0.
    snprintf(g_card_device[card], sizeof(g_card_device[card]), "%s",
             *r1 == 0 ? g_disk_device[card] : g_part_device[card]);
    return (*r1 == 0) + (*r2 == 0);
}

// Models without a touch screen: the card waits for the confirming key, the
// format flag is stored and the device restarts to format it.
int key_format_prompt(int card)
{
    tarnel_t *dev = storage_dev();
    format_prompt_state = 1;
    storage_wait_format_key(false);
    storage_wait_ms(7000);
    CBB_LOG("AudioVoice(p_ctxt, JX_V_FORMAT_START);\n\n");
    AudioVoice(dev, card ? 46 : 5);
    storage_wait_ms(5000);
    printf("[FORMAT] start!!!");
    // Bits 0 and 1 name the card and bit 2 the file system. The second card with exFAT gives 2 | 1
    // << 2 = 6, which storage_apply_format_flag splits back into request 2 and exFAT 1.
    jxtr_set_formatflag((card ? 2 : 1) | g_exfat << 2);
    CBB_LOG("AudioVoice(p_ctxt, JX_NO_POWER); \n\n");
    AudioVoice(dev, 28);
    storage_wait_ms(10000);
    storage_umount_nand_and_reboot();
    return 0;
}

// The card is unusable: the touch-screen models ask through the GUI
// (reqFormat) and start-up goes on; the others wait for the key.
int format_prompt(CbbContext *ctx, int card, int second)
{
    // With a screen, only the request bit is set (1 first card, 2 second) and start-up continues.
    // The card is left without a lasting mount, because sdcard_mount_loadconfig unmounts it again
    // after reading the configuration.
    if (GUI_HWLcdFunc) {
        g_req_sdcard_format |= card ? 2 : 1;
        printf("[check_sdcard]sdcard_mount_loadconfig\n");
        sdcard_mount_loadconfig(ctx, card, second);
        printf("[check_sdcard]sdcard_mount_loadconfig after\n");
        return 0;
    }
    sdcard_mount_loadconfig(ctx, card, second);
    return key_format_prompt(card);
}

// Lives through all passes of one check_sdcard_body call, so the counters add up over the passes
// instead of starting again in each.
struct BodyState {
    int card;
    int second;
    int bit;
    const char *mp;
    bool was_absent = false;
    int absent_passes = 0;
    int umount_left = 3;
    bool formatted = false;
    int mount_fails = 0;
};

// PASS_AGAIN starts another pass, PASS_DONE ends the check and PASS_PROMPT leads to format_prompt.
// From check_card, PASS_AGAIN means instead that the card is acceptable and body_pass may go on to
// mount it.
enum PassResult { PASS_AGAIN, PASS_DONE, PASS_PROMPT };

// Speaks on the first pass without a card and then on every 100th. With 100 ms of waiting per
// pass, the reminder comes after about 10 s. Setting was_absent makes body_pass restart the device
// once a card appears.
void announce_missing(BodyState *s)
{
    tarnel_t *dev = storage_dev();
    int voice = g_ModelName == 13 ? 13 : 33;
    if (!s->was_absent) {
        zv_gpio_write(95, 0);
        jxtr_SetAudioOutVolume(63, g_ModelName);
        AudioVoice(dev, voice);
    } else if (s->absent_passes % 100 == 0) {
        AudioVoice(dev, voice);
    }
    ++s->absent_passes;
    set_indicate_mode(dev, 5);
    storage_wait_ms(100);
    g_card_missing = 1;
    s->was_absent = true;
}

// A format asked for before the last reboot.
void requested_format(BodyState *s)
{
    tarnel_t *dev = storage_dev();
    char device[32];
    snprintf(device, sizeof(device), "%s", g_part_device[s->card]);
    // Cleared before formatting, so that a further pass checks the card instead of formatting it a
    // second time, whatever the outcome.
    g_req_format &= ~s->bit;
    set_indicate_mode(dev, 4);
    // The partition name copied above is the default; the lookup may put another device name in
    // its place.
    DiskManagerFindDevice(device, s->card);
    DiskManagerGetSizeGB(s->card);
    if (g_exfat)
        exfatDiskManagerGetClusterSize(device);
    else
        DiskManagerGetClusterSize(device);
    format_prompt_state = 2;
    printf("[FORMAT] check_sdcard-start!!!");
    int rc = sdcard_formatFirst(device, s->card, s->second);
    printf("[FORMAT] end!!!g_req_format=%d\n", g_req_format.load());
    // Set whatever rc says. From here on body_pass no longer counts failed mounts towards the
    // prompt, and set_up_mounted leaves the indicator mode alone.
    s->formatted = true;
    if (rc != 0) {
        set_indicate_mode(dev, 5);
        AudioVoice(dev, 29);
        return;
    }
    g_requbootforfree |= s->bit;
    // The announcement waits for the last requested card. With g_req_format 3, the first card
    // leaves 2 and takes the plain 10 s wait; the second leaves 0 and is announced.
    if (g_forfree && g_req_format == 0) {
        AudioVoice(dev, 6);
        storage_wait_ms(3000);
        AudioVoice(dev, 28);
        storage_wait_ms(1000);
    } else {
        storage_wait_ms(10000);
    }
}

// Size and cluster size of a card that was not asked to be formatted.
PassResult check_card(BodyState *s)
{
    char device[32];
    snprintf(device, sizeof(device), "%s", g_part_device[s->card]);
    DiskManagerFindDevice(device, s->card);
    int gb = DiskManagerGetSizeGB(s->card);
    bool need_format;
    if (g_exfat) {
        int cluster = exfatDiskManagerGetClusterSize(device);
        printf("[check_sdcard exfat]nDiskSizeGB=%d nBlockSize=%d byte\n", gb, cluster);
        // exFAT needs exactly the configured cluster size, while vfat below only needs a minimum.
        // A size of 0 GB is no reason to format; it is handled separately further down.
        need_format = gb != 0 && cluster != g_clustersize;
        if (need_format)
            CBB_LOG("needformat !!\n\n");
    } else {
        int cluster = DiskManagerGetClusterSize(device);
        printf("[check_sdcard]nDiskSizeGB=%d nBlockSize=%d\n", gb, cluster);
        // The limits match what sdcard_formatFirst creates: 32 sectors (16384 bytes) below 7 GB,
        // else 128 sectors (65536 bytes). Clusters of 32768 bytes thus pass on a 4 GB card but
        // send a 32 GB card to the prompt.
        need_format = gb != 0 && cluster < (gb < 7 ? 16384 : 65536);
    }
    // A card that reports no size cannot be judged or formatted, so the device announces it and
    // restarts. The return value matters only when a replaced reboot hook comes back.
    if (gb == 0) {
        tarnel_t *dev = storage_dev();
        set_indicate_mode(dev, 5);
        AudioVoice(dev, 33);
        storage_wait_ms(10000);
        storage_umount_nand_and_reboot();
        return PASS_DONE;
    }
    return need_format ? PASS_PROMPT : PASS_AGAIN;
}

// A clip folder of a mounted card; exFAT cards get one remount and retry.
bool clip_folder(const char *mp, const char *name, int card)
{
    if (jxtr_check_directory(mp, name) == 0)
        return true;
    printf("fail to create %s directory \r\n", name);
    if (!g_exfat)
        return false;
    // Uses the device that mount_card recorded, so mount_card must have succeeded for this card
    // first. reMount does not report failure; the second folder check tells whether it helped.
    reMount(mp, g_card_device[card]);
    if (jxtr_check_directory(mp, name) == 0)
        return true;
    printf("remount -> fail to create %s directory \r\n", name);
    return false;
}

PassResult set_up_mounted(BodyState *s)
{
    const char *dev = g_card_device[s->card];
    // A freshly mounted card may report size 0 for a moment. The wait is bounded to 1000 polls, 10
    // us apart, and set-up goes on even if the size stays 0.
    for (int i = 0; i < 1000 && jxtr_get_sdSize(dev) == 0; ++i) {
        CBB_ERR("storage_tsk", "[MMC_MNG]Check sd size\r\n");
        storage_wait_us(10);
    }
    if (s->card == 0) {
        clip_folder(s->mp, "AlwaysMovie", 0);
        if (g_ModelName != 13 && !clip_folder(s->mp, "MotionMovie", 0))
            return PASS_PROMPT;
        if (g_forfree)
            formatfree_create_dirs(0);
        // Event clips get a folder on the first card only while g_EventSDSaveFunc is set;
        // check_sdcard clears it beforehand when a second card is present, which then holds
        // EventMovie.
        if (g_EventSDSaveFunc && !clip_folder(s->mp, "EventMovie", 0))
            return PASS_PROMPT;
    } else {
        if (!clip_folder(s->mp, "EventMovie", 1))
            return PASS_PROMPT;
        if (g_forfree)
            formatfree_create_dirs(1);
    }
    printf("[MMC_MNG]sdcard mount %s~~~\n", s->mp);
    g_card_missing = 0;
    format_prompt_state = 0;
    if (!s->formatted)
        set_indicate_mode(storage_dev(), 0);
    printf("[]check sdcard~End");
    return PASS_DONE;
}

const char *block_size_path(int card) { return card ? "/sys/block/mmcblk1/size" : "/sys/block/mmcblk0/size"; }

// One attempt at the whole sequence. The order matters: presence first, then unmounting, then
// format or check, and mounting last, so that the formatter and the checks do not start before the
// old mount has been tried for removal.
PassResult body_pass(BodyState *s)
{
    bool present = storage_exists(block_size_path(s->card));
    CBB_LOG("SDInsertPath %s -> inserted(%d)\n", block_size_path(s->card), present);
    CBB_LOG("SD2_INSERT_PATH -> testinserted(%d)\n", present);
    if (!present) {
        announce_missing(s);
        return PASS_AGAIN;
    }
    if (s->was_absent) {
        // A card put in while the device asked for one: start again with it.
        storage_umount_nand_and_reboot();
        return PASS_DONE;
    }
    printf("[MMC_MNG]sdcard insert~~~");
    // The three failures allowed by umount_left are shared by all passes; after that, passes go on
    // without unmounting.
    umount_tries(s->mp, &s->umount_left, false, "try umout %s -> %d\n");
    CBB_LOG("DiskManagerFindDevice g_exfat(%d) g_req_sdcard_format=%d g_req_format=0x%x %s\n\n", g_exfat.load(),
            g_req_sdcard_format.load(), g_req_format.load(), s->mp);
    if (g_req_format & s->bit) {
        requested_format(s);
    } else {
        PassResult r = check_card(s);
        if (r != PASS_AGAIN)
            return r;
    }
    printf("FAT_TYPE(%s) g_clustersize=%d need_format=%d\n", g_fs_type, g_clustersize.load(), 0);
    int r1, r2;
    int mounted = mount_card(s->card, s->mp, g_disk_device[s->card], g_part_device[s->card], &r1, &r2);
    printf("[MMC_MNG]mount status %d, %d\n", r1, r2);
    if (mounted)
        return set_up_mounted(s);
    set_indicate_mode(storage_dev(), 1);
    // Each failed pass waits 20 ms, so the prompt comes after 250 failures, at least 5 s. After a
    // format the count is skipped and mounting is retried without limit.
    if (!s->formatted && ++s->mount_fails >= 250) {
        AudioVoice(storage_dev(), 33);
        return PASS_PROMPT;
    }
    storage_wait_ms(20);
    return PASS_AGAIN;
}

// A detect pin the driver fails to read is no reading: the card's block
// device tells whether the slot holds a card (1 = empty, as the pin).
int card_detect_level(int card, int pin)
{
    int level = 0;
    if (zv_gpio_read_checked(pin, &level) == 0)
        return level;
    level = storage_exists(block_size_path(card)) ? 0 : 1;
    CBB_LOG("card %d detect pin %d unreadable, card %s\n", card, pin, level ? "absent" : "present");
    return level;
}

} // namespace

const char *storage_fs_type(void) { return g_fs_type; }

// Polls every 100 ms without a timeout until key 4, 8 or 2048 arrives, repeating the voice prompt
// every 150 passes, about 15 s. format_fs_choice follows g_exfat on each pass, so it is current
// when the key comes. On return format_prompt_state is 2, and the caller has to carry the format
// on.
void storage_wait_format_key(bool from_task)
{
    tarnel_t *dev = storage_dev();
    for (int pass = 0;; ++pass) {
        int key = key_queue_pop(dev);
        format_fs_choice = g_exfat.load();
        if (key == 4 || key == 8 || key == 2048)
            break;
        if (pass % 150 == 0) {
            if (from_task) {
                CBB_LOG("JX_V_FORMAT_STB\n\n");
                // Runs only when called from the task, and only on passes that repeat the prompt,
                // so the interval of 150 passes also sets how often the watchdog is served.
                WdtKeepAliveIfOpen();
            } else {
                printf("JX_V_FORMAT_STB\n");
            }
            AudioVoice(dev, 4);
            set_indicate_mode(dev, 3);
        }
        storage_wait_ms(100);
    }
    format_prompt_state = 2;
    set_indicate_mode(dev, 2);
}

// The marker file's existence alone decides, and type and cluster size are set from it at once.
int beExFat(void)
{
    int exfat = storage_exists("/tmp/exfat.bin") ? 1 : 0;
    set_fs(exfat);
    CBB_LOG("%s g_clustersize=%d\n\n", g_fs_type, g_clustersize.load());
    return exfat;
}

int storage_select_fs(void)
{
    int exfat = beExFat();
    // A model without exFAT support overrides the marker. set_fs then has to run again, since
    // beExFat has already applied the marker's answer.
    if (!g_En_exfat)
        exfat = 0;
    g_exfat = exfat;
    g_exfat_marker = exfat;
    set_fs(exfat);
    return exfat;
}

// Call after storage_select_fs, because the flag is compared with the marker value stored there. A
// negative flag changes nothing. Flag 5 (binary 101) requests the first card with exFAT; if the
// marker said vfat, the request grows to 3.
void storage_apply_format_flag(int flag)
{
    if (flag < 0)
        return;
    g_req_format = flag & 3;
    g_exfat = (flag >> 2) & 1;
    CBB_LOG("g_req_format=%d g_exfat=%d\n\n", g_req_format.load(), g_exfat.load());
    // The type holds for both cards, so changing it means that both must be formatted, not just
    // the one asked for.
    if (g_exfat != g_exfat_marker)
        g_req_format = 3;
    set_fs(g_exfat);
}

// Returns -1 only when the first slot is empty, otherwise 0 even if no card got mounted. Callers
// learn the outcome from g_sdcard_not_mounted, g_cur_mount and g_mount_rw.
int check_sdcard(CbbContext *ctx)
{
    g_mount_rw[0] = DiskIsMountedRW("/mnt/mmc");
    g_mount_rw[1] = DiskIsMountedRW("/mnt/mmc2");
    // The two detect pins swap roles with g_EventSDSaveFunc. They must be picked here, before the
    // flag may be cleared below.
    int pin0 = g_EventSDSaveFunc ? 34 : 38, pin1 = g_EventSDSaveFunc ? 38 : 34;
    g_mmcremoved[0] = card_detect_level(0, pin0);
    g_mmcremoved[1] = card_detect_level(1, pin1);
    g_mmc_insert[0] = 1 - g_mmcremoved[0];
    g_mmc_insert[1] = 1 - g_mmcremoved[1];
    CBB_LOG("g_mmcremoved[0]=%d\n", g_mmcremoved[0].load());
    if (g_mmcremoved[0] == 1) {
        g_sdcard_state = 1;
        return -1;
    }
    bool two_slots = g_ModelName != 13;
    if (two_slots) {
        // Must come before the first card's check, since set_up_mounted reads g_EventSDSaveFunc to
        // decide whether that card gets an event folder.
        if (g_mmcremoved[1] == 1)
            g_sdcard_state = 2;
        else
            g_EventSDSaveFunc = 0;
    }
    CBB_LOG("mnt:%d %d insert:%d %d\n\n", g_mount_rw[0].load(), g_mount_rw[1].load(), g_mmc_insert[0].load(),
            g_mmc_insert[1].load());
    g_cur_mount[0] = -1;
    g_cur_mount[1] = -1;
    check_sdcard_body(ctx, 0, 0);
    // The mount is read back because check_sdcard_body also returns 0 after a prompt, when the
    // card is not mounted. The second card is looked at only if the first one is mounted.
    g_mount_rw[0] = DiskIsMountedRW("/mnt/mmc");
    g_sdcard_not_mounted = g_mount_rw[0] == -1 ? 1 : 0;
    if (g_mount_rw[0] == -1) {
        printf("sd exist but Not mount ");
    } else if (two_slots && g_mmcremoved[1] == 0) {
        check_sdcard_body(ctx, 1, 1);
        g_mount_rw[1] = DiskIsMountedRW("/mnt/mmc2");
        g_cur_mount[0] = 0;
        if (g_mount_rw[1] == -1) {
            // Bit 2 asks for a format of the second card. g_cur_mount[1] stays -1, while the first
            // card is used as normal.
            g_req_sdcard_format |= 2;
            printf("sd OK,micro sd exist but Not mount");
        } else {
            g_cur_mount[1] = 1;
            printf("sd OK,micro sd Ok");
        }
    } else {
        g_cur_mount[0] = 0;
        printf("sd OK,micro sd Not exist");
    }
    CBB_LOG("g_cur_mount[]:(%d %d)  g_mmc_insert:(%d %d)\n\n", g_cur_mount[0].load(), g_cur_mount[1].load(),
            g_mmc_insert[0].load(), g_mmc_insert[1].load());
    return 0;
}

// card selects the device and the request bit, second selects the mount point. The loop has no
// limit of its own: with an empty slot it keeps announcing until a card appears. Its result is 0
// on every path.
int check_sdcard_body(CbbContext *ctx, int card, int second)
{
    BodyState s;
    s.card = card ? 1 : 0;
    s.second = second;
    s.bit = card ? 2 : 1;
    s.mp = mount_point_of(second);
    printf("[]check sdcard~~~~MMCNum(%d) %s\n", card, s.mp);
    for (;;) {
        PassResult r = body_pass(&s);
        if (r == PASS_DONE)
            return 0;
        if (r == PASS_PROMPT)
            return format_prompt(ctx, s.card, second);
    }
}

// Mounts the card just long enough to read the configuration, then unmounts it with up to three
// tries, each after a sync and 1 s. The configuration is loaded even when mounting failed; only
// the return value, 0 or -1, tells the difference.
int sdcard_mount_loadconfig(CbbContext *, int card, int second)
{
    card = card ? 1 : 0;
    const char *mp = mount_point_of(second);
    int r1, r2;
    int mounted = mount_card(card, mp, "/dev/mmcblk1", "/dev/mmcblk0p1", &r1, &r2);
    printf("[MMC_MNG](%d)mount status %d, %d\n", card, r1, r2);
    tarnel_t *dev = storage_dev();
    load_config_data(dev ? dev->p_sys_config : nullptr, 0);
    int left = 3;
    umount_tries(mp, &left, true, "try umout %s-> %d\n");
    return mounted ? 0 : -1;
}

// Formats the device and mounts it. 0 means that both worked, with the card left mounted; -1
// covers a card of size 0, a null device, a failed formatter and seven failed mounts, 1 s apart.
int sdcard_formatFirst(const char *device, int card, int second)
{
    int gb = DiskManagerGetSizeGB(card);
    if (gb == 0 || !device) {
        CBB_ERR("storage_tsk", "SDCARD format fail\n");
        return -1;
    }
    char opts[64];
    std::string cmd;
    if (g_exfat) {
        SetExfatMarker(1);
        // The -s value is in 512-byte sectors: 2097152 / 512 = 4096 for exFAT.
        snprintf(opts, sizeof(opts), "  -n %s  -s%d ", g_HWTovi ? "TOVI" : "ZANTU", g_clustersize / 512);
        cmd = board_arg("/opt/ipnc/mkexfatfs") + opts + board_arg(device);
    } else {
        SetExfatMarker(0);
        const char *label = g_ModelName == 16 ? "UMBRAVEX" : g_HWTovi ? "TOVI" : "ZANTU";
        snprintf(opts, sizeof(opts), " -v -n %s -F 32 -s%d ", label, gb < 7 ? 32 : 128);
        cmd = std::string("mkdosfs") + opts + board_arg(device);
    }
    printf("%s\n", cmd.c_str());
    // The formatter's own exit status decides: a failed format is not a success.
    if (storage_shell(cmd) != 0) {
        CBB_ERR("storage_tsk", "SDCARD format fail\n");
        return -1;
    }
    printf("SDCARD format SUCCESS");
    const char *mp = mount_point_of(second);
    for (int i = 0; i < 7; ++i) {
        if (plat_mount(device, mp, g_fs_type) == 0)
            return 0;
        storage_wait_ms(1000);
    }
    return -1;
}

// Does not format anything itself: it stores the request and restarts, and requested_format does
// the work at the next start. Target 3 with exFAT is stored as 3 | 4 = 7. A target outside 1 to 3
// stores no flag, but the device still restarts.
int do_format(void)
{
    tarnel_t *dev = storage_dev();
    CONFIG_DATA *cfg = storage_config();
    int target = g_format_sd_type;
    uint32_t lang = cfg ? zv_settings_read(cfg->Brightness1) : 0;
    int voice = g_EventSDSaveFunc ? 46 : 5;
    // Targets 2 and 3 have their own voice messages for the settings values 0 and 1; other values
    // keep the general message. Without a configuration the value counts as 0.
    if (target == 2 && lang <= 1)
        voice = lang == 0 ? 7 : 8;
    else if (target == 3 && lang <= 1)
        voice = lang == 0 ? 9 : 10;
    AudioVoice(dev, voice);
    set_indicate_mode(dev, 2);
    storage_wait_ms(3000);
    printf("[FORMAT] start!!!g_format_sd_type=%d g_exfat=%d\n", target, g_exfat.load());
    if (target >= 1 && target <= 3)
        jxtr_set_formatflag(target | g_exfat << 2);
    if (g_forfree)
        WriteForFreeFileByTarget(0, target);
    AudioVoice(dev, 28);
    storage_wait_ms(4000);
    storage_to_reboot();
    return 0;
}

// Returns 1 if the mount point was listed with an existing device and the check was run, else 0.
// The result of fsck is only logged; the disk state becomes DISK_STATE_CHECKED either way.
int Disk_ckeck(const char *mount_point)
{
    FILE *f = mount_point ? fopen(board_path("/proc/mounts").c_str(), "r") : nullptr;
    if (!f)
        return 0;
    int found = 0;
    char line[1024];
    while (fgets(line, sizeof(line), f)) {
        CBB_LOG("buf %s\n\n", line);
        char dev[256], mp[256], type[32];
        // Once one entry has been handled, the remaining lines are only logged, so the check runs
        // at most once per call.
        if (found || sscanf(line, "%255s %255s %31s", dev, mp, type) != 3 || strcmp(mp, mount_point) != 0 ||
            !storage_exists(dev))
            continue;
        int disk = strcmp(mount_point, "/mnt/mmc2") == 0 ? 1 : 0;
        jxtr_system(("mount -t " + std::string(g_fs_type) + " " + board_arg(dev) + " " + board_arg(mount_point) + "\n")
                        .c_str());
        CBB_LOG("disk:%d %s \n", disk, dev);
        StorageMgrSetDiskState(DISK_STATE_CHECKING, disk);
        int status = jxtr_system(("fsck.vfat  -awv " + board_arg(dev) + "\n").c_str());
        CBB_LOG("%s $$$$ SD Card Check(%d) $$$$\n", dev, status);
        StorageMgrSetDiskState(DISK_STATE_CHECKED, disk);
        found = 1;
    }
    fclose(f);
    return found;
}

// Works only on a card listed in /proc/mounts, since its device name is taken from there. The
// return value 0 means that the list could be read, not that a card was found or formatted.
int Disk_format(const char *mount_point)
{
    FILE *f = mount_point ? fopen(board_path("/proc/mounts").c_str(), "r") : nullptr;
    if (!f)
        return -1;
    char line[1024], dev[256], mp[256];
    int disk = mount_point && strcmp(mount_point, "/mnt/mmc2") == 0 ? 1 : 0;
    while (fgets(line, sizeof(line), f)) {
        if (sscanf(line, "%255s %255s", dev, mp) != 2 || strcmp(mp, mount_point) != 0)
            continue;
        // The device name is already copied from the entry, so the card can be unmounted before
        // mkdosfs writes to it.
        jxtr_system(("umount -f  " + board_arg(mount_point) + " \n").c_str());
        StorageMgrSetDiskState(DISK_STATE_FORMATTING, disk);
        int status = jxtr_system(("mkdosfs -n CBB " + board_arg(dev) + "\n").c_str());
        CBB_LOG("$$$$ SD Card Format(%d) $$$$\n", status);
        StorageMgrSetDiskState(DISK_STATE_CHECKED, disk);
        break;
    }
    fclose(f);
    return 0;
}

// Relies on the exit status of mountpoint -q, which is 0 only for a mount point. A failure to run
// the command also counts as not mounted.
int is_mount(int card)
{
    if (storage_shell("mountpoint -q " + board_arg(g_mount_point[card ? 1 : 0])) == 0) {
        CBB_LOG("mounted the sd card(%d)\n", card);
        return 1;
    }
    CBB_LOG("umounted sd card \n");
    return 0;
}

int do_mount_body(int card)
{
    card = card ? 1 : 0;
    printf("\n[do_mount_body](%d)\n", card);
    // The card's own file-system type: an exFAT card never mounts as vfat.
    std::string head = "mount -t " + std::string(g_fs_type) + " ";
    std::string tail = " " + board_arg(g_mount_point[card]) + "\n";
    // Tries the partition first and the whole disk only if that fails, so at most one mount is
    // made; mount_card, in contrast, always tries both.
    if (storage_shell(head + board_arg(g_part_device[card]) + tail) != 0 &&
        storage_shell(head + board_arg(g_disk_device[card]) + tail) != 0) {
        CBB_LOG("SD mount fail\n\n");
        return -1;
    }
    // The clip lists and limits are set up only after a successful mount, on the storage record of
    // the running task.
    StorageMgr_Init(StorageMgr_GetInfo(), card);
    return 0;
}

// Always returns 0; callers must find out for themselves whether the card is back, as clip_folder
// does by trying the folder again. The pauses of 300 and 200 ms let the unmount and the mount
// settle.
int reMount(const char *mount_point, const char *device)
{
    jxtr_system(("umount -f " + board_arg(mount_point ? mount_point : "")).c_str());
    storage_wait_ms(300);
    std::string cmd = "mount -t " + std::string(g_fs_type) + " " + board_arg(device ? device : "") + " " +
                      board_arg(mount_point ? mount_point : "");
    jxtr_system(cmd.c_str());
    CBB_LOG("%s\n", cmd.c_str());
    storage_wait_ms(200);
    return 0;
}
