/*
 * Lists the five tasks by name and entry; the row order picks each task's record.
 */
#include "cbb_tasks.h"

const TaskTableEntry g_task_table[] = {
    {"SysMonTask", SysMonTask},
    {"avrec_task", avrec_task},
    {"StorageMgrTask", StorageMgrTask},
    {"CbbMsgTask", CbbMsgTask},
    {"CbbAppTask", CbbAppTask},
    {nullptr, nullptr},
};
