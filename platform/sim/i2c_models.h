// Device models behind the simulated I2C buses, in the daemon's own process.
// Each is a register file with an auto-incrementing pointer; knobs under
// sim/ shape what the chips report:
//   tp2825_format  detected video format (CVSTD, 7 = none; default 4)
//   tp2825_loss    1: the decoder reports video loss
//   rear_sensor_id ids the rear sensor reports, one per read, the last repeats
//                  (default 0x31)
//   wren_version   "M.N", the Wren's version registers (default 1.3; 0.0 = none)
//   adc_mv         supply voltage in mV, the ADC at i2c-2 0x51 (default 12600)
//   wren_stuck     1: the Wren never answers the download handshake,
//                  2: it never reports a completed download
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class I2cModel {
public:
    virtual ~I2cModel() = default;
    // A write transfer: the first byte sets the register pointer, the rest
    // are written from there on. False when the device does not acknowledge.
    virtual bool write(const uint8_t *b, size_t n);
    virtual bool read(uint8_t *b, size_t n);
    virtual bool present() const { return true; }

protected:
    virtual uint8_t get(uint8_t reg) { return regs_[reg]; }
    virtual void set(uint8_t reg, uint8_t v) { regs_[reg] = v; }
    uint8_t regs_[256] = {};
    uint8_t ptr_ = 0;
};

// The model at bus/address, or nullptr when nothing answers there.
I2cModel *sim_i2c_model(const std::string &bus, int addr);
// Forgets every model's state (a fresh board).
void sim_i2c_models_reset(void);
