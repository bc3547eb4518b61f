// The card's GPS replay file "gps.log" of any content: with the speed-camera
// function on, each received RMC sentence is replaced by its next line, which
// the receiver's parser and the speed-camera engine then take as the fix.
#include "fuzz_devices.h"

#include "ongps_engine.h"
#include "zv_gps_thr.h"

#include "platform/board_path.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>

namespace {

tarnel_t *g_ctx;
const char kRmc[] = "$GPRMC,080000.00,A,3730.0000,N,12700.0000,E,32.4,45.0,151225,,,A*00\r\n";

std::string with_checksum(const char *s)
{
    std::string t(s);
    unsigned sum = 0;
    size_t star = t.find('*');
    for (size_t i = 1; i < star; ++i)
        sum ^= (unsigned char)t[i];
    char hex[3];
    snprintf(hex, sizeof(hex), "%02X", sum);
    t.replace(star + 1, 2, hex);
    return t;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    g_ctx = fuzz_device_context();
    g_onGpsFunc = 1;
    InitializeLib(nullptr); // no database: the engine only parses
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string path = board_path("/mnt/mmc/gps.log");
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char *>(data), (std::streamsize)size);
    }
    FILE *f = fopen(path.c_str(), "r");
    if (!f)
        return 0;
    g_gps_replay.ongps_fp = f;
    g_gps_replay.ongps_log_f = 1;
    static const std::string rmc = with_checksum(kRmc);
    for (int line = 0; line < 16; ++line) {
        g_ctx->p_gps_data->text_len = 0;
        for (unsigned char c : rmc)
            gps_assemble_byte(g_ctx, &g_gps.as, c, 1, 1);
        char sentence[GPS_PUBLISH_MAX];
        {
            std::lock_guard<std::mutex> lk(g_gps_pub.lock);
            memcpy(sentence, g_gps_pub.sentence, sizeof(sentence));
        }
        sentence[sizeof(sentence) - 1] = 0;
        double lon, lat;
        int course, speed, status;
        ParseRMC(sentence, &lon, &lat, &course, &speed, &status);
    }
    g_gps_replay.ongps_log_f = 0;
    g_gps_replay.ongps_fp = nullptr;
    fclose(f);
    return 0;
}
