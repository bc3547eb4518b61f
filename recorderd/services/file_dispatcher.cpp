/*
 * Hands a list file to a detached worker thread, which waits for memory, runs the upload program
 * or copies the listed files to the card, and then deletes the list. DoFileDispatch counts a
 * worker under g_count_sem before starting it, and the worker takes itself off the count under the
 * same semaphore as it ends. FTP runs and mail runs each queue on a semaphore of their own; card
 * copies take none. FileDispatcher_Init has to run first, because DoFileDispatch refuses work
 * while the count semaphore is null.
 */
#include "file_dispatcher.h"
#include "safe_file.h"

#include "sem_util.h"

#include "platform/board_path.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <pthread.h>
#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

SemHandl_t g_count_sem = nullptr;
SemHandl_t g_ftp_sem = nullptr;
SemHandl_t g_mail_sem = nullptr;
std::atomic<int> gFileDispCount{0};

// One request on the heap. DoFileDispatch fills it, and once the thread has started the worker
// owns it and frees both path and the struct.
struct DispatchReq {
    int kind; // 0 list file, 1 JPEG snapshot
    char *path;
    int flags;
    pthread_t thread;
    // Nonzero means the files named in the list are deleted along with the list itself.
    int keep;
};

// Runs a program with its arguments, never through a shell. Exit status,
// or -1 when it could not be run.
int run_program(const std::string &prog, const char *arg1, const char *arg2)
{
    std::vector<std::string> args = {prog};
    if (arg1)
        args.push_back(arg1);
    if (arg2)
        args.push_back(arg2);
    pid_t pid = fork();
    if (pid < 0)
        return -1;
    // Child side: argv points into the strings of args, which stay alive until execv replaces the
    // process. _exit leaves without flushing the stdio buffers copied from the parent, and the
    // parent then sees exit status 127.
    if (pid == 0) {
        std::vector<char *> argv;
        for (auto &a : args)
            argv.push_back(&a[0]);
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    // Only a signal is waited through: any other error (ECHILD when someone
    // else reaped the child) never goes away.
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Returns the program's exit status, or -1. With a null path the option is dropped too, so the
// program starts without arguments.
int run_locked(SemHandl_t sem, const char *who, const std::string &prog, const char *opt, const char *path)
{
    printf("Enter %s strFileName[%s]\n", who, path ? path : "");
    SemWait(sem);
    int r = path ? run_program(prog, opt, path) : run_program(prog, nullptr, nullptr);
    SemRelease(sem);
    if (r != 0)
        printf("error return in %s: %d\n", who, r);
    printf("Leave %s\n", who);
    return r;
}

// Reads the list file: a count, then one path per line.
std::vector<std::string> read_list(const char *list_path)
{
    std::vector<std::string> files;
    FILE *f = fopen(board_path(list_path).c_str(), "r");
    if (!f) {
        printf("%s open fail, at %s, %d\n", list_path, "file_dispatcher", __LINE__);
        return files;
    }
    int n = 0;
    char line[64];
    if (fgets(line, sizeof(line), f))
        n = atoi(line);
    // The count is only an upper limit: a count of 5 above three lines gives three paths, and a
    // first line that is not a number gives none.
    for (int i = 0; i < n && fgets(line, sizeof(line), f); ++i) {
        line[strcspn(line, "\r\n")] = '\0';
        files.push_back(line);
    }
    fclose(f);
    return files;
}

long long card_free_kb(void)
{
    struct statvfs vfs;
    if (statvfs(board_path("/mnt/mmc").c_str(), &vfs) != 0)
        return -1;
    // Widening before the multiplication keeps large cards from overflowing 32 bits: 2000000
    // blocks of 4096 bytes are 8192000000 bytes, or 8000000 KB.
    return (long long)vfs.f_bavail * (long long)vfs.f_frsize / 1024;
}


void delete_listed(const char *list_path)
{
    for (const std::string &f : read_list(list_path))
        unlink(board_path(f).c_str());
}

void wait_for_room(const DispatchReq *req)
{
    // GetfreememInfo gives -1 for low memory as well as for a read failure, so both keep the loop
    // waiting, with no time limit. A card request goes ahead as soon as statvfs works on the card,
    // however little room that reports. The worker holds its place in the thread count while it
    // waits.
    for (;;) {
        long mem = GetfreememInfo();
        if (mem >= FILE_DISPATCH_MIN_FREE_KB || ((req->flags & FILE_DISPATCH_TO_SD) && card_free_kb() >= 0)) {
            printf("FileDispatcher check free Memory = %ld Kbyte  \n", mem);
            return;
        }
        printf("Wait free memory (%s).\n", req->path);
        sleep(1);
    }
}

// The flags are tested one by one, so a single request can upload, remove and copy, in that order.
// Their results are not looked at: the list is deleted in either case.
void dispatch_list(DispatchReq *req)
{
    printf("FilePath:%s\n", req->path);
    wait_for_room(req);
    if (req->flags & FILE_DISPATCH_TO_FTP) {
        printf("FILE_DISPATCH_TO_FTP\n");
        RecordToFTP(req->path);
    }
    if (req->flags & FILE_REMOVE_FROM_FTP) {
        printf("FILE_REMOVE_FROM_FTP\n");
        RemoveFromFTP(req->path);
    }
    if (req->flags & FILE_DISPATCH_TO_SD) {
        printf("FILE_DISPATCH_TO_SD\n");
        FileDispatchToCard(req->path);
    }
    // This must come before the unlink below, since delete_listed still reads the list.
    if (req->keep)
        delete_listed(req->path);
    unlink(board_path(req->path).c_str());
}

// Only one destination is served, FTP before mail before card: flags 96 (64 + 32) upload and copy
// nothing to the card.
void dispatch_jpeg(DispatchReq *req)
{
    if (req->flags & JPG_DISPATCH_TO_FTP) {
        printf("JPG_DISPATCH_TO_FTP\n");
        RecordToFTP(nullptr);
    } else if (req->flags & JPG_DISPATCH_TO_SMTP) {
        printf("JPG_DISPATCH_TO_SMTP\n");
        SendByMail(nullptr);
    } else if (req->flags & JPG_DISPATCH_TO_SD) {
        printf("JPG_DISPATCH_TO_SD\n");
        FileDispatchToCard(req->path);
        delete_listed(req->path);
    } else {
        printf("Unknow destination for JPEG\n");
    }
}

void *FileDispatcherThr(void *arg)
{
    DispatchReq *req = static_cast<DispatchReq *>(arg);
    if (req->kind == 0)
        dispatch_list(req);
    else if (req->kind == 1)
        dispatch_jpeg(req);
    else
        printf("Error file type\n");
    // DoFileDispatch holds this semaphore until pthread_create has returned, so waiting here also
    // guarantees that req->thread is filled in before it is used for the detach.
    SemWait(g_count_sem);
    printf("%s: gFileDispCount = %d\n", __func__, gFileDispCount.load());
    gFileDispCount--;
    SemRelease(g_count_sem);
    pthread_detach(req->thread);
    free(req->path);
    free(req);
    return nullptr;
}

void destroy_locks(void)
{
    for (SemHandl_t *s : {&g_count_sem, &g_ftp_sem, &g_mail_sem}) {
        if (*s)
            DestroySem(*s);
        *s = nullptr;
    }
}

} // namespace

int FileDispatcher_Init(void)
{
    // Semaphores that already exist are kept, but the count goes back to 0, so this belongs before
    // any dispatch. If one cannot be made, all three are destroyed.
    for (SemHandl_t *s : {&g_count_sem, &g_ftp_sem, &g_mail_sem}) {
        if (!*s)
            *s = MakeSem();
        if (!*s) {
            destroy_locks();
            return -1;
        }
    }
    gFileDispCount = 0;
    printf("File dispatcher initial success\n");
    return 0;
}

int FileDispatcher_Exit(void)
{
    // Polls once a second until the workers have left, because they still use the semaphores
    // destroyed below.
    while (gFileDispCount > 0)
        sleep(1);
    gFileDispCount = FILE_DISPATCH_MAX_THREADS;
    destroy_locks();
    return 0;
}

// Returns 0 once a worker has started. A refusal for a missing semaphore or a full thread count
// leaves the list file in place, while a failed allocation or thread start deletes it, and with
// keep its files too.
int DoFileDispatch(const char *path, int flags, int keep)
{
    if (!g_count_sem || !path)
        return -1;
    SemWait(g_count_sem);
    printf("%s: gFileDispCount = %d strFilePath[%s]\n", __func__, gFileDispCount.load(), path);
    if (gFileDispCount >= FILE_DISPATCH_MAX_THREADS) {
        printf("File dispatcher threads over limit %d\n", FILE_DISPATCH_MAX_THREADS);
        SemRelease(g_count_sem);
        return -1;
    }
    // calloc leaves kind at 0, so requests made here go through dispatch_list.
    DispatchReq *req = static_cast<DispatchReq *>(calloc(1, sizeof(DispatchReq)));
    char *copy = strdup(path);
    if (!req || !copy) {
        printf("Not enough memory\n");
    } else {
        req->path = copy;
        req->flags = flags;
        req->keep = keep;
        // Counted before the thread exists, as the worker will subtract itself; undone below if
        // the start fails.
        gFileDispCount++;
        if (pthread_create(&req->thread, nullptr, FileDispatcherThr, req) == 0) {
            SemRelease(g_count_sem);
            return 0;
        }
        gFileDispCount--;
        printf("Can not create FileDispatcherThr\n");
    }
    SemRelease(g_count_sem);
    free(copy);
    free(req);
    if (keep)
        delete_listed(path);
    unlink(board_path(path).c_str());
    return -1;
}

int RecordToFTP(const char *path)
{
    // RemoveFromFTP uses the same semaphore, so an upload and a removal do not overlap.
    return run_locked(g_ftp_sem, __func__, board_path("/opt/ipnc/quftp"), "-f", path);
}

int RemoveFromFTP(const char *path)
{
    return run_locked(g_ftp_sem, __func__, board_path("/opt/ipnc/quftp"), "-u", path);
}

int SendByMail(const char *path)
{
    SemWait(g_mail_sem);
    // execv does no PATH search, so the program is looked up in the current working directory.
    int r = run_program("./marlo-mail", path, nullptr);
    SemRelease(g_mail_sem);
    return r;
}

long GetfreememInfo(void)
{
    FILE *f = fopen(board_path("/proc/meminfo").c_str(), "r");
    if (!f) {
        printf("GetfreememInfo open file fail \n");
        return -1;
    }
    char line[128];
    long kb = -1;
    while (fgets(line, sizeof(line), f)) {
        if (sscanf(line, "MemFree: %ld", &kb) == 1)
            break;
    }
    // The error flag has to be read before fclose ends the stream.
    bool err = ferror(f) != 0;
    fclose(f);
    if (err || kb < 0) {
        printf("read device error !!");
        return -1;
    }
    // Low memory is reported like a failure: 2047 KB gives -1, 2048 KB gives 2048.
    if (kb < FILE_DISPATCH_MIN_FREE_KB) {
        printf("Free Memory = %ld Kbyte is not enough \n", kb);
        return -1;
    }
    return kb;
}

int FileDispatchToCard(const char *list_path)
{
    long long free_kb = card_free_kb();
    printf("SD card free space:%lld Kbytes\n", free_kb);
    // read_list returns an empty list for a missing file too; this probe makes a missing list -1
    // and an empty one 0.
    FILE *probe = fopen(board_path(list_path).c_str(), "r");
    if (!probe) {
        printf("%s open fail, at %s, %d\n", list_path, "file_dispatcher", __LINE__);
        return -1;
    }
    fclose(probe);
    for (const std::string &file : read_list(list_path)) {
        struct stat st;
        if (stat(board_path(file).c_str(), &st) != 0) {
            printf("Error on get file <%s> status\n", file.c_str());
            return -1;
        }
        // free_kb is measured once and reduced per file. With 1000 KB free, a first file of 600 KB
        // is copied, and a second one finds 400 KB and ends the run, the first copy staying on the
        // card. If the card could not be measured, free_kb is -1 and the first file already fails.
        if (st.st_size / 1024 > free_kb) {
            printf("Card space not enough\n");
            return -1;
        }
        // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole name is kept.
        // Folders are dropped, so equal names from two folders share one target.
        std::string base = file.substr(file.rfind('/') + 1);
        if (safe_file_copy(board_path(file).c_str(), board_path("/mnt/mmc/" + base).c_str()) != 0)
            return -1;
        free_kb -= st.st_size / 1024;
    }
    return 0;
}

int FileDispatchCount(void) { return gFileDispCount; }
