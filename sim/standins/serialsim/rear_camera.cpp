/*
 * Simulates a camera controller that finds checksummed frames in a byte stream and answers them,
 * unless silenced. A frame may arrive in pieces or together with others, so receive() gathers
 * bytes in in_ and takes out whole frames one by one. answer() checks the sum, chooses by the
 * class and command bytes, and wraps the answer with reply().
 */
#include "rear_camera.h"

#include "platform/sim_files.h"

#include <cstdlib>

namespace {

const char kVersion[] = "UC1.02"; // six characters, as the camera sends them

void show_led(int mode)
{
    static const char *const kNames[] = {"off", "on", "parking", "event"};
    // The mode must be 2 to 5, which answer() ensures: 2 gives index 0 and 5 gives index 3.
    std::string line = std::to_string(mode) + " " + kNames[mode - 2];
    // The log first: whoever sees the LED's state finds it in the log too.
    sim_append_line("rear_led.log", line);
    sim_write_text("rear_led", line + "\n");
}

std::string reply(const std::string &data)
{
    std::string f = {'Q', 'r', 'S', 3, (char)data.size()};
    f += data;
    // The sum covers the header and the data and goes out high byte first. For the single data
    // byte 0x01 it is 0x51 + 0x72 + 0x53 + 3 + 1 + 1 = 0x11B, sent as 01 1B.
    unsigned sum = 0;
    for (unsigned char c : f)
        sum += c;
    f += (char)((sum >> 8) & 0xFF);
    f += (char)(sum & 0xFF);
    return f;
}

bool checksum_ok(const std::string &f)
{
    unsigned sum = 0;
    for (size_t i = 0; i + 2 < f.size(); ++i)
        sum += (unsigned char)f[i];
    unsigned got = (unsigned char)f[f.size() - 2] << 8 | (unsigned char)f[f.size() - 1];
    return (sum & 0xFFFF) == got;
}

} // namespace

void RearUartCamera::answer(const std::string &frame, SimPty &port)
{
    if (sim_read_long("rearcam_silent", 0) != 0)
        return;
    if (!checksum_ok(frame)) {
        port.send(reply(std::string(1, '\x01')));
        return;
    }
    int cls = (unsigned char)frame[3];
    int cmd = frame.size() > 5 ? (unsigned char)frame[5] : 0;
    if (cls == 1 && cmd == 6) {
        std::string ids = sim_read_text("rear_sensor_id");
        long id = ids.empty() ? 0x31 : strtol(ids.c_str(), nullptr, 0);
        port.send(reply(std::string(1, (char)id)));
    } else if (cls == 1 && cmd == 7) {
        port.send(reply(kVersion));
    } else if (cls == 1 && cmd >= 2 && cmd <= 5) {
        show_led(cmd);
        port.send(reply(std::string(1, '\0')));
    } else {
        port.send(reply(std::string(1, '\0')));
    }
}

void RearUartCamera::receive(const std::string &bytes, SimPty &port)
{
    in_ += bytes;
    for (;;) {
        size_t q = in_.find("QrM");
        if (q == std::string::npos) {
            // The last two bytes may be the start of a "QrM" whose rest has yet to arrive, so they
            // are kept.
            in_.erase(0, in_.size() > 2 ? in_.size() - 2 : 0);
            return;
        }
        in_.erase(0, q);
        if (in_.size() < 5)
            return;
        // Five header bytes, the data and two checksum bytes: a length byte of 2 makes a frame of
        // 9.
        size_t len = (unsigned char)in_[4] + 7;
        if (in_.size() < len)
            return;
        answer(in_.substr(0, len), port);
        in_.erase(0, len);
    }
}
