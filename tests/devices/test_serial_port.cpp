// The simulated serial ports: opened only while their owner runs, and the
// device models behind them.
#include "board_fixture.h"
#include "read_for.h"

#include "platform/serial.h"
#include "platform/sim_files.h"

#include <cerrno>
#include <chrono>
#include <poll.h>
#include <string>
#include <unistd.h>

namespace {

class SerialPortTest : public BoardTest {
protected:
    // What the port brings within ms, written first when given.
    static std::string exchange(int fd, const std::string &out, int ms)
    {
        if (!out.empty()) {
            EXPECT_EQ(write(fd, out.data(), out.size()), (ssize_t)out.size());
        }
        return read_for(fd, ms);
    }
};

TEST_F(SerialPortTest, PortsOpenOnlyWhileTheirOwnerRuns)
{
    EXPECT_EQ(plat_serial_open("/dev/ttyO2"), -1) << "no owner yet";
    // A record naming a process that is not the owner (wrong start time)
    // or a path outside the pseudo-terminals is refused.
    set_sim("serial/ttyO2", "/dev/pts/0\n1\n0");
    EXPECT_EQ(plat_serial_open("/dev/ttyO2"), -1);
    EXPECT_EQ(errno, ENODEV);
    set_sim("serial/ttyO2", "/dev/tty\n" + std::to_string(getpid()) + "\n" + sim_proc_start_time(getpid()));
    EXPECT_EQ(plat_serial_open("/dev/ttyO2"), -1);
    EXPECT_EQ(plat_serial_open("/etc/passwd"), -1);
    start_standin("serialsim", "/sim/serial/ttyO2");
    int fd = plat_serial_open("/dev/ttyO2");
    ASSERT_GE(fd, 0);
    EXPECT_EQ(plat_serial_setup(fd, 9600, 128, 10), 0);
    close(fd);
}

TEST_F(SerialPortTest, GpsFeedAndAdapterTalk)
{
    std::string feed = root_ + "/sim/feed.nmea";
    write_file(feed, "$GPRMC,080000.00,A,3730.0,N,12700.0,E,1.0,0,151225,,,A*00\n"
                     "$GPRMC,080001.00,A,3730.0,N,12700.0,E,1.0,0,151225,,,A*00\n");
    set_sim("gps_feed", feed);
    start_standin("serialsim", "/sim/serial/ttyO2");
    int gps = plat_serial_open("/dev/ttyO2");
    int obd = plat_serial_open("/dev/ttyO1");
    ASSERT_GE(gps, 0);
    ASSERT_GE(obd, 0);
    std::string got = exchange(gps, "", 1500);
    EXPECT_NE(got.find("$GPRMC,080000.00"), std::string::npos);
    EXPECT_NE(got.find("\r\n"), std::string::npos);
    // The adapter: version at start, then its exact replies and the broadcast.
    std::string hello = exchange(obd, "", 300);
    EXPECT_NE(hello.find("OBD+INF+VER=1.25\r\n"), std::string::npos);
    EXPECT_EQ(exchange(obd, "OBD+SBR+BRP<0\r\n", 300), "OBD+SBR+BRP=OK\r\n");
    EXPECT_EQ(exchange(obd, "OBD+SBR+BRP<1\r\n", 300), "") << "only the exact command";
    set_sim("engine", "0");
    std::string stream = exchange(obd, "OBD+SBR+BRT<250\r\n", 700);
    EXPECT_NE(stream.find("OBD+SBR+BRT=OK\r\n"), std::string::npos);
    EXPECT_NE(stream.find("=0,0,0,12600"), std::string::npos) << stream;
    set_sim("obd_plugged", "0");
    exchange(obd, "", 100);
    EXPECT_EQ(exchange(obd, "OBD+SBR+BRP<0\r\n", 400), "");
    close(gps);
    close(obd);
}

} // namespace
