// A simulated board run as a person runs it: scripts/sim.sh on a fresh tree
// (in the test program's own IPC namespace), driven and read with cbbsim and
// the tree's files. Clips are short (sim/rfc_clip_ms) so they roll over in
// seconds; the waits are generous limits for a hang, never timing checks.
#pragma once
#include "board_fixture.h"
#include "board_view.h"
#include "sim_clip.h"

#include "config_data.h"

#include <functional>
#include <string>
#include <vector>

class SimBoardTest : public BoardTest {
protected:
    struct Layout {
        int model = 16; // rear camera, Wi-Fi, events on the SD card (one slot)
        int card_mb = 4096;
        int card2_mb = 4096;
    };
    void SetUp() override;
    void TearDown() override;

    // Lays the tree out again (fresh cards) with the short-clip knobs.
    void lay_out(const Layout &layout);
    // The same for a model with the default cards.
    void lay_out_model(int model);
    // Starts the board as scripts/sim.sh does; it runs until quit().
    void boot();
    // Starts the board as scripts/sim.sh does with its touch panel and GUI
    // (a window when DISPLAY is set, else offscreen).
    void boot_with_gui();
    // Lays out a format-free model with a panel and boots it with its GUI:
    // its first start prepares the pools and restarts, then the live view
    // (or already the screen saver over it); false on a hang.
    bool boot_to_live_view(int model);
    // The daemon's own quit (cbbsim quit); the simulator's exit status, or
    // -1 when it did not end.
    int quit();

    // Runs cbbsim on the tree; its output. status gets its exit status.
    std::string cbbsim(const std::vector<std::string> &args, int *status = nullptr) const;
    std::string daemon_log() const;
    // The daemon's log since the board's last start.
    std::string log_of_this_boot() const;
    // Sends a system message with a 4-byte value as the GUI (process 7)
    // would, without waiting for the answer.
    void send_system_message(int cmd, int32_t value) const;
    // The same with a record of length bytes.
    void send_system_record(int cmd, const void *data, int length) const;
    // Board starts recorded in the daemon's log.
    int boots() const;
    // Changes the stopped board's settings record, both copies (NAND and
    // card), as a saved setup would leave them.
    void edit_settings(const std::function<void(CONFIG_DATA &)> &edit) const;
    // Polls pred every 100 ms up to limit_ms (times the sanitizer slowdown);
    // false (with a message naming what) on a hang.
    bool wait_until(const std::function<bool()> &pred, const char *what, int limit_ms = 60000) const;
    // The record mode is entered with shock events armed and a continuous
    // clip of this start has been closed.
    bool wait_recording(int limit_ms = 60000) const;

    // Clips of a kind folder of a card, by name (oldest first).
    std::vector<std::string> clips(int card, const char *kind) const;
    // The closed clips among them of one side ('F' front, 'R' rear).
    std::vector<std::string> closed_clips(int card, const char *kind, char side) const;
    // The GUI's screen (its mode number from cbbsim gui-state), or -1 while
    // dashgui does not answer.
    int gui_mode() const;
    // Waits until dashgui shows mode md; false with a message naming what.
    bool at_screen(int md, const char *what, int limit_ms = 30000) const
    {
        return wait_until([&] { return gui_mode() == md; }, what, limit_ms);
    }
    // How often `what` stands in `text`.
    static int count_of(const std::string &text, const std::string &what);
    // A tap on the panel at a screen pixel.
    void touch(int x, int y) const;

    // Pid of a running process of the board (by its name), or -1.
    int pid_of(const std::string &name) const;

    // Format-free models: the closed clips recorded from a pool of a card
    // ("alwaysF", "eventR" ...), by name.
    std::vector<std::string> closed_pool_clips(int card, const char *pool) const;
    // Shock events ready and a clip of this start handed to the storage
    // manager from the front pool of the first card.
    bool wait_pool_recording(int limit_ms = 150000) const;
    // zntserver's port as it printed it in the log (last start), or -1.
    static int served_port(const std::string &log);
    // boot_with_gui() with the GUI offscreen, whatever the display.
    void boot_offscreen();
    // zntserver's port from its start line in this boot's log (0 before).
    int http_port() const;
    // The gui-state line of a screen ("live", "setup", "list") after its
    // key; empty when there is none.
    std::string gui_line(const char *screen) const;
    // Touches (x, y) until dashgui shows mode md (a touch that only wakes
    // the screen is repeated); false with a message when it does not.
    bool touch_to(int x, int y, int md, int limit_ms = 15000) const;
    // The clip names of zntserver's list (its HTTP reply to the phone).
    std::vector<std::string> http_clip_list() const;
    // dashgui draws its screen when asked (a loaded machine may take a
    // while); a failure with cbbsim's answer when it does not.
    bool gui_answers() const;
    // What the OBD sample stream sends a client until a whole sample line
    // (ending in its NUL) came; empty on a hang.
    std::string obd_stream_sample(int limit_ms = 15000) const;

    // Starts scripts/sim.sh on the tree in a session of its own; its pid.
    pid_t spawn_board(bool gui) const;

    pid_t sim_ = -1;

private:
    void start_board(bool gui);
};

// The file name of a path.
std::string base_name(const std::string &path);
// The frames of a clip (an unreadable file has none).
SimClipFrames clip_frames(const std::string &clip);
// The clips of one camera, of every kind, hold every frame from the first on:
// sorted by their first frame, each starts at most one frame after the
// frames before it end (an event clip's pre-event frames overlap).
void expect_no_lost_frame(const std::vector<std::string> &clips);
// The same for clips read as they were closed (by name).
void expect_no_lost_frame(std::vector<std::pair<SimClipFrames, std::string>> held);
