// The notification channel from recorderd. Least form: the clip notices
// are taken off the queue (so recorderd's sends never back up) and answered
// when their sender waits; the lists do not follow them yet.
#include "gui_msg.h"
#include "znt_pending.h"
#include "zntserver.h"

#include <sys/msg.h>

#include <cerrno>
#include <pthread.h>

namespace {

void *znt_msg_thread(void *)
{
    int failures = 0;
    while (!g_znt.notify_stop) {
        GUI_MSG_BUF rec;
        if (msgrcv(g_znt.notify_qid, &rec, sizeof rec.body, 1, 0) < 0) {
            if (errno != EINTR && ++failures >= 4)
                break;
            continue;
        }
        failures = 0;
        if (rec.body.src == 0 || rec.body.src == 1)
            break;
        if (rec.body.ack == 0 && rec.body.ret != 1) {
            rec.des = rec.body.src;
            rec.body.src = 1;
            msgsnd(g_znt.notify_qid, &rec, sizeof rec.body, 0);
        }
    }
    g_znt.notify_stop = 1;
    return nullptr;
}

} // namespace

void znt_open_notify(void)
{
    g_znt.notify_qid = Zntserver_InitMessage();
    g_znt.notify_shmid = Zntserver_InitSharedMemory();
    if (g_znt.notify_shmid < 0)
        g_znt.notify_stop = 1;
}

int znt_start_msg_thread(void)
{
    pthread_t t;
    if (pthread_create(&t, nullptr, znt_msg_thread, nullptr) != 0)
        return -1;
    pthread_detach(t);
    return 0;
}
