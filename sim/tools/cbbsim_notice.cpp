// One notice on the GUI channel, so that screens driven by device notices can
// be shown without the device layer. The payload goes into the window of the
// last client id, which the daemon (client 3) never writes.
#include "cbbsim_notice.h"

#include "gui_msg.h"
#include "msg_util.h"
#include "shm_util.h"
#include "sim_ns.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/msg.h>
#include <sys/shm.h>

namespace {

// This one id picks the shared window, fills the record's sender field and is what the wait for an
// answer is given, so the three have to stay the same.
const int kSender = SHM_LAST_PID;

// The notices the daemon's sender sends asking for an answer.
bool asksAnswer(int id)
{
    return id == GUI_PLAYBACK_STATE || id == GUI_FW_NOTIFY || id == GUI_CAM_INSERT || id == GUI_CAM_EXTRACT;
}

// Base 0 lets strtol take decimal, 0x hex and leading-zero octal, so "010" gives 8. errno is
// cleared first because strtol sets it on overflow but never resets it; *out is written only on
// success.
bool parseInt(const std::string &s, long lo, long hi, long *out)
{
    char *end = nullptr;
    errno = 0;
    long v = strtol(s.c_str(), &end, 0);
    if (s.empty() || *end || errno || v < lo || v > hi)
        return false;
    *out = v;
    return true;
}

} // namespace

int cbbsim_gui_notice(const std::string &root, const std::vector<std::string> &args)
{
    long id = 0;
    if (args.size() < 2 || !parseInt(args[1], 0, GUI_MAX, &id)) {
        fprintf(stderr, "gui-notice ID [WORD...]: ID from 0 to %d\n", (int)GUI_MAX);
        return 2;
    }
    std::vector<int32_t> words;
    for (size_t i = 2; i < args.size(); i++) {
        long w = 0;
        if (!parseInt(args[i], INT32_MIN, UINT32_MAX, &w)) {
            fprintf(stderr, "not a 32-bit word: %s\n", args[i].c_str());
            return 2;
        }
        // Going through uint32_t keeps the bit pattern: -1 is stored as 0xffffffff.
        words.push_back((int32_t)(uint32_t)w);
    }
    // A notice without words still carries one zero word, so length is at least 4.
    if (words.empty())
        words.push_back(0);
    const int length = (int)(words.size() * sizeof(int32_t));
    const int offset = ShmWindowOffset(kSender);
    // Bounds the memcpy below, and runs before any channel is touched.
    if (!ShmWindowFits(kSender, offset, length)) {
        fprintf(stderr, "too many words for one notice\n");
        return 1;
    }
    // Has to come before the lookups by key, which resolve in the IPC namespace the process is in
    // at that moment.
    if (sim_join_board_ipc(root) != 0)
        return 1;
    // Without IPC_CREAT both calls only find an existing channel; size 0 accepts a segment of any
    // size.
    const int qid = msgget(GUI_MSG_KEY, 0);
    const int shmid = shmget(GUI_MSG_KEY, 0, 0);
    if (qid < 0 || shmid < 0) {
        fprintf(stderr, "the GUI channel does not exist\n");
        return 1;
    }
    void *base = shmat(shmid, nullptr, 0);
    if (base == (void *)-1) {
        fprintf(stderr, "cannot attach the GUI channel's area: %s\n", strerror(errno));
        return 1;
    }
    // The payload is in place before the record that points to it is sent.
    memcpy(static_cast<char *>(base) + offset, words.data(), length);
    shmdt(base);
    const int ack = asksAnswer((int)id) ? GUI_ACK_YES : GUI_ACK_NO;
    GUI_MSG_BUF rec{};
    rec.des = GUI_MSG_TYPE_NOTICE;
    rec.body = {(int32_t)id, kSender, shmid, length, offset, ack, GUI_RET_ERR};
    if (msg_send_rec(qid, rec, msg_deadline_in(5000)) != 0) {
        fprintf(stderr, "cannot send notice %ld: %s\n", id, strerror(errno));
        return 1;
    }
    printf("GUI notice %ld sent with %zu word(s)\n", id, words.size());
    if (ack == GUI_ACK_YES) {
        // The wait gets the same record, and ret is printed from it. Any answer counts as success
        // here, whatever its ret.
        if (GuiMsgWaitAnswer(qid, kSender, &rec, GUI_ACK_WAIT_MS) != 0) {
            printf("no answer from the GUI\n");
            return 1;
        }
        printf("answered: ret %d\n", rec.body.ret);
    }
    return 0;
}
