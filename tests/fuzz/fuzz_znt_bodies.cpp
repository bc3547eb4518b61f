// zntserver's request-body parsers and key setters, clip notices, the URI matcher and firmware header check on
// arbitrary bytes (the same properties as tests/zntserver's replay test).
#include "znt_fuzz_body.h"

#include "fuzz_board.h"

#include <cstdlib>
#include <string>
#include <unistd.h>

// Clip notices need the channel: a private IPC namespace and a board tree.
extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz_make_board_tree();
    znt_fuzz_setup_notices();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const std::string scratch = [] {
        const char *tmp = getenv("TMPDIR");
        return std::string(tmp && *tmp ? tmp : "/tmp") + "/fuzz_znt." + std::to_string(getpid());
    }();
    znt_fuzz_one(data, size, scratch);
    return 0;
}
