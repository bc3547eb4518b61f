// A board tree with a device context, as start-up leaves it: the settings
// record at its defaults, the model chosen by the test, the state of the
// device modules back at their start values.
#pragma once
#include "board_fixture.h"

#include "devices.h"
#include "jx_audioplay.h"
#include "top_ctrl_thr.h"

#include <vector>

class DevicesTest : public BoardTest {
protected:
    void SetUp() override;
    void TearDown() override;
    void set_model(int model);
    // The voice ids waiting on AUDPLY, taken off the ring.
    std::vector<int> take_voices();
    // A GPIO output as the simulated board holds it (-1 when never written).
    int pin(int n) const;

    tarnel_t *ctx_ = nullptr;
    TopCtrlThread thr_;
};

void no_sleep(int ms);
