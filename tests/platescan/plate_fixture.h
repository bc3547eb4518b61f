// A board tree with simulated physical memory, a scripted plate reader in
// place of the real one, and a peer on the plate queue that acknowledges
// platescan's reports as recorderd does and keeps them.
#pragma once
#include "board_fixture.h"

#include "ANPRRecognizer.h"
#include "ctrl_msg.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// What the scripted reader was asked and what it answers.
struct ReaderScript {
    bool init_ok = true;
    std::vector<_ANPR_RESULT> answer;
    int calls = 0;
    int inits = 0;
    cv::Rect last_window;
    cv::Size last_image;
    int last_min_height = -1, last_max_height = -1;
};

_ANPR_RESULT plate_result(const char *text, float score, int x = 10, int y = 20, int w = 100, int h = 30);

class PlateTest : public BoardTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Creates sim/physmem of the given size, filled with value.
    void make_physmem(size_t bytes, uint8_t value = 128);
    // Physical address of a byte offset of the simulated memory.
    static int phys(size_t offset);
    // Opens the plate queue and starts the recorderd peer.
    void start_peer();
    // Reports received so far.
    std::vector<ctrl_msg> reports();
    // Files of a board folder, by name.
    std::vector<std::string> files(const std::string &board_folder) const;

    ReaderScript script_;

private:
    std::thread peer_;
    std::atomic<bool> stop_{false};
    std::mutex lock_;
    std::vector<ctrl_msg> reports_;
};
