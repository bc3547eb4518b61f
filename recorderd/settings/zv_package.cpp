/*
 * Installs a package in stages: tar lists the members so that their names and types can be
 * checked, the archive is unpacked into a temporary folder, that tree is checked again with lstat,
 * and then the old files are removed and the new entries renamed into place. The temporary folder
 * lies inside the destination, so the final moves are plain renames. The listings go to fixed
 * names in /tmp, so two installs must not run at once.
 */
#include "zv_package.h"

#include "zv_fileutil.h"

#include "platform/board_path.h"

#include <cstdio>
#include <dirent.h>
#include <fstream>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

const char *kNamesList = "/tmp/zv_pkg_names.txt";
const char *kTypesList = "/tmp/zv_pkg_types.txt";

bool read_lines(const char *board_file, std::vector<std::string> &lines)
{
    std::ifstream in(board_path(board_file));
    if (!in)
        return false;
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return true;
}

// A member name that stays inside the folder it is unpacked into.
bool safe_member_name(const std::string &name)
{
    if (name.empty() || name[0] == '/' || name.find('\\') != std::string::npos)
        return false;
    // Walks the name one component at a time: "a/../b" gives "a", then ".." and is refused, while
    // "a..b" is a single component and passes. A folder's trailing slash leaves an empty last
    // component, which is allowed.
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string::npos)
            end = name.size();
        if (name.compare(start, end - start, "..") == 0 && end - start == 2)
            return false;
        start = end + 1;
    }
    return true;
}

// Checks the archive's listing: plain files and folders with safe names only.
bool archive_listing_ok(const char *archive)
{
    std::string a = board_arg(archive);
    // The plain listing gives the names; the verbose one starts each line with the member's type
    // letter. Equal line counts are required below because line i of both must describe the same
    // member.
    if (zv_shell_status("tar -tzf " + a + " > " + board_arg(kNamesList)) != 0 ||
        zv_shell_status("tar -tzvf " + a + " > " + board_arg(kTypesList)) != 0)
        return false;
    std::vector<std::string> names, types;
    bool ok = read_lines(kNamesList, names) && read_lines(kTypesList, types) && names.size() == types.size() &&
              !names.empty();
    for (size_t i = 0; ok && i < names.size(); ++i)
        ok = safe_member_name(names[i]) && !types[i].empty() && (types[i][0] == '-' || types[i][0] == 'd');
    zv_unlink(kNamesList);
    zv_unlink(kTypesList);
    return ok;
}

// Calls fn for each entry of a folder (not "." and ".."); stops at the first
// false. False when the folder cannot be read or fn said so.
bool each_entry(const std::string &dir, const std::function<bool(const std::string &)> &fn)
{
    DIR *d = opendir(dir.c_str());
    if (!d)
        return false;
    bool ok = true;
    while (struct dirent *e = readdir(d)) {
        std::string n = e->d_name;
        if (n != "." && n != ".." && !fn(n)) {
            ok = false;
            break;
        }
    }
    closedir(d);
    return ok;
}

// True when the tree holds only regular files and folders.
bool plain_tree(const std::string &dir)
{
    return each_entry(dir, [&dir](const std::string &n) {
        struct stat st;
        std::string p = dir + "/" + n;
        return lstat(p.c_str(), &st) == 0 && (S_ISREG(st.st_mode) || (S_ISDIR(st.st_mode) && plain_tree(p)));
    });
}

bool move_entries(const std::string &from, const std::string &to)
{
    return each_entry(from, [&](const std::string &n) {
        std::string target = to + "/" + n;
        // rename cannot replace a folder that has content, so a target of the same name is removed
        // first.
        zv_shell_status("rm -rf " + shell_quote(target));
        return rename((from + "/" + n).c_str(), target.c_str()) == 0;
    });
}

} // namespace

int zv_install_archive(const char *archive, const char *dest_dir, const std::string &remove_old)
{
    std::string dest = board_path(dest_dir), tmp = dest + "/.unpack.tmp";
    mkdir(dest.c_str(), 0755);
    // Leftovers of an interrupted run would make the mkdir of the temporary folder fail.
    zv_shell_status("rm -rf " + shell_quote(tmp));
    if (!archive_listing_ok(archive)) {
        printf("[package] %s refused: unsafe or unreadable archive\n", archive);
        return -1;
    }
    bool ok = mkdir(tmp.c_str(), 0755) == 0 &&
              zv_shell_status("tar zxf " + board_arg(archive) + " -C " + shell_quote(tmp)) == 0 && plain_tree(tmp);
    if (ok) {
        // remove_old must not match .unpack.tmp, which holds the new files at this point.
        zv_shell_status(remove_old);
        ok = move_entries(tmp, dest);
    } else {
        printf("[package] %s not installed: unpack failed\n", archive);
    }
    zv_shell_status("rm -rf " + shell_quote(tmp));
    return ok ? 0 : -1;
}
