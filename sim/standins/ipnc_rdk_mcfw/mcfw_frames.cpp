/*
 * Holds the AV rings and the luma planes in one mapped file and fills them on demand. No thread
 * produces frames: the newest serial is computed from the monotonic clock, and mcfw_frame renders
 * a frame into its ring slot when it is first asked for. The file must be opened before frames or
 * planes are requested, and serials exist only once the frame clock is started. Slots and the
 * plane toggle are plain globals without a lock, so frame and plane requests belong on one thread.
 */
#include "mcfw_frames.h"

#include "mcfw_pattern.h"
#include "mcfw_plate.h"
#include "sim_picture.h"

#include "platform/physmem.h"
#include "platform/sim_files.h"
#include "platform/wallclock.h"

#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace {

struct Slot {
    int32_t serial = 0; // 0: empty
    int32_t length = 0;
    // Holders of the frame; above zero, a newer frame may not take the slot.
    int locks = 0;
};

const size_t kLumaPlane = (size_t)MCFW_LUMA_W * MCFW_LUMA_H;
// 1920 x 1080 is 2073600 bytes, rounded up to 507 pages or 2076672.
const size_t kLumaStride = (kLumaPlane + 4095) & ~(size_t)4095; // planes start on a page
const size_t kLumaOffset = MCFW_AV_SIZE;
const size_t kTotal = kLumaOffset + 2 * kLumaStride;

uint8_t *g_mem = nullptr;
Slot g_slots[MCFW_STREAMS][MCFW_RING];
bool g_dead[MCFW_STREAMS];
// Negative until the frame clock starts.
int64_t g_start_ms = -1;
int g_luma_next = 0;
bool g_rear_fullhd = false;

// The front camera's plate picture, drawn into a luma plane.
void draw_plate(uint8_t *plane, int width, int height)
{
    // Read anew for each plane, so a changed picture is seen at the next request.
    McfwPlate pic;
    if (!mcfw_plate_load(&pic))
        return;
    for (int r = 0; r < pic.h; ++r) {
        // The picture is placed pixel for pixel; one larger than the plate window can start at a
        // negative position, so what falls outside the plane is skipped.
        int y = pic.y0 + r;
        if (y < 0 || y >= height)
            continue;
        for (int c = 0; c < pic.w; ++c) {
            int x = pic.x0 + c;
            if (x >= 0 && x < width)
                plane[(size_t)y * width + x] = pic.grey[(size_t)r * pic.w + c];
        }
    }
}

// Monotonic, so setting the wall clock does not move the serials.
int64_t mono_ms()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (int64_t)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

// Wall-clock time of a frame: start plus one thirtieth of a second each.
time_t capture_time(int32_t serial)
{
    time_t now = plat_time(nullptr);
    // Serial 31 is due 1000 ms after the start; asked for at 3000 ms it is 2000 ms old and gets
    // the wall time of two seconds ago.
    int64_t age_ms = (mono_ms() - g_start_ms) - (int64_t)(serial - 1) * 1000 / 30;
    return now - (time_t)(age_ms / 1000);
}

// Stream code 1, index 3 is slot 19, at byte 2490368.
size_t slot_offset(int code, int index) { return ((size_t)code * MCFW_RING + (size_t)index) * MCFW_SLOT; }

bool encode(int code, int32_t serial, Slot &slot, size_t off)
{
    std::vector<uint8_t> jpeg;
    // The size is checked before copying, as a larger JPEG would run into the next slot. On
    // failure the slot keeps its old frame.
    if (!mcfw_render_jpeg(code, serial, capture_time(serial), MCFW_FRAME_W, MCFW_FRAME_H, jpeg) ||
        jpeg.size() > MCFW_SLOT)
        return false;
    memcpy(g_mem + off, jpeg.data(), jpeg.size());
    slot.serial = serial;
    slot.length = (int32_t)jpeg.size();
    return true;
}

} // namespace

