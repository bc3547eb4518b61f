#include "msg_util.h"

#include <cerrno>
#include <sys/ipc.h>
#include <sys/msg.h>

int Msg_Init(int key)
{
    int id = msgget(key, 0);
    if (id < 0)
        id = msgget(key, IPC_CREAT | 0660);
    return id;
}

int Msg_Send(int id, const void *record, int size)
{
    if (size < 4)
        return -1;
    int r;
    do {
        r = msgsnd(id, record, (size_t)(size - 4), 0);
    } while (r < 0 && errno == EINTR);
    return r;
}

ssize_t msg_rcv_retry(int id, void *record, size_t body_size, long type, int flags)
{
    ssize_t r;
    do {
        r = msgrcv(id, record, body_size, type, flags);
    } while (r < 0 && errno == EINTR);
    return r;
}

int Msg_Receive(int id, int type, void *record, int size)
{
    if (size < 4)
        return -1;
    return (int)msg_rcv_retry(id, record, (size_t)(size - 4), type, 0);
}

int Msg_SendReceive(int id, int type, void *record, int size)
{
    int r = Msg_Send(id, record, size);
    if (r == 0)
        r = Msg_Receive(id, type, record, size);
    return r;
}

int Msg_Remove(int id)
{
    msgctl(id, IPC_RMID, nullptr);
    return 0;
}

int msg_drop_head(int id, long type)
{
    struct {
        long mtype;
        char byte[1];
    } scratch;
    return msg_rcv_retry(id, &scratch, sizeof scratch.byte, type, MSG_NOERROR | IPC_NOWAIT) < 0 ? -1 : 0;
}
