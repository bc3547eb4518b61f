/*
 * Places absolute board paths under the folder named by CBB_ROOT and quotes them for shell
 * commands. Relative paths stay unchanged, as do all paths when the variable is unset.
 */
#include "platform/board_path.h"

#include <cstdlib>
#include <cstring>

std::string board_root()
{
    const char *root = getenv("CBB_ROOT");
    if (!root)
        return std::string();
    std::string r(root);
    // The path brings its own slash: "/tmp/b/" and "/dev/x" give "/tmp/b/dev/x", and a root of "/"
    // becomes empty.
    while (!r.empty() && r.back() == '/')
        r.pop_back();
    return r;
}

std::string board_path(const std::string &path)
{
    if (path.empty() || path[0] != '/')
        return path;
    return board_root() + path;
}

int board_path_buf(char *out, size_t size, const char *path)
{
    if (!out || size == 0 || !path)
        return -1;
    std::string p = board_path(path);
    // The NUL needs a byte too, so a path of exactly size characters is refused.
    if (p.size() >= size) {
        out[0] = '\0';
        return -1;
    }
    memcpy(out, p.c_str(), p.size() + 1);
    return 0;
}

std::string shell_quote(const std::string &text)
{
    std::string q = "'";
    for (char c : text) {
        // Nothing can be escaped inside single quotes, so the quoting is closed, an escaped quote
        // added and the quoting opened again.
        if (c == '\'')
            q += "'\\''";
        else
            q += c;
    }
    q += "'";
    return q;
}

std::string board_arg(const std::string &path)
{
    return shell_quote(board_path(path));
}
