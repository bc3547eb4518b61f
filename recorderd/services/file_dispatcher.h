// The file dispatcher: uploads listed files to an FTP server, sends them by
// mail or copies them to the card, in at most two threads. Dormant: nothing
// in the daemon calls it.
#pragma once

enum {
    FILE_DISPATCH_TO_SD = 2,
    FILE_DISPATCH_TO_FTP = 4,
    FILE_REMOVE_FROM_FTP = 8,
    JPG_DISPATCH_TO_SD = 32,
    JPG_DISPATCH_TO_FTP = 64,
    JPG_DISPATCH_TO_SMTP = 128,
    FILE_DISPATCH_MAX_THREADS = 2,
    FILE_DISPATCH_MIN_FREE_KB = 2048,
};

int FileDispatcher_Init(void);
int FileDispatcher_Exit(void);
int DoFileDispatch(const char *path, int flags, int keep);
int RecordToFTP(const char *path);
int RemoveFromFTP(const char *path);
int SendByMail(const char *path);
long GetfreememInfo(void);
// Copies each file of the list into "/mnt/mmc"; 0, or -1 at the first failure.
int FileDispatchToCard(const char *list_path);
// Dispatch threads running now.
int FileDispatchCount(void);
