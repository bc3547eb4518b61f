// zntserver's request-body parsers and key setters, clip notices, the URI matcher and firmware header check on
// arbitrary bytes (the same properties as tests/zntserver's replay test).
#include "znt_fuzz_body.h"

#include "board_tree.h"
#include "sim_ns.h"

#include <cstdlib>
#include <string>
#include <unistd.h>

// Clip notices need the channel: a private IPC namespace and a board tree.
extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    if (sim_enter_private_ipc() != 0)
        abort();
    char tmpl[] = "/tmp/cbbfuzz.XXXXXX";
    const char *root = mkdtemp(tmpl);
    if (!root || setenv("CBB_ROOT", root, 1) != 0 || sim_layout_tree(root, SimTreeOptions{}) != 0)
        abort();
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
