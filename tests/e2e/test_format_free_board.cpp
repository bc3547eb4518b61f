// The default model records into its format-free pools: every clip takes its
// clip name in the kind's folder, so the card, the daemon's lists and the
// phone's list show the same clips.
#include "sim_board.h"

#include "child_process.h"

#include <arpa/inet.h>
#include <cstdlib>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

// A port nothing listens on now (the kernel's choice for port 0).
int free_port()
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(a);
    int port = -1;
    if (fd >= 0 && bind(fd, (sockaddr *)&a, sizeof(a)) == 0 && getsockname(fd, (sockaddr *)&a, &len) == 0)
        port = ntohs(a.sin_port);
    if (fd >= 0)
        close(fd);
    return port;
}

std::string http_get(int port, const std::string &path)
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return std::string();
    timeval tv = {5, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string out;
    if (connect(fd, (sockaddr *)&a, sizeof(a)) == 0) {
        std::string req = "GET " + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
        if (write(fd, req.data(), req.size()) == (ssize_t)req.size()) {
            char buf[4096];
            ssize_t n;
            while ((n = read(fd, buf, sizeof(buf))) > 0)
                out.append(buf, n);
        }
    }
    close(fd);
    return out;
}

TEST_F(SimBoardTest, FormatFreeClipsTakeTheirClipNamesAndShowInThePhonesList)
{
    // Clips long enough, and pools large enough, that no clip is recorded
    // over yet: a clip given back for reuse makes the phone's list rescan
    // the folder, which leaves out the clips of the last 150 s.
    Layout layout;
    layout.model = 19;
    layout.card_mb = 8192;
    lay_out(layout);
    set_sim("rfc_clip_ms", "4000");
    int port = free_port();
    ASSERT_GT(port, 0);
    write_file(bp("/opt/ipnc/zntserver.conf"), "listening_port 127.0.0.1:" + std::to_string(port) + "\n");
    unsetenv("DISPLAY"); // the GUI offscreen
    boot_with_gui();
    ASSERT_TRUE(wait_recording(90000));
    ASSERT_TRUE(wait_until([this] { return closed_clips(0, "AlwaysMovie", 'F').size() >= 2; },
                           "two closed front continuous clips", 30000));

    for (const std::string &c : clips(0, "AlwaysMovie"))
        EXPECT_EQ(base_name(c).rfind("alwa_", 0), 0u) << c;

    cbbsim({"shock"});
    ASSERT_TRUE(wait_until([this] { return closed_clips(1, "EventMovie", 'F').size() == 1; },
                           "an event clip on the microSD card", 30000));
    std::string event = base_name(closed_clips(1, "EventMovie", 'F').front());
    EXPECT_EQ(event.rfind("event_", 0), 0u) << event;

    std::string list;
    EXPECT_TRUE(wait_until(
        [&] {
            list = http_get(port, "/makefilelist.xml");
            return list.find("alwa_") != std::string::npos && list.find(event) != std::string::npos;
        },
        "the clips in the phone's list", 15000))
        << list;
    EXPECT_EQ(list.find("DUMMY"), std::string::npos) << list;
}

} // namespace
