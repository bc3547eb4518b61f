// Installing a package from the SD card: a gzip-compressed tar archive is
// checked and unpacked into a temporary folder first; only a complete unpack
// replaces the installed files.
#pragma once
#include <string>

// Unpacks archive (board path) into dest_dir (board path). Members with an
// absolute path, a ".." component, a link or anything but plain files and
// folders refuse the whole archive. After a complete unpack, remove_old (a
// shell command) runs and the unpacked entries are moved into dest_dir.
// Returns 0, or -1 (the installed files are then untouched).
int zv_install_archive(const char *archive, const char *dest_dir, const std::string &remove_old);
