/*
 * Creates, joins and empties System V IPC namespaces. Entering and joining both try the IPC
 * namespace alone first, which needs privilege, then fall back to a user namespace that supplies
 * the capabilities. Joining finds its target through the pid recorded in the tree, and removal
 * walks the kernel's tables of the three kinds of IPC object.
 */
#include "sim_ns.h"

#include <cerrno>
#include <cstdio>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <string>
#include <sys/ipc.h>
#include <sys/msg.h>
#include <sys/sem.h>
#include <sys/shm.h>
#include <unistd.h>

namespace {

int write_file(const char *path, const std::string &text)
{
    int fd = open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    ssize_t n = write(fd, text.data(), text.size());
    close(fd);
    return n == (ssize_t)text.size() ? 0 : -1;
}

int join(int pid, const char *ns, int type)
{
    std::string path = "/proc/" + std::to_string(pid) + "/ns/" + ns;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    int r = setns(fd, type);
    close(fd);
    return r;
}

} // namespace

int sim_enter_private_ipc(void)
{
    if (unshare(CLONE_NEWIPC) == 0)
        return 0;
    // Read before the unshare: in the new user namespace the ids are unmapped until the maps are
    // written.
    uid_t uid = geteuid();
    gid_t gid = getegid();
    if (unshare(CLONE_NEWUSER | CLONE_NEWIPC) != 0)
        return -1;
    // The kernel refuses an unprivileged gid_map write until setgroups is denied. A map of "1000
    // 1000 1" keeps the single id 1000 as itself.
    write_file("/proc/self/setgroups", "deny");
    write_file("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1\n");
    write_file("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1\n");
    return 0;
}

int sim_join_board_ipc(const std::string &root)
{
    FILE *f = fopen((root + "/sim/ipcns.pid").c_str(), "r");
    int pid = 0;
    // Signal 0 only tests for the process. Kill takes 0 and negative numbers for groups of
    // processes, so these are refused first.
    if (!f || fscanf(f, "%d", &pid) != 1 || pid <= 1 || kill(pid, 0) != 0) {
        if (f)
            fclose(f);
        fprintf(stderr, "no simulated board is running on %s\n", root.c_str());
        return -1;
    }
    fclose(f);
    // A board started without root runs in a user namespace of its own.
    if (join(pid, "ipc", CLONE_NEWIPC) == 0)
        return 0;
    if (join(pid, "user", CLONE_NEWUSER) == 0 && join(pid, "ipc", CLONE_NEWIPC) == 0)
        return 0;
    fprintf(stderr, "cannot join the board's IPC namespace: %s\n", strerror(errno));
    return -1;
}

void sim_remove_all_ipc(void)
{
    struct msginfo mi;
    // MSG_INFO returns the highest table index in use, and MSG_STAT turns an index into an id;
    // free slots fail and are passed over.
    int maxq = msgctl(0, MSG_INFO, reinterpret_cast<struct msqid_ds *>(&mi));
    for (int i = 0; i <= maxq; ++i) {
        struct msqid_ds ds;
        int id = msgctl(i, MSG_STAT, &ds);
        if (id >= 0)
            msgctl(id, IPC_RMID, nullptr);
    }
    struct shm_info si;
    int maxs = shmctl(0, SHM_INFO, reinterpret_cast<struct shmid_ds *>(&si));
    for (int i = 0; i <= maxs; ++i) {
        struct shmid_ds ds;
        int id = shmctl(i, SHM_STAT, &ds);
        if (id >= 0)
            shmctl(id, IPC_RMID, nullptr);
    }
    struct seminfo se;
    int maxm = semctl(0, 0, SEM_INFO, reinterpret_cast<struct semid_ds *>(&se));
    for (int i = 0; i <= maxm; ++i) {
        struct semid_ds ds;
        int id = semctl(i, 0, SEM_STAT, &ds);
        if (id >= 0)
            semctl(id, 0, IPC_RMID);
    }
}
