// zntserver's request-body parsers, URI matcher and firmware header check on
// arbitrary bytes (the same properties as tests/zntserver's replay test).
#include "znt_fuzz_body.h"

#include <cstdlib>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const std::string scratch = [] {
        const char *tmp = getenv("TMPDIR");
        return std::string(tmp && *tmp ? tmp : "/tmp") + "/fuzz_znt." + std::to_string(getpid());
    }();
    znt_fuzz_one(data, size, scratch);
    return 0;
}
