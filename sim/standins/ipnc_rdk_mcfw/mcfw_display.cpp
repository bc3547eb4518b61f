/*
 * Builds the picture of the LCD's video plane and writes it out as a JPEG, either composed from
 * the cameras or taken frame by frame from the clip being played. Each step first looks at the
 * player: once a clip has been seen running or paused it keeps the screen, and live pictures
 * resume only after a layout is set. Live pictures are rendered at display size, encoded and paced
 * by their own due time. What was last shown lives in McfwDisplay, which starts out disabled, so
 * init has to run before steps have an effect.
 */
#include "mcfw_display.h"

#include "evt_chan_msg.h"

#include "mcfw_frames.h"
#include "mcfw_pattern.h"
#include "mcfw_plate.h"
#include "sim_picture.h"

#include "platform/sim_files.h"
#include "platform/wallclock.h"

#include <algorithm>
#include <string>

namespace {

struct Rect {
    int x, y, w, h;
};

// The front camera's plate, sampled into a picture of the whole frame that
// stands in a w x h rectangle.
void draw_plate(const McfwPlate &pic, uint8_t *rgb, int stride, const Rect &r)
{
    for (int y = 0; y < r.h; ++y) {
        int fy = y * MCFW_LUMA_H / r.h - pic.y0;
        if (fy < 0 || fy >= pic.h)
            continue;
        for (int x = 0; x < r.w; ++x) {
            int fx = x * MCFW_LUMA_W / r.w - pic.x0;
            if (fx < 0 || fx >= pic.w)
                continue;
            uint8_t *p = rgb + (size_t)(r.y + y) * stride + (size_t)(r.x + x) * 3;
            p[0] = p[1] = p[2] = pic.grey[(size_t)fy * pic.w + fx];
        }
    }
}

// One camera's picture into its rectangle of the composed frame; a camera
// without frames is black there.
void draw_camera(bool front, bool live, int32_t serial, time_t capture, const McfwPlate *plate,
                 std::vector<uint8_t> &out, const Rect &r)
{
    const int stride = MCFW_DISPLAY_W * 3;
    std::vector<uint8_t> pic;
    // The front camera is drawn as stream 0 and the rear one as stream 2, already at the
    // rectangle's size, so nothing is scaled afterwards.
    if (live)
        mcfw_render_rgb(front ? 0 : 2, serial, capture, r.w, r.h, pic);
    else
        pic.assign((size_t)r.w * r.h * 3, 0);
    // Copied row by row because the camera picture is packed at r.w pixels while the composed
    // frame has the display's stride.
    for (int y = 0; y < r.h; ++y)
        std::copy_n(&pic[(size_t)y * r.w * 3], (size_t)r.w * 3, &out[(size_t)(r.y + y) * stride + (size_t)r.x * 3]);
    if (front && live && plate)
        draw_plate(*plate, out.data(), stride, r);
}

void publish(const std::vector<uint8_t> &jpeg)
{
    if (sim_write_text(kSimVideoPlane, std::string(jpeg.begin(), jpeg.end())) != 0)
        sim_append_line("mcfw.log", "video plane not written");
}

// The clip's frame at the player's position, when it is a new one.
void show_clip(McfwDisplay &d, const McfwPlayer &p)
{
    // The start counter, not the path, tells a new play, so replaying the same file also reloads
    // the index and publishes its first frame again. A failed index is emptied so that the
    // previous clip's frames are not used.
    if (d.clip_starts != p.starts) {
        d.clip_starts = p.starts;
        d.shown = -1;
        if (sim_clip_index(p.path, &d.index) != 0)
            d.index = SimClipIndex();
    }
    if (d.index.frames.empty() || d.index.us_per_frame == 0)
        return;
    // At 40000 us per frame, 1500 ms is frame 37.
    long at = (long)(p.position_ms * 1000 / d.index.us_per_frame);
    // A stopped clip stands at its full duration, which can be one past the end: 50 such frames
    // last 2000 ms, giving 50, cut to 49.
    at = std::min(at, (long)d.index.frames.size() - 1);
    std::vector<uint8_t> jpeg;
    // A frame that cannot be read leaves the shown number alone, so the next step tries again.
    if (at == d.shown || !sim_clip_frame(p.path, d.index.frames[(size_t)at], &jpeg))
        return;
    d.shown = at;
    publish(jpeg);
}

} // namespace

