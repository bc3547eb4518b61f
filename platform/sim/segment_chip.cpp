/*
 * Rebuilds the bytes sent to the display chip from single pin writes and turns its display memory
 * into readable text. A falling strobe starts a transfer, rising clock edges collect its bits, and
 * the rising strobe runs the finished bytes as one command. Memory and the on state outlast a
 * transfer, and the lock in the one shared chip is held through each step, the file write
 * included.
 */
#include "segment_chip.h"

#include "platform/sim_files.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace {

enum { STROBE = 94, CLOCK = 92, DATA = 93 };

struct Chip {
    std::mutex lock;
    bool strobe_low = false;
    int clock = 1;
    int data = 1;
    int bit = 0;
    uint8_t cur = 0;
    std::vector<uint8_t> bytes; // of the transfer in progress
    uint8_t mem[16] = {};
    bool on = false;
};
Chip g_chip;

void render(const Chip &c)
{
    std::string digits, dots;
    for (int i = 0; i < 4; ++i) {
        // Each digit takes two bytes, high byte first: 0x06 and 0x10 give 0x0610, which shows '1'
        // with its dot lit.
        unsigned word = (unsigned)c.mem[2 * i] << 8 | c.mem[2 * i + 1];
        digits += sim_segment_glyph(word);
        dots += (word & 0x10) ? '.' : '-';
    }
    uint8_t icon = c.mem[8];
    std::string icons;
    if (icon & 0x03)
        icons = "colon";
    if (icon & 0x04)
        icons += icons.empty() ? "mic" : ",mic";
    sim_write_text("segment", "\"" + digits + "\" dots " + dots + " icons " + (icons.empty() ? "none" : icons) +
                                  (c.on ? " on\n" : " off\n"));
}

// A whole transfer: a command byte and, after an address command, data.
void transfer(Chip &c)
{
    if (c.bytes.empty())
        return;
    uint8_t cmd = c.bytes[0];
    if ((cmd & 0xF0) == 0xC0) {
        unsigned addr = cmd & 0x0F;
        // The address wraps within the 16 bytes: after command 0xCF the first data byte goes to 15
        // and the second to 0.
        for (size_t i = 1; i < c.bytes.size(); ++i)
            c.mem[(addr++) & 0x0F] = c.bytes[i];
    } else if ((cmd & 0xF0) == 0x80) {
        // Only this command writes the text, so new memory contents stay unseen until it comes;
        // 0x88 turns the display on, 0x80 off.
        c.on = (cmd & 0x08) != 0;
        render(c);
    }
}

} // namespace

char sim_segment_glyph(unsigned word)
{
    static const struct {
        uint16_t w;
        char c;
    } table[] = {{0x3F00, '0'}, {0x0600, '1'}, {0x1B08, '2'}, {0x0F08, '3'}, {0x2608, '4'}, {0x2D08, '5'},
                 {0x3D08, '6'}, {0x2700, '7'}, {0x3F08, '8'}, {0x2F08, '9'}, {0x1E08, 'd'}, {0x0800, '_'},
                 {0x3900, 'C'}, {0x3608, 'H'}, {0x3808, 't'}, {0x3108, 'F'}, {0x3708, 'A'}, {0x3800, 'L'},
                 {0x1C08, 'o'}, {0x1808, 'c'}, {0x3908, 'E'}, {0x2E08, 'y'}, {0x1C00, 'u'}, {0x3700, 'n'},
                 {0x3308, 'P'}, {0x1008, 'r'}, {0x3C08, 'b'}, {0x3E00, 'U'}, {0x0000, ' '}};
    word &= ~0x10u;
    for (const auto &g : table)
        if (g.w == word)
            return g.c;
    return '?';
}

bool sim_segment_feed(int pin, int level)
{
    if (pin != STROBE && pin != CLOCK && pin != DATA)
        return false;
    Chip &c = g_chip;
    std::lock_guard<std::mutex> lk(c.lock);
    if (pin == STROBE) {
        bool low = level == 0;
        if (low && !c.strobe_low) {
            c.bytes.clear();
            c.bit = 0;
            c.cur = 0;
        } else if (!low && c.strobe_low) {
            transfer(c);
        }
        c.strobe_low = low;
        return false;
    }
    if (!c.strobe_low)
        return false;
    if (pin == DATA) {
        c.data = level ? 1 : 0;
    } else {
        // A bit is taken on the rising clock edge, lowest bit first: 0xC0 arrives as six zeros,
        // then two ones.
        if (level && !c.clock) {
            c.cur |= (uint8_t)(c.data << c.bit);
            if (++c.bit == 8) {
                c.bytes.push_back(c.cur);
                c.bit = 0;
                c.cur = 0;
            }
        }
        c.clock = level ? 1 : 0;
    }
    return true;
}