int mcfw_frames_open(void)
{
    std::string path = plat_physmem_file();
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0660);
    if (fd < 0)
        return -1;
    int r = ftruncate(fd, (off_t)kTotal);
    // The descriptor only served to size the file; the mapping is asked for by physical address.
    close(fd);
    if (r != 0)
        return -1;
    g_mem = static_cast<uint8_t *>(plat_phys_map(PLAT_PHYS_BASE, kTotal));
    return g_mem ? 0 : -1;
}

unsigned long mcfw_region_phys(void) { return PLAT_PHYS_BASE; }

void mcfw_stream_dead(int code)
{
    if (code >= 0 && code < MCFW_STREAMS)
        g_dead[code] = true;
}

void mcfw_frames_start(void)
{
    // A second call keeps the first start, otherwise serials would jump back.
    if (g_start_ms < 0)
        g_start_ms = mono_ms();
}

int32_t mcfw_current_serial(int code)
{
    if (code < 0 || code >= MCFW_STREAMS || g_dead[code] || g_start_ms < 0)
        return -1;
    // Serial 1 exists from 0 ms, serial 2 from 34 ms (34 * 30 / 1000 = 1, plus 1).
    return (int32_t)((mono_ms() - g_start_ms) * 30 / 1000) + 1;
}

// On an error the descriptor is left as it was.
int mcfw_frame(int code, int32_t serial, int lock, AVFrameDesc &d)
{
    int32_t cur = mcfw_current_serial(code);
    if (cur < 0 || serial < 1 || serial > cur)
        return MCFW_RET_ERROR_OP;
    // Serials 1 and 17 share slot 1.
    int index = serial % MCFW_RING;
    Slot &slot = g_slots[code][index];
    size_t off = slot_offset(code, index);
    if (slot.serial != serial) {
        // A release must find its frame still in the slot; it does not encode one.
        if (lock < 0)
            return MCFW_RET_ERROR_OP;
        // With newest serial 20, serials up to 4 are gone and 5 to 20 can still be had.
        if (serial <= cur - MCFW_RING)
            return MCFW_RET_OVERWRITE;
        if (slot.locks > 0 || !encode(code, serial, slot, off)) // the slot is held by an older frame
            return MCFW_RET_NO_MEM;
        slot.locks = 0;
    }
    if (lock > 0)
        slot.locks++;
    else if (lock < 0 && slot.locks > 0)
        slot.locks--;
    // Stream code and serial came in by value, so a caller may pass them from this same
    // descriptor.
    memset(&d, 0, sizeof(d));
    d.word[AVD_OFFSET] = (int32_t)off;
    d.word[AVD_SERIAL] = serial;
    d.word[AVD_LENGTH] = slot.length;
    d.word[3] = MCFW_FRAME_W;
    d.word[4] = MCFW_FRAME_H;
    d.word[AVD_STREAM] = code;
    d.word[6] = 1; // every frame of a JPEG stream is a key frame
    // Milliseconds of the monotonic clock, not wall time.
    d.word[AVD_TIME] = (int32_t)(g_start_ms + (int64_t)(serial - 1) * 1000 / 30);
    return 0;
}

void mcfw_rear_fullhd(bool on) { g_rear_fullhd = on; }

unsigned long mcfw_luma_next(int ch, int *width, int *height, time_t *capture)
{
    int plane = g_luma_next;
    // The two planes take turns, so a plane handed out survives one more request and is drawn over
    // by the second.
    g_luma_next ^= 1;
    size_t off = kLumaOffset + (size_t)plane * kLumaStride;
    int32_t serial = mcfw_current_serial(ch == 0 ? 1 : 2);
    *capture = plat_time(nullptr);
    bool full = ch == 0 || g_rear_fullhd;
    *width = full ? MCFW_LUMA_W : MCFW_REAR_W;
    *height = full ? MCFW_LUMA_H : MCFW_REAR_H;
    // A stream without frames still gets a picture, drawn as serial 0.
    mcfw_render_luma(ch, serial < 0 ? 0 : serial, *capture, g_mem + off, *width, *height);
    if (ch == 0)
        draw_plate(g_mem + off, *width, *height);
    return PLAT_PHYS_BASE + off;
}
