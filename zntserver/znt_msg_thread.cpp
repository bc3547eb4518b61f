// The notification channel from recorderd. Clip notices (added, deleted)
// update the recording lists of the flat layout; a notice that waits is sent
// back to its sender.
#include "znt_msg_thread.h"

#include "msg_util.h"
#include "shm_util.h"
#include "znt_list.h"
#include "zntserver.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <pthread.h>

namespace {

enum { NOTICE_ADD = 1, NOTICE_REMOVE = 2, NOTICE_CARD = 3, NOTICE_FIRMWARE = 4 };
enum { RECORDERD_CLIENT = 3 };

// The payload lies in recorderd's window and fits its record.
bool read_payload(const GUI_MSG_BUF *rec, void *dst, int size)
{
    const int len = rec->body.length;
    const int off = rec->body.offset;
    if (len <= 0 || len > size || !ShmWindowFits(RECORDERD_CLIENT, off, len)) {
        fprintf(stderr, "znt notice %d: payload offset %d length %d refused\n", rec->body.cmd, off, len);
        return false;
    }
    memset(dst, 0, static_cast<size_t>(size));
    return ShareMemReadByMid(g_znt.notify_shmid, off, dst, len) == 0;
}

// The clip of an add or remove notice, by its last name component.
bool read_clip(const GUI_MSG_BUF *rec, zntListItem *clip)
{
    zntListItem raw;
    if (!read_payload(rec, &raw, sizeof raw))
        return false;
    raw.filename[sizeof raw.filename - 1] = '\0';
    if (raw.nRecType < 0 || raw.nRecType >= ZNT_TYPES) {
        fprintf(stderr, "znt notice %d: record type %d dropped\n", rec->body.cmd, raw.nRecType);
        return false;
    }
    memset(clip, 0, sizeof *clip);
    const char *slash = strrchr(raw.filename, '/');
    snprintf(clip->filename, sizeof clip->filename, "%s", slash ? slash + 1 : raw.filename);
    clip->filesize = raw.filesize;
    clip->nRecType = raw.nRecType;
    znt_make_sort_key(clip, clip->nRecType);
    return true;
}

void clip_added(const zntListItem *clip)
{
    std::lock_guard<std::recursive_mutex> lk(g_znt_lists.lock);
    znt_push_front(g_znt_lists.type[clip->nRecType], clip);
    znt_merge_lists();
}

// The oldest clip goes from the tail; any other deletion rescans the type.
void clip_removed(const zntListItem *clip)
{
    std::lock_guard<std::recursive_mutex> lk(g_znt_lists.lock);
    ZntList *list = g_znt_lists.type[clip->nRecType];
    zntListItem tail;
    if (znt_peek_back(list, &tail) && strncmp(tail.filename, clip->filename, sizeof tail.filename) == 0)
        znt_pop_back(list, nullptr);
    else
        znt_rescan_type(clip->nRecType);
    znt_merge_lists();
}

} // namespace

void znt_handle_notice(const GUI_MSG_BUF *rec)
{
    zntListItem clip;
    switch (rec->body.cmd) {
    case NOTICE_ADD:
    case NOTICE_REMOVE:
        if (g_znt.folder_mode || !read_clip(rec, &clip))
            return;
        if (rec->body.cmd == NOTICE_ADD)
            clip_added(&clip);
        else
            clip_removed(&clip);
        return;
    case NOTICE_CARD: {
        int value;
        read_payload(rec, &value, sizeof value);
        return;
    }
    case NOTICE_FIRMWARE: {
        char texts[64 + 16];
        read_payload(rec, texts, sizeof texts);
        return;
    }
    default:
        return;
    }
}

void *znt_msg_thread(void *)
{
    int failures = 0;
    while (!g_znt.notify_stop) {
        GUI_MSG_BUF rec;
        // An oversize record is dropped and a signal waited through inside.
        if (msg_recv_rec(g_znt.notify_qid, rec, GUI_MSG_TYPE_NOTICE, MSG_FOREVER) < 0) {
            if (++failures >= 4)
                break;
            continue;
        }
        failures = 0;
        if (rec.body.src == 0 || rec.body.src == 1)
            break;
        znt_handle_notice(&rec);
        if (rec.body.ack == 0 && rec.body.ret != 1) {
            rec.des = rec.body.src;
            rec.body.src = 1;
            // Never waits; never to the notices' own type.
            const long reads[] = {GUI_MSG_TYPE_NOTICE};
            msg_reply_rec(g_znt.notify_qid, rec, reads);
        }
    }
    g_znt.notify_stop = 1;
    return nullptr;
}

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