void mcfw_display_init(McfwDisplay &d, bool front, bool rear)
{
    const std::string panel = sim_read_text("panel", 64);
    // Only the first four characters are compared, so a line end after "none" does no harm.
    d.enabled = !panel.empty() && panel.compare(0, 4, "none") != 0;
    d.front = front;
    d.rear = rear;
}

void mcfw_display_layout(McfwDisplay &d, int layout)
{
    d.layout = layout;
    d.clip = false;
    // Zero makes the new layout due at the next step instead of after the rest of the live period.
    d.next_live_ms = 0;
}

void mcfw_display_compose(const McfwDisplay &d, int32_t serial, time_t capture, std::vector<uint8_t> &rgb)
{
    const int W = MCFW_DISPLAY_W, H = MCFW_DISPLAY_H;
    rgb.assign((size_t)W * H * 3, 0);
    McfwPlate plate;
    const McfwPlate *pl = mcfw_plate_load(&plate) ? &plate : nullptr;
    // Without a rear camera every layout shows the front one.
    const int layout = d.rear ? d.layout : 1;
    // Layouts 2, 3 and 8 to 11 give the rear camera the full picture.
    const bool rearMain = layout == 2 || layout == 3 || (layout >= 8 && layout <= 11);
    auto cam = [&](bool front, const Rect &r) {
        draw_camera(front, front ? d.front : d.rear, serial, capture, pl, rgb, r);
    };
    if (layout == 0) { // side by side
        cam(true, {0, 0, W / 2, H});
        cam(false, {W / 2, 0, W / 2, H});
        return;
    }
    if (layout == 12) { // one above the other
        cam(true, {0, 0, W, H / 2});
        cam(false, {0, H / 2, W, H / 2});
        return;
    }
    // The full picture goes first, since the small one is drawn over it.
    cam(!rearMain, {0, 0, W, H});
    if (layout >= 4 && layout <= 11) { // the other camera in a corner
        // Corners run top right, top left, bottom left, bottom right. Layout 10 gives corner 2:
        // the front camera, 213 x 120, at x 8, y 232.
        const int corner = (layout - 4) % 4, w = W / 3, h = H / 3, m = 8;
        const int x = corner == 1 || corner == 2 ? m : W - w - m;
        const int y = corner >= 2 ? H - h - m : m;
        cam(rearMain, {x, y, w, h});
    }
}

void mcfw_display_step(McfwDisplay &d, const McfwPlayer &p, int64_t now_ms)
{
    if (!d.enabled)
        return;
    const bool playing = p.state == MCFW_PLAY_RUNNING || p.state == MCFW_PLAY_PAUSED;
    // Set again at each step while playing, so a layout chosen during a running or paused clip
    // does not bring back the live picture until the clip has stopped.
    if (playing)
        d.clip = true;
    if (d.clip && p.starts > 0) {
        show_clip(d, p);
        return;
    }
    if (now_ms < d.next_live_ms)
        return;
    // Counted from now and not from the missed due time, so a late step is not followed by a burst
    // of pictures.
    d.next_live_ms = now_ms + MCFW_LIVE_PERIOD_MS;
    std::vector<uint8_t> rgb, jpeg;
    // Both cameras take the serial of stream 0; when that has none, serial 0 is drawn.
    mcfw_display_compose(d, mcfw_current_serial(0) < 0 ? 0 : mcfw_current_serial(0), plat_time(nullptr), rgb);
    if (sim_jpeg_encode(rgb.data(), MCFW_DISPLAY_W, MCFW_DISPLAY_H, 75, nullptr, &jpeg))
        publish(jpeg);
}
