// Stand-in for the board's device-manager daemon: serves the request queue of
// key 0x32335, answers queries from the simulator's files, and notifies the
// started clients' listeners of card, power and composite-output changes.
// A client that starts is told the state of the SD card first, as a card
// found at boot.
//
// Knobs (files under sim/): devmgr_no_marker (never signal readiness),
// devmgr_silent (never answer a request).
#include "devmgr_msg.h"
#include "gsensor_model.h"
#include "msg_util.h"

#include "platform/board_path.h"
#include "platform/plat_init.h"
#include "platform/sim_card.h"
#include "platform/sim_files.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <map>
#include <sys/msg.h>
#include <unistd.h>

namespace {

// Device types and sources of the notifications.
enum { DEV_GSENSOR = 1, DEV_POWER = 2, DEV_CARD = 4, DEV_COMPOSITE = 16 };
// A source has meaning only together with its device type.
enum { SRC_POWER_OFF = 4, SRC_CARD_IN = 1, SRC_CARD_OUT = 0 };
enum { QUERY_GSENSOR = 0, QUERY_POWER = 1, QUERY_CARDS = 2 };

std::atomic<int> g_stop{0};

// Made by the open command under a new handle. Until the start command sets the flag, notify
// passes over the client's listeners.
struct Client {
    bool started = false;
    std::map<int, int> props; // event type -> first property word
};
struct Listener {
    int handle;
    int qid;
    int mask;
};

// All state of the daemon, used from the main loop only. The card, dc and composite fields hold
// the inputs as last seen, and watch_inputs sends a notice when a file differs from them.
struct Server {
    int qid = -1;
    int next_handle = 1;
    int next_listener = 1;
    std::map<int, Client> clients;
    std::map<int, Listener> listeners;
    long card_removed[2] = {0, 0};
    long dc = 1;
    long composite = 0;
    bool silent = false; // sim/devmgr_silent: answer nothing (looked at with the inputs)
};

// Fields are copied with memcpy because the message bodies are plain byte arrays, where a cast to
// int32_t could break alignment and aliasing rules. The byte order is the host's.
void put32(uint8_t *p, int off, int32_t v) { memcpy(p + off, &v, 4); }
int32_t get32(const uint8_t *p, int off)
{
    int32_t v;
    memcpy(&v, p + off, 4);
    return v;
}

long card_removed(int n) { return sim_read_long("card_removed/" + std::to_string(n), 0); }

// The query type is at payload offset 12, and the answer starts at the same offset of the reply.
// An unknown type gives result -1.
void answer_query(const DevMgrBody &req, DevMgrBody &rep)
{
    int type = get32(req.payload, 12);
    if (type == QUERY_GSENSOR) {
        int32_t sample[4];
        gsensor_model_sample(sample);
        // A 1 comes first, then the four sample words at offsets 16, 20, 24 and 28.
        put32(rep.reply, 12, 1);
        for (int i = 0; i < 4; i++)
            put32(rep.reply, 16 + 4 * i, sample[i]);
    } else if (type == QUERY_POWER) {
        put32(rep.reply, 12, (int32_t)sim_read_long("gpio/111", 1));
    } else if (type == QUERY_CARDS) {
        // Bit 0 stands for card 0 and bit 1 for card 1: both in gives 3, only card 1 in gives 2.
        put32(rep.reply, 12, (card_removed(0) ? 0 : 1) | (card_removed(1) ? 0 : 2));
    } else {
        rep.result = -1;
    }
}

// The SD card's state as found at boot, to the listeners of one client.
void report_boot_state(Server &s, int handle)
{
    bool present = sim_card_present(0) && !card_removed(0);
    printf("devmgr: client %d told the SD card is %s\n", handle, present ? "in" : "out");
    for (const auto &l : s.listeners) {
        if (l.second.handle != handle)
            continue;
        DevMgrNoti n;
        n.mtype = DEV_CARD;
        n.body.source = present ? SRC_CARD_IN : SRC_CARD_OUT;
        msg_send_rec(l.second.qid, n, MSG_NOW);
    }
}

// Handles one request and sends one reply, built as a copy of the request with the reply area
// zeroed. Commands that need a handle find it at payload offset 0.
void serve(Server &s, const DevMgrMsg &req)
{
    DevMgrMsg rep;
    memset(&rep, 0, sizeof(rep));
    // The reply goes back on the request queue, so its type is the client's id, by which the
    // client can pick it out.
    rep.mtype = req.body.client_id;
    rep.body = req.body;
    memset(rep.body.reply, 0, sizeof(rep.body.reply));
    rep.body.result = 0;
    const uint8_t *p = req.body.payload;
    int handle = get32(p, 0);
    switch (req.body.cmd) {
    case DEVMGR_CMD_OPEN:
        handle = s.next_handle++;
        s.clients[handle] = Client();
        put32(rep.body.reply, 0, handle);
        break;
    case DEVMGR_CMD_CLOSE:
        s.clients.erase(handle);
        // The client's listeners go with it; erase returns the next iterator, which keeps the loop
        // valid while it removes entries.
        for (auto it = s.listeners.begin(); it != s.listeners.end();)
            it = it->second.handle == handle ? s.listeners.erase(it) : std::next(it);
        break;
    case DEVMGR_CMD_START:
    case DEVMGR_CMD_STOP:
        s.clients[handle].started = req.body.cmd == DEVMGR_CMD_START;
        break;
    case DEVMGR_CMD_SET_PROPERTY:
        s.clients[handle].props[get32(p, 8)] = get32(p, 24);
        break;
    case DEVMGR_CMD_SET_MASK:
        // The count test keeps operator[] from creating an empty listener for an unknown id.
        if (s.listeners.count(get32(p, 4)))
            s.listeners[get32(p, 4)].mask = get32(p, 16);
        break;
    case DEVMGR_CMD_REGISTER: {
        int id = s.next_listener++;
        // The listener's queue id comes from payload offset 64. The id returned at reply offset 4
        // is what the mask and deregister commands later expect at payload offset 4.
        s.listeners[id] = Listener{handle, get32(p, 64), 0};
        put32(rep.body.reply, 4, id);
        break;
    }
    case DEVMGR_CMD_DEREGISTER:
        s.listeners.erase(get32(p, 4));
        break;
    case DEVMGR_CMD_CONTROL:
        break;
    case DEVMGR_CMD_QUERY:
        answer_query(req.body, rep.body);
        break;
    default:
        rep.body.result = -1;
    }
    // A query comes every control pass: only the other commands are logged.
    if (req.body.cmd != DEVMGR_CMD_QUERY)
        printf("devmgr: client %d command %d handle %d -> %d\n", req.body.client_id, req.body.cmd, handle,
               rep.body.result);
    // Never waits; never to the requests' own type.
    const long reads[] = {DEVMGR_REQ_TYPE};
    msg_reply_rec(s.qid, rep, reads);
    // The boot state follows the reply and reaches only listeners registered before the start; one
    // registered later hears of changes alone.
    if (req.body.cmd == DEVMGR_CMD_START && rep.body.result == 0)
        report_boot_state(s, handle);
}

// Sends to the listeners of started clients without waiting, so a full queue cannot hold up the
// daemon.
void notify(Server &s, int type, int source)
{
    printf("devmgr: notice type %d source %d\n", type, source);
    for (const auto &l : s.listeners) {
        auto c = s.clients.find(l.second.handle);
        if (c == s.clients.end() || !c->second.started)
            continue;
        DevMgrNoti n;
        n.mtype = type;
        n.body.source = source;
        msg_send_rec(l.second.qid, n, MSG_NOW);
    }
}

// Compares each input with its last seen value and stores the new one before notifying, so a
// change is announced once. A change that is undone between two looks goes unnoticed.
void watch_inputs(Server &s)
{
    for (int card = 0; card < 2; ++card) {
        long removed = card_removed(card);
        if (removed != s.card_removed[card]) {
            s.card_removed[card] = removed;
            notify(s, DEV_CARD, removed ? SRC_CARD_OUT : SRC_CARD_IN);
        }
    }
    long dc = sim_read_long("gpio/111", 1);
    if (dc != s.dc) {
        s.dc = dc;
        // Only the loss of power is announced: 1 to 0 sends type 2 with source 4, while 0 to 1 is
        // just stored so that the next loss is seen.
        if (!dc)
            notify(s, DEV_POWER, SRC_POWER_OFF);
    }
    long comp = sim_read_long("composite", 0);
    if (comp != s.composite) {
        s.composite = comp;
        notify(s, DEV_COMPOSITE, comp ? 1 : 0);
    }
}

void on_signal(int) { g_stop = 1; }

enum { WATCH_MS = 100 };

} // namespace

