// Whole-file writes that survive a power cut: the data go to a temporary file
// in the same folder, are flushed to the card, and the temporary file is then
// renamed over the old one. A reader finds the old file or the new one, never
// a torn or missing one.
#pragma once
#include <cstddef>

// Steps at which a test can make the write fail as a power cut would.
enum SafeFileStep { SAFE_FILE_AFTER_WRITE = 1, SAFE_FILE_AFTER_FSYNC = 2, SAFE_FILE_AFTER_RENAME = 3 };
// Returns non-zero to stop the write at that step (the process "loses power").
typedef int (*SafeFileHook)(SafeFileStep step, const char *path);

// Writes len bytes to path (a host path, already rooted). Returns 0, or -1
// when any step fails or is short; the old file is then left as it was.
int safe_file_write(const char *path, const void *data, size_t len);
// The same, the new file with the given permission bits (0644 above).
int safe_file_write_mode(const char *path, const void *data, size_t len, unsigned mode);
// Copies a file (host paths) the same power-safe way. Returns 0 or -1.
int safe_file_copy(const char *from, const char *to);
// Test hook for power-cut tests; null restores normal writes.
void safe_file_set_hook(SafeFileHook hook);
