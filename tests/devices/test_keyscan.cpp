// The key decoder and the key inputs of each model.
#include "devices_fixture.h"

#include "jx_keyscan_thr.h"

#include "cbb_globals.h"

#include <string>

namespace {

// A run of identical reads: {key bits, number of reads}.
struct ReadRun {
    // The key inputs as one bit mask: 12 is the keys 4 and 8 held together, 0 is no key.
    int bits;
    int reads;
};

// Each call starts a fresh decoder, so no press leaks from one case into the next. A read that
// completes no code returns 0 and is skipped, and the other results are kept in order.
std::vector<int> decode(const std::vector<ReadRun> &runs)
{
    KeyDecoder d;
    std::vector<int> codes;
    for (const ReadRun &r : runs)
        for (int i = 0; i < r.reads; ++i)
            if (int c = jx_keyscan_decode(&d, r.bits))
                codes.push_back(c);
    return codes;
}

} // namespace

TEST(KeyDecoder, ReadSequencesGiveTheirCodes)
{
    // A press needs four equal reads to count and gives its short code on release. A long press
    // gives the key bits shifted left by eight, once, while still held: 4 becomes 1024, and 12
    // becomes 3072. The 40-read case lies between the two and still ends as a short press.
    const struct {
        const char *what;
        std::vector<ReadRun> runs;
        std::vector<int> codes;
    } cases[] = {
        {"a tap of 100 ms", {{4, 5}, {0, 2}}, {4}},
        {"four pressed reads and a release", {{8, 4}, {0, 1}}, {8}},
        {"three pressed reads are a bounce", {{8, 3}, {0, 1}}, {}},
        {"held 2 s gives the long code once", {{4, 100}, {0, 3}}, {1024}},
        {"held past the short window, released before the long press", {{16, 40}, {0, 1}}, {16}},
        {"a second key a few reads later, held", {{4, 3}, {12, 120}, {0, 1}}, {3072}},
        {"a second key during a short press is dropped", {{4, 3}, {12, 3}, {0, 1}}, {}},
        {"another key while holding ends the press", {{8, 20}, {16, 50}, {0, 1}}, {}},
        {"nothing pressed", {{0, 50}}, {}},
        {"two presses", {{32, 5}, {0, 2}, {32, 5}, {0, 1}}, {32, 32}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(decode(c.runs), c.codes) << c.what;
}

class KeyInputs : public DevicesTest {};

TEST_F(KeyInputs, EachModelReadsItsOwnKeysActiveLow)
{
    // One pin can stand for different keys: 102 is bit 8 on model 16, bit 4 on model 0 and nothing
    // on model 13. A result of 0 means the model does not use that pin.
    const struct {
        int model;
        int pressed_pin;
        int bits;
    } cases[] = {{16, 126, 4}, {16, 102, 8}, {16, 79, 16}, {16, 78, 32}, {13, 126, 4}, {13, 102, 0},
                 {14, 102, 8},  {0, 102, 4},   {0, 126, 0},   {12, 126, 8}};
    for (const auto &c : cases) {
        set_model(c.model);
        set_sim("gpio/" + std::to_string(c.pressed_pin), "0");
        EXPECT_EQ(jx_keyscan_read(), c.bits) << "model " << c.model << " pin " << c.pressed_pin;
        // Released again, or the next case would read two keys at once.
        set_sim("gpio/" + std::to_string(c.pressed_pin), "1");
    }
}

TEST_F(KeyInputs, AScanStepPushesTheCodeAndTheTouchSoundOnWifiModels)
{
    set_model(16);
    g_HWWifiFunc = 1;
    KeyDecoder d;
    set_sim("gpio/102", "0");
    // Five reads are enough for a short press, yet each step returns 0, because the code comes
    // only with the release.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(jx_keyscan_step(ctx_, &d), 0);
    set_sim("gpio/102", "1");
    EXPECT_EQ(jx_keyscan_step(ctx_, &d), 8);
    EXPECT_EQ(key_queue_pop(ctx_), 8);
    EXPECT_EQ(take_voices(), std::vector<int>{34});
    // The volume keys of model 16 make their own sound.
    set_sim("gpio/79", "0");
    for (int i = 0; i < 5; ++i)
        jx_keyscan_step(ctx_, &d);
    set_sim("gpio/79", "1");
    EXPECT_EQ(jx_keyscan_step(ctx_, &d), 16);
    EXPECT_TRUE(take_voices().empty());
}
