// The schedule manager: switches system-control settings by weekday and time
// window from the rules in the system-data record. Dormant: nothing starts it.
#pragma once
#include "sem_util.h"

struct SysInfo;

enum {
    SCHED_ENABLE_OFF = 13572,
    SCHED_CURRENT_OFF = 13576,
    SCHED_ACTION_KIND_OFF = 13580,
    SCHED_ACTION_VALUE_OFF = 13584,
    SCHED_RULE_OFF = 13592,
    SCHED_RULE_SIZE = 96,
    SCHED_RULES = 10,
    SCHED_PERIOD_S = 30,
};

// Words of a rule.
enum { RULE_VALUE = 0, RULE_KIND = 1, RULE_DAY = 18, RULE_START = 19, RULE_LAST_DAY = 20, RULE_END = 21, RULE_ON = 22 };

int sched_start(SysInfo *record);
int sched_reset(SysInfo *record);
// One evaluation at minute m of the day, weekday 1 (Monday) .. 7 (Sunday):
// the rule index that comes into force, -1 for no change, -2 when the rule
// in force has ended. Takes no lock.
int sched_evaluate(SysInfo *record, int minute, int weekday);
// Evaluation and the resulting action, as the schedule thread runs them.
void sched_step(SysInfo *record, int minute, int weekday);
// The schedule lock, shared with the analytics rule setters (null until made).
SemHandl_t sched_lock(void);
