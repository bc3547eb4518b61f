// Functions that the daemon's start-up calls in modules still being built
// elsewhere, in their least working form (needs_spine.cpp) until they land.
#pragma once
#include "alarm_msg_drv.h"
#include "av_region.h"
#include "cbb_env.h"
#include "file_msg_drv.h"
#include "gui_cmd.h"
#include "gui_msg.h"
#include "gui_notify.h"
#include "marlo_drv.h"
#include "needs_messaging.h"
#include "storage_tsk.h"
#include "sys_ctrl.h"
#include "sys_info.h"
#include "sysenv.h"
#include "va_groups.h"
#include "zv_drv_info.h"
#include "zv_formatfree.h"

// Service layer: the codec of each stream for a codec mode.
int SysInfo_SetCodecCombo(unsigned mode);