int main()
{
    if (plat_init("devmgr") != 0)
        return 1;
    // Line buffering makes each log line appear at once even when stdout is a file or a pipe.
    setvbuf(stdout, nullptr, _IOLBF, 0);
    signal(SIGTERM, on_signal);
    signal(SIGINT, on_signal);
    std::string marker = board_path("/tmp/devmgr_run");
    // A marker left by an earlier run is removed before the queue is set up, so it cannot announce
    // this run too early.
    unlink(marker.c_str());
    Server s;
    s.qid = Msg_Init(DEVMGR_KEY);
    if (s.qid < 0) {
        perror("devmgr: request queue");
        return 1;
    }
    // The inputs are read before the loop so that their state at start is not taken for a change.
    s.card_removed[0] = card_removed(0);
    s.card_removed[1] = card_removed(1);
    s.dc = sim_read_long("gpio/111", 1);
    s.composite = sim_read_long("composite", 0);
    s.silent = sim_exists("devmgr_silent");
    if (!sim_exists("devmgr_no_marker")) {
        FILE *f = fopen(marker.c_str(), "w");
        if (f)
            fclose(f);
    }
    printf("devmgr: serving key 0x%x\n", DEVMGR_KEY);
    // Requests are served as they come; the inputs are looked at every
    // 100 ms between them.
    MsgDeadline watch = msg_deadline_in(WATCH_MS);
    while (!g_stop) {
        DevMgrMsg req;
        if (msg_recv_rec(s.qid, req, DEVMGR_REQ_TYPE, watch) >= 0) {
            // In silent mode the request has already been taken off the queue and is dropped, so
            // requests do not pile up.
            if (!s.silent)
                serve(s, req);
        } else if (errno == EIDRM || errno == EINVAL) {
            // The request queue is gone, so the daemon ends. After other failures, such as a
            // timeout, the loop goes on.
            break;
        }
        // Tested after requests as well as timeouts, so steady traffic cannot hold off the inputs.
        // The next deadline counts from now, and missed looks are not made up.
        if (msg_deadline_passed(watch)) {
            watch_inputs(s);
            s.silent = sim_exists("devmgr_silent");
            watch = msg_deadline_in(WATCH_MS);
        }
    }
    unlink(marker.c_str());
    return 0;
}
