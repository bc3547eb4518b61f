// The fuzz target's properties on seeds and on pseudo-random inputs, so CI
// runs them without libFuzzer.
#include "znt_fixture.h"
#include "znt_fuzz_body.h"

#include "znt_fwupdate.h"

#include <zlib.h>

#include <cstring>
#include <random>

using ZntFuzzReplay = BoardTest;

TEST_F(ZntFuzzReplay, SeedsAndRandomInputsKeepTheProperties)
{
    std::string scratch = bp("/tmp/fuzz.img");
    // Done once, ahead of the first znt_fuzz_one call, and it serves all the inputs that follow.
    znt_fuzz_setup_notices();
    std::vector<std::string> seeds = {"", "time=20261217225430", "time=99999999999999", "format_all=1",
                                      "format_sd", "=", "/sdcard/../get_config.xml", std::string(47, '\x16'),
                                      "basic_szPlateNumber=0123456789&cfg_checksum=&wifi_ssid=abc&ssid_length=3",
                                      "folderName=../../..&folderType=1", "20261217"};
    // Clip notices: add and remove, payload in recorderd's window.
    for (int cmd : {1, 2}) {
        // Seven 32-bit words, 28 bytes, go ahead of the item. The first word is 0 in one notice
        // and 1 in the other, and the rest are the same.
        int32_t body[7] = {cmd - 1, 3, 0, 112, 0x3000, 1, 0};
        std::string n(reinterpret_cast<const char *>(body), sizeof body);
        std::string item(112, '\0');
        item.replace(0, 27, "alwa_20200101_000000_F.avi");
        n += item;
        seeds.push_back(n);
    }
    // A header with no payload is already a valid image: totallen equals its own size and the CRC
    // matches. Small edits to it then give inputs that are only just wrong.
    FwImageHeader h = {};
    h.sync = FW_SYNC_WORD;
    h.totallen = sizeof h;
    h.crc = static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef *>(&h), 44));
    seeds.emplace_back(reinterpret_cast<const char *>(&h), sizeof h);
    for (const std::string &s : seeds)
        znt_fuzz_one(reinterpret_cast<const uint8_t *>(s.data()), s.size(), scratch);

    // The fixed start value gives the same 3000 inputs on each run, so a failure can be repeated.
    std::mt19937 rng(20);
    for (int i = 0; i < 3000; ++i) {
        // Edits are made to a copy, so the seeds stay intact, and each input is one to four edits
        // away from one of them.
        std::string s = seeds[rng() % seeds.size()];
        int edits = 1 + static_cast<int>(rng() % 4);
        for (int e = 0; e < edits; ++e) {
            // The position may equal the size, which is valid for an insertion at the end but not
            // for erasing or overwriting, hence the guards below. An empty string can only grow.
            size_t pos = s.empty() ? 0 : rng() % (s.size() + 1);
            switch (rng() % 3) {
            case 0: s.insert(pos, 1, static_cast<char>(rng())); break;
            case 1: if (pos < s.size()) s.erase(pos, 1); break;
            default: if (pos < s.size()) s[pos] = static_cast<char>(rng()); break;
            }
        }
        znt_fuzz_one(reinterpret_cast<const uint8_t *>(s.data()), s.size(), scratch);
    }
    // A valid image built from the seed still passes (the check is live).
    FwImageHeader out;
    // The header h has not been touched since its CRC was set. If this were refused, the
    // rejections in the fuzz runs would prove nothing about the checker.
    std::string good(reinterpret_cast<const char *>(&h), sizeof h);
    write_file(scratch, good);
    EXPECT_EQ(fwimage_checker(scratch.c_str(), &out), 0);
}
