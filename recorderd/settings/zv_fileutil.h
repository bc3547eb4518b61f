// Small file helpers shared by the settings and side-file modules. Every path
// is a board path ("/mnt/nand/x"); the helpers root it.
#pragma once
#include "config_data.h"

#include <cstddef>
#include <string>

// True when the board path exists.
bool zv_exists(const char *path);
int file_exists(const char *path);
// Reads up to max bytes; returns the count, or -1 when the file cannot be opened.
long zv_read_file(const char *path, void *buf, size_t max);
// Reads a fixed-size record: the file's first size + 1 bytes go to a buffer
// of their own, and at most size of them into rec, so a longer file shows
// in the count (size + 1) and never writes past the record. The count, or -1
// when the file cannot be opened.
long zv_read_record(const char *path, void *rec, size_t size);
// Reads the whole file (at most max bytes) into out; false when it cannot be opened.
bool zv_read_text(const char *path, std::string &out, size_t max);
// Writes the whole buffer power-safe (temporary file, fsync, rename).
// Returns 0, or -1 when any step fails or is short.
int zv_write_file(const char *path, const void *data, size_t len);
// Deletes the file; returns the unlink() result.
int zv_unlink(const char *path);
// Flushes the file systems ("sync").
void zv_sync(void);
// Runs a shell command and returns its exit code (-1 when it did not end normally).
int zv_shell_status(const std::string &command);
// The SD card (card 0) is present and mounted.
bool zv_sd_usable(void);
// The settings record of the device context, or null before it exists.
CONFIG_DATA *zv_settings(void);
// Sleeps ms milliseconds.
void zv_sleep_ms(int ms);
