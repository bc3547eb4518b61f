// Text helpers for FTP addresses and paths. Dormant: nothing in the daemon
// calls them.
#pragma once
#include <cstdint>

struct FtpAddr {
    char host[64];
    uint16_t port;
    char user[32];
    char password[32];
    char path[256];
    int set;
};

enum { FTP_DEFAULT_PORT = 21 };

// The next blank-separated word (a double-quoted word may hold blanks), as
// a heap copy that the next call frees; null at the end.
char *getnextword(const char *text, int cont);
void StripControlChars(char *text);
// Prompts on the terminal and reads a password without echo (static buffer).
char *AskPassword(const char *host);
int parseurl(const char *text, FtpAddr *rec);
// A heap copy of the path with a leading "~" or "~user" expanded.
char *ExpandTilde(const char *path);
void ToUpper(char *text);
void ToLower(char *text);
char *PathDirname(const char *path);
char *PathBasename(const char *path);
