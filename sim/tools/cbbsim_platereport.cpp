/*
 * Builds one plate report from the command line and posts it on the board's plate queue, without
 * waiting for a reaction. The arguments are checked before the process joins the board's IPC, so
 * wrong usage ends with 2 and leaves the queue untouched.
 */
#include "cbbsim_platereport.h"

#include "ctrl_msg.h"
#include "msg_util.h"
#include "sim_ns.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/msg.h>

// Plate strings (cmd 3) or a zoom request (cmd 1, 2) of type 16, with
// platescan's own reply type (17) as src.
int cbbsim_plate_report(const std::string &root, const std::vector<std::string> &args)
{
    ctrl_msg m;
    memset(&m, 0, sizeof(m));
    m.mtype = CTRL_MSG_REPORT;
    m.body.src = CTRL_MSG_ACK;
    m.body.cmd = 3;
    std::vector<std::string> plates;
    for (size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--zoom" && i + 1 < args.size()) {
            int z = atoi(args[++i].c_str());
            if (z != 1 && z != 2)
                return 2;
            m.body.cmd = z;
        } else {
            plates.push_back(args[i]);
        }
    }
    // The message has room for two plates, and at least one is required, with --zoom too.
    if (plates.empty() || plates.size() > 2)
        return 2;
    // The message was zeroed and the last byte is left out, so a plate that is too long is cut but
    // still ends in a zero.
    strncpy(m.body.plate1, plates[0].c_str(), sizeof(m.body.plate1) - 1);
    if (plates.size() > 1)
        strncpy(m.body.plate2, plates[1].c_str(), sizeof(m.body.plate2) - 1);
    if (sim_join_board_ipc(root) != 0)
        return 1;
    int qid = msgget(ADAS_MSG_KEY, 0);
    if (qid < 0 || msg_send_rec(qid, m, MSG_NOW) != 0) {
        fprintf(stderr, "cannot post on the plate queue (is the plate link up?)\n");
        return 1;
    }
    printf("posted type 16 cmd %d src 17 %s %s\n", m.body.cmd, m.body.plate1, m.body.plate2);
    return 0;
}
