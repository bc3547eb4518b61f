// One input through zntserver's parsers of outside data: the request-body
// parsers, the URI matcher and the firmware header check. Shared by the
// libFuzzer target and the replay test that CI runs.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// Aborts on a broken property; image_path is a scratch file. Clip notices are
// fuzzed once znt_fuzz_setup_notices has opened the channel (in a private IPC
// namespace, on a board tree).
void znt_fuzz_setup_notices(void);
void znt_fuzz_one(const uint8_t *data, size_t size, const std::string &image_path);
