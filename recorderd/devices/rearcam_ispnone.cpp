// The ISP-less rear camera: its image sensor (0x32) sits behind a link
// bridge (0x60, with a second link device at 0x58) on /dev/i2c-4.
#include "i2c4_bus.h"
#include "rear_i2c.h"
#include "zv_rearcam.h"

#include "devices.h"

#include <cstdio>
#include <cstring>

namespace {

const char *kWho = "I2C ISP None";
RearI2c g_isp;

struct RegVal {
    uint8_t reg, val;
};

// Sent in this order; registers 0x03, 0x2D, 0x40 and 0x8B occur more than once, so the repeats
// belong to the list.
const RegVal kSensorSetup[] = {
    {0x03, 0x00}, {0x2D, 0x01}, {0x03, 0x02}, {0x8B, 0x01}, {0x03, 0x00}, {0x04, 0x02}, {0x05, 0x00}, {0x25, 0x00},
    {0x40, 0x2C}, {0x40, 0x1C}, {0x06, 0x06}, {0x07, 0x71}, {0x08, 0x02}, {0x09, 0xED}, {0x0A, 0x02}, {0x0B, 0xED},
    {0x0C, 0x00}, {0x0D, 0x05}, {0x0E, 0x00}, {0x0F, 0x05}, {0x10, 0x05}, {0x11, 0x04}, {0x12, 0x02}, {0x13, 0xD4},
    {0x14, 0x00}, {0x15, 0x15}, {0x16, 0x02}, {0x17, 0xE9}, {0x2D, 0x01}, {0x29, 0x98}, {0x03, 0x02}, {0x8B, 0x00}};

template <size_t N> void write_all(const RegVal (&list)[N])
{
    for (const RegVal &r : list)
        g_isp.write_reg(r.reg, r.val);
}

// Leaves the sensor at 0x32 selected, so the register writes that follow reach it.
// close_passthrough ends on 0x60, so a later sensor access has to open again first.
void open_passthrough(void)
{
    g_isp.select(0x60);
    g_isp.write_reg(0x03, 0xED);
    g_isp.write_reg(0x21, 0x97);
    g_isp.select(0x32);
}

void close_passthrough(void)
{
    g_isp.select(0x60);
    g_isp.write_reg(0x21, 0x17);
    g_isp.write_reg(0x03, 0xE9);
}

// Writes go to the device selected last, so the order of selects and lists must stay. It ends with
// the pass-through open and the sensor selected, ready for sensor_id_ok.
void link_setup(void)
{
    g_isp.select(0x60);
    write_all<5>({{0x03, 0xED}, {0x06, 0xB0}, {0x07, 0xB0}, {0x08, 0x64}, {0x10, 0x64}});
    g_isp.select(0x58);
    write_all<2>({{0x11, 0x12}, {0x12, 0x12}});
    g_isp.select(0x60);
    write_all<5>({{0x21, 0x97}, {0x4D, 0xC0}, {0x04, 0x03}, {0x06, 0x65}, {0x07, 0x64}});
    g_isp.select(0x32);
}

void reset_pulse(void)
{
    zv_gpio_write(82, 0);
    rear_msleep(10);
    zv_gpio_write(82, 1);
    rear_msleep(10);
}

// The sensor's id, read again after one reset pulse when it is not 0x31.
bool sensor_id_ok(void)
{
    int id = g_isp.read_reg(0x00);
    // A failed read is stored as 0, which does not match 0x31 and so leads to the reset and second
    // try.
    RxRearCamID = id < 0 ? 0 : id;
    printf("ReadI2CData Get Sensor ID:(%x)\n", RxRearCamID.load());
    if (RxRearCamID == 0x31)
        return true;
    reset_pulse();
    id = g_isp.read_reg(0x00);
    RxRearCamID = id < 0 ? 0 : id;
    if (RxRearCamID == 0x31)
        return true;
    RearCamError = 3;
    printf("Get Sensor ID Error:(%x)\n", RxRearCamID.load());
    return false;
}

int send_pkg(const RearPackage &p)
{
    Send_I2CPackage(rearcam_ispnone_fd(), (int)p.count, p.words);
    return 0;
}

} // namespace

// Gives 0 or -1 as an open flag, not the real descriptor; Send_I2CPackage only tests its sign.
int rearcam_ispnone_fd(void) { return g_isp.is_open() ? 0 : -1; }
void rearcam_ispnone_close(void) { g_isp.close(); }

int Send_I2CPackage(int fd, int count, const uint16_t *words)
{
    if (fd < 0 || !g_isp.is_open()) {
        printf("[Send_I2CPackage] No i2c-4 for I2C ISP None\n");
        return -1;
    }
    // During bring-up the flag is -1 and the bus is already held with the pass-through open, so
    // neither is done twice. Afterwards each package does both itself.
    bool shared = RearCamInitialComplete == 1;
    if (shared) {
        i2c4_bus_take(kWho);
        open_passthrough();
    }
    int r = 0;
    // The high byte is the register, the low byte the value: 0x2D01 writes 0x01 to 0x2D. The
    // result is that of the last write.
    for (int i = 0; i < count; ++i)
        r = g_isp.write_reg(words[i] >> 8, words[i] & 0xFF);
    if (shared) {
        close_passthrough();
        i2c4_bus_give();
    }
    return r;
}

// Holds the bus from the first pin change on, and both ways out give it back.
// RearCamInitialComplete becomes 1 only after that, when a sender can take the bus itself.
void RearCamI2C_ISPnone_Initial(void)
{
    i2c4_bus_take(kWho);
    RearCamInitialComplete = -1;
    RearCamError = 0;
    RxRearCamID = 0;
    zv_gpio_write(80, 1);
    zv_gpio_write(83, 1);
    reset_pulse();
    if (g_isp.open_if_closed() != 0) {
        printf("\nNo i2c-4 for I2C ISP None");
        RearCamError = 2;
        i2c4_bus_give();
        return;
    }
    link_setup();
    if (sensor_id_ok()) {
        snprintf(RearCam_Version, sizeof(RearCam_Version), "PC3.1");
        write_all(kSensorSetup);
        rear_msleep(100);
        rearcam_send_setup(send_pkg);
    } else {
        snprintf(RearCam_Version, sizeof(RearCam_Version), "PC Err");
    }
    close_passthrough();
    i2c4_bus_give();
    RearCamInitialComplete = RearCamError == 0 ? 1 : 0;
    printf("RearCamError=%d / RearCamInitialComplete=%d\n", RearCamError.load(), RearCamInitialComplete.load());
    printf("RxRearCamID=0x%02x / RearCam_Version=%s\n", RxRearCamID.load(), RearCam_Version);
}
