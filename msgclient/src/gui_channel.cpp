// The client's side of the GUI notification channel (key 0x2468FF): dashgui
// opens its queue and shared area through these.
#include "msgq.h"

#include "msg_util.h"
#include "shm_util.h"

#include <cstdio>

namespace {
constexpr int kGuiChannelKey = 0x2468FF;
}

int Gui_InitMessage(void)
{
    int id = Msg_Init(kGuiChannelKey);
    if (id < 0)
        printf("%s] %d] Error : Message Queue Create Fail\n", __func__, __LINE__);
    return id < 0 ? -1 : id;
}

int Gui_InitSharedMemory(void)
{
    int id = ShmInit(kGuiChannelKey);
    if (id < 0)
        printf("%s] %d] Error : Shared Memory Init Fail\n", __func__, __LINE__);
    return id < 0 ? -1 : id;
}
