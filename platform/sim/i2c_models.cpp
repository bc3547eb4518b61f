/*
 * Answers simulated I2C transfers from register arrays held in memory. A lookup by bus and address
 * builds the whole set of models on first use and returns one only if it is present at that
 * moment; the caller then runs write() or read() on it. The base class moves the register pointer,
 * and the chips override single registers or whole transfers where their answers depend on knobs
 * or on earlier writes. State lasts until the reset, after which the next lookup starts afresh.
 */
#include "i2c_models.h"

#include "platform/adc_cal.h"
#include "platform/sim_files.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <sstream>
#include <vector>

bool I2cModel::write(const uint8_t *b, size_t n)
{
    if (n == 0)
        return true;
    // The pointer outlives the transfer, so a register read is a one-byte write followed by a
    // read. Writing {0x10, 1, 2} fills 0x10 and 0x11 and leaves the pointer at 0x12; after 0xFF it
    // wraps to 0.
    ptr_ = b[0];
    for (size_t i = 1; i < n; ++i)
        set(ptr_++, b[i]);
    return true;
}

bool I2cModel::read(uint8_t *b, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        b[i] = get(ptr_++);
    return true;
}

namespace {

class Tp2825 : public I2cModel {
public:
    Tp2825()
    {
        regs_[0xFF] = 0x28;
        regs_[0xFD] = 0x25;
    }

protected:
    uint8_t get(uint8_t reg) override
    {
        long fmt = sim_read_long("tp2825_format", 4) & 7;
        bool loss = sim_read_long("tp2825_loss", 0) != 0;
        if (reg == 0x01)
            return loss ? 0x80 : fmt == 7 ? 0x00 : 0x64;
        // Only the low three bits are replaced: a stored 0xF8 with format 4 reads as 0xFC, and
        // with loss as 0xFF.
        if (reg == 0x03)
            return (uint8_t)((regs_[0x03] & ~7u) | (loss ? 7 : fmt));
        return regs_[reg];
    }
};

// The link bridge: its register 0x21 at 0x97 opens the pass-through to the
// image sensor behind it.
class Bridge : public I2cModel {
public:
    bool passthrough() const { return regs_[0x21] == 0x97; }
};

class Sensor : public I2cModel {
public:
    explicit Sensor(const Bridge &bridge) : bridge_(bridge) {}
    // Checked at every lookup, so the sensor starts or stops acknowledging as soon as the bridge's
    // register changes.
    bool present() const override { return bridge_.passthrough(); }

protected:
    uint8_t get(uint8_t reg) override
    {
        if (reg != 0x00)
            return regs_[reg];
        std::vector<long> ids;
        std::istringstream in(sim_read_text("rear_sensor_id"));
        std::string word;
        while (in >> word)
            ids.push_back(strtol(word.c_str(), nullptr, 0));
        if (ids.empty())
            return 0x31;
        // With "0x31 0x32" in the knob, successive reads give 0x31, 0x32, 0x32. The count only
        // restarts with a model reset.
        size_t i = id_reads_ < ids.size() ? id_reads_ : ids.size() - 1;
        ++id_reads_;
        return (uint8_t)ids[i];
    }

private:
    const Bridge &bridge_;
    size_t id_reads_ = 0;
};

// The Wren image processor: version registers 0xBC/0xBD, the download
// handshake (0x00 = 0x93, 0x01 = 0x51) and the completion mark 0xAA = 0xFC
// once the parameter image ended (0x30 <- 0; 0x40 <- 0x11 after data).
class Wren : public I2cModel {
public:
    bool write(const uint8_t *b, size_t n) override
    {
        // Download chunks are counted without their 0x5A lead byte and never reach the registers
        // or the pointer. Two 33-byte writes count as 64 bytes in 2 chunks.
        if (n > 0 && b[0] == 0x5A) {
            received_ += n - 1;
            ++chunks_;
            sim_write_text("wren_download", std::to_string(received_) + " bytes in " + std::to_string(chunks_) +
                                                " chunks");
            return true;
        }
        if (n == 2 && b[0] == 0x40 && b[1] == 0x11 && received_ > 0)
            complete_ = true;
        // Writing 1 to 0x30 starts a new download, so an earlier completion no longer shows in
        // 0xAA. This write and the completing one are also stored as ordinary register writes
        // below.
        if (n == 2 && b[0] == 0x30 && b[1] == 0x01) {
            received_ = 0;
            chunks_ = 0;
            complete_ = false;
        }
        return I2cModel::write(b, n);
    }

protected:
    uint8_t get(uint8_t reg) override
    {
        long stuck = sim_read_long("wren_stuck", 0);
        int major = 1, minor = 3;
        std::string v = sim_read_text("wren_version");
        // A part that does not parse keeps its default: "2" reads as 2.3.
        if (!v.empty())
            sscanf(v.c_str(), "%d.%d", &major, &minor);
        switch (reg) {
        case 0x00:
            return stuck == 1 ? 0x00 : 0x93;
        case 0x01:
            return stuck == 1 ? 0x00 : 0x51;
        case 0xAA:
            return complete_ && stuck != 2 ? 0xFC : regs_[0xAA];
        case 0xBC:
            return (uint8_t)major;
        case 0xBD:
            return (uint8_t)minor;
        default:
            return regs_[reg];
        }
    }

private:
    size_t received_ = 0;
    size_t chunks_ = 0;
    bool complete_ = false;
};

// The supply ADC: every two-byte read answers sim/adc_mv (mV) as the raw
// reading that the daemon's calibration turns back into that voltage, laid
// out as the chip does (bits 4..11 in the first byte, 0..3 in the second's
// high nibble).
class SupplyAdc : public I2cModel {
public:
    bool read(uint8_t *b, size_t n) override
    {
        // Millivolts become tenths of a volt: 12600 gives 126. A raw value of 0xABC would go out
        // as 0xAB, 0xC0.
        int raw = adc_cal_raw_for((int)(sim_read_long("adc_mv", 12600) / 100));
        for (size_t i = 0; i < n; ++i)
            b[i] = i == 0 ? (uint8_t)(raw >> 4) : i == 1 ? (uint8_t)((raw & 0xF) << 4) : 0;
        return true;
    }
};

struct Models {
    Tp2825 tp2825;
    Bridge bridge;
    I2cModel link;
    // Holds a reference to bridge, so bridge must stay declared before it.
    Sensor sensor{bridge};
    Wren wren;
    SupplyAdc adc;
};

std::mutex g_models_lock;
std::unique_ptr<Models> g_models;

} // namespace

// The returned pointer is owned by g_models and is valid only until the next reset.
I2cModel *sim_i2c_model(const std::string &bus, int addr)
{
    std::lock_guard<std::mutex> lk(g_models_lock);
    if (!g_models)
        g_models.reset(new Models());
    if (bus == "i2c-2")
        return addr == 0x51 ? &g_models->adc : nullptr;
    if (bus != "i2c-4")
        return nullptr;
    I2cModel *m = nullptr;
    switch (addr) {
    case 0x44:
        m = &g_models->tp2825;
        break;
    case 0x60:
        m = &g_models->bridge;
        break;
    case 0x58:
        m = &g_models->link;
        break;
    case 0x32:
        m = &g_models->sensor;
        break;
    case 0x28:
        m = &g_models->wren;
        break;
    default:
        return nullptr;
    }
    return m->present() ? m : nullptr;
}

void sim_i2c_models_reset(void)
{
    std::lock_guard<std::mutex> lk(g_models_lock);
    g_models.reset();
}
