// Least working forms of what the storage modules need from other modules.
#include "needs_storage.h"

#include "cbb_context.h"
#include "cbb_globals.h"

#include <cstdlib>

int Zntserver_SendMsgIfWifi(int, void *, int, int) { return g_HWWifiFunc ? 0 : -1; }

// The storage task sends results without a payload.
int cbbapp_send_cmd_if(int type, int result, void *, int)
{
    struct IfCtrl {
        int32_t type;
        int32_t result;
        void *data;
    };
    IfCtrl *m = static_cast<IfCtrl *>(calloc(1, sizeof(IfCtrl)));
    if (!m)
        return -1;
    m->type = type;
    m->result = result;
    return PostMessage(cbb_task(g_cbb_ctx, TASK_APP), CBB_CMD_IF_CTRL, m, TASK_MSG_OWN_DATA);
}

int load_config_data(CONFIG_DATA *config, int) { return config ? 0 : -3; }
