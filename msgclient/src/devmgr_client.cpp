// Device-manager client calls that dashgui makes. The device manager is not
// part of this system, so they only check their arguments.
#include "msgq.h"

int DevMgr_RegClient(int client_id)
{
    (void)client_id;
    return 0;
}

int DevMgr_Control(int control_id, void *data, int length)
{
    if (control_id < DEV_REG_CLIENT || control_id >= DEV_MAX || length < 0 || (length > 0 && !data))
        return -1;
    return 0;
}
