// The OBD sample stream: the line, one client at a time, how a connection
// ends, and the listener opened again for a new access point.
#include "gps_fixture.h"

#include "http_client.h"
#include "read_for.h"
#include "zv_obd_stream.h"

#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// The last number is the sum of the twelve items: 45 + 2100 + 12345 + 12600 + 15 + 1 - 12 + 1 + 3
// + 4 = 27102. The array's own closing NUL is part of the sample, so sizeof gives the length on
// the wire.
const char kSample[] = "$45,2100,12345,12600,15,0,1,0,-12,1,3,4,27102\r\n";

void set_sample_values(gps_obd_record *r)
{
    const int v[] = {45, 2100, 12345, 12600, 15, 0, 1, 0, -12, 1, 3, 4};
    for (int i = 0; i < 12; ++i)
        r->obd[i] = v[i];
}

TEST(ObdSample, LineCarriesTwelveItemsTheirSumAndANul)
{
    gps_obd_record r = {};
    set_sample_values(&r);
    char buf[OBD_SAMPLE_MAX];
    int n = obd_sample_format(&r, buf, sizeof(buf));
    ASSERT_EQ(n, (int)sizeof(kSample));
    // Compared with explicit lengths, since a plain C string comparison would stop before the NUL.
    EXPECT_EQ(std::string(buf, (size_t)n), std::string(kSample, sizeof(kSample)));
}

class ObdStreamTest : public GpsTest {
protected:
    void SetUp() override
    {
        GpsTest::SetUp();
        // Set before the start, because the listener takes its port from the board file when it
        // opens.
        set_sim("obd_port", "0"); // any free port
        set_sample_values(ctx_->p_gps_data);
        ASSERT_EQ(obd_stream_start(ctx_), 0);
        // The listener comes up after the start call has returned; until then the port reads 0.
        // The wait is limited to 2 s.
        for (int i = 0; i < 200 && obd_stream_port() == 0; ++i)
            usleep(10000);
        ASSERT_NE(obd_stream_port(), 0);
    }
    void TearDown() override
    {
        // The stream has to stop before the base class clears away the context it sends from.
        obd_stream_stop();
        GpsTest::TearDown();
    }
    int connect_client()
    {
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        struct sockaddr_in a = {};
        a.sin_family = AF_INET;
        a.sin_port = htons((uint16_t)obd_stream_port());
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(connect(fd, (struct sockaddr *)&a, sizeof(a)), 0);
        return fd;
    }
    static std::string receive(int fd, int ms) { return read_for(fd, ms); }
    static int samples(const std::string &s)
    {
        int n = 0;
        // The length 3 is needed: without it the search text would end at its NUL, and "\r\n"
        // alone would match.
        for (size_t at = 0; (at = s.find(std::string("\r\n\0", 3), at)) != std::string::npos; at += 3)
            ++n;
        return n;
    }
};

TEST_F(ObdStreamTest, FiveSamplesASecondUntilQuitThenTheNextClient)
{
    int a = connect_client();
    int b = connect_client(); // waits in the listen queue
    std::string got = receive(a, 2000);
    EXPECT_EQ(got.compare(0, sizeof(kSample), std::string(kSample, sizeof(kSample))), 0);
    // Five a second for 2 s make ten, with one either way for where the window falls.
    EXPECT_GE(samples(got), 9);
    EXPECT_LE(samples(got), 11);
    EXPECT_TRUE(receive(b, 300).empty()) << "one client at a time";
    // "qu" and "it" in two reads end nothing.
    send(a, "qu", 2, 0);
    // The pause keeps the two sends from being read together, which would make them a whole
    // "quit".
    usleep(100000);
    send(a, "it", 2, 0);
    EXPECT_GE(samples(receive(a, 500)), 1);
    send(a, "quit", 4, 0);
    // Drains the samples sent before the quit took effect, so that the empty read after it proves
    // the end.
    receive(a, 400);
    EXPECT_TRUE(receive(a, 400).empty());
    EXPECT_GE(samples(receive(b, 1000)), 3) << "the next client is served";
    close(a);
    close(b);
}

TEST_F(ObdStreamTest, AClientThatClosesIsReleased)
{
    int a = connect_client();
    EXPECT_GE(samples(receive(a, 500)), 1);
    // Closed without a quit: the server has to notice by itself, or the next client would wait for
    // ever.
    close(a);
    int b = connect_client();
    EXPECT_GE(samples(receive(b, 1000)), 3);
    close(b);
}

// Each switch-on of the access point makes a new interface: the listener is
// opened again on it (here: on the port the board file names now).
TEST_F(ObdStreamTest, TheListenerIsOpenedAgainWhenTheAccessPointComesBack)
{
    int first = obd_stream_port(), next = free_loopback_port();
    ASSERT_NE(next, 0);
    ASSERT_NE(next, first);
    set_sim("obd_port", std::to_string(next));
    // The new port in the board file takes effect only through this call.
    obd_stream_rebind();
    bool moved = false;
    for (int i = 0; i < 500 && !moved; ++i) {
        usleep(10000);
        moved = obd_stream_port() == next;
    }
    ASSERT_TRUE(moved) << "still on port " << first;
    int a = connect_client();
    EXPECT_GE(samples(receive(a, 1000)), 3);
    close(a);
}

// A listener that cannot be bound (no access-point interface yet) is tried
// again until it can.
TEST_F(ObdStreamTest, AListenerThatCannotBeBoundIsTriedAgain)
{
    // Ends the listener that SetUp opened, so that the next start meets the taken port.
    obd_stream_stop();
    int blocker = socket(AF_INET, SOCK_STREAM, 0);
    struct sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(blocker, (struct sockaddr *)&a, sizeof(a)), 0);
    // The blocker was bound to port 0, so its real port has to be asked for.
    socklen_t len = sizeof(a);
    ASSERT_EQ(getsockname(blocker, (struct sockaddr *)&a, &len), 0);
    ASSERT_EQ(listen(blocker, 1), 0);
    int taken = ntohs(a.sin_port);
    set_sim("obd_port", std::to_string(taken));
    ASSERT_EQ(obd_stream_start(ctx_), 0);
    // Time for a first attempt to fail. The start itself returned 0 all the same, as binding is
    // not part of its result.
    usleep(300000);
    EXPECT_EQ(obd_stream_port(), 0) << "the port is taken";
    close(blocker);
    bool up = false;
    for (int i = 0; i < 500 && !up; ++i) {
        usleep(10000);
        up = obd_stream_port() == taken;
    }
    ASSERT_TRUE(up) << "not listening after the port came free";
    int c = connect_client();
    EXPECT_GE(samples(receive(c, 1000)), 3);
    close(c);
}

} // namespace
