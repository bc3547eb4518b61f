// Entry functions of the five tasks of the task table.
#pragma once
#include "cbb_task.h"

void *SysMonTask(void *task);
void *avrec_task(void *task);
void *StorageMgrTask(void *task);
void *CbbMsgTask(void *task);
void *CbbAppTask(void *task);
