/*
 * Looks through a rule table in the shared record every 30 seconds and switches a system-control
 * setting when a rule's time window opens or closes. The thread turns local time into minute and
 * weekday; sched_step lets sched_evaluate pick the rule and then carries out the action. The rule
 * in force and the last action live in the record itself, which is how an edit to a running rule
 * is noticed. The thread holds the semaphore around each step, while sched_step itself takes no
 * lock.
 */
#include "sched_mgr.h"

#include "alarm_msg_drv.h"
#include "av_region.h"
#include "cbb_env.h"
#include "file_msg_drv.h"
#include "gui_cmd.h"
#include "gui_msg.h"
#include "gui_notify.h"
#include "marlo_drv.h"
#include "devmgr_api.h"
#include "storage_tsk.h"
#include "sys_ctrl.h"
#include "sys_info.h"
#include "sys_info_svc.h"
#include "sysenv.h"
#include "va_groups.h"
#include "zv_drv_info.h"
#include "zv_formatfree.h"

#include "platform/wallclock.h"

#include <atomic>
#include <cstring>
#include <ctime>
#include <pthread.h>
#include <unistd.h>

namespace {

std::atomic<SemHandl_t> g_sched_sem{nullptr};

int32_t *word_at(SysInfo *rec, int off) { return reinterpret_cast<int32_t *>(reinterpret_cast<uint8_t *>(rec) + off); }
int32_t rd(SysInfo *rec, int off)
{
    int32_t v;
    memcpy(&v, word_at(rec, off), 4);
    return v;
}
void wr(SysInfo *rec, int off, int32_t v) { memcpy(word_at(rec, off), &v, 4); }
int32_t rule_word(SysInfo *rec, int rule, int word) { return rd(rec, SCHED_RULE_OFF + SCHED_RULE_SIZE * rule + 4 * word); }

bool day_matches(int code, int first, int last, int weekday)
{
    switch (code) {
    case 8:
        return true;
    case 9:
        return weekday >= 1 && weekday <= 5;
    case 10:
        return weekday == 6 || weekday == 7;
    default:
        if (code < 1 || code > 7)
            return false;
        // Codes 1 to 7 mean a span of days, both ends included, that may wrap past Sunday: first 6
        // and last 1 match days 6, 7 and 1.
        return first <= last ? weekday >= first && weekday <= last : weekday >= first || weekday <= last;
    }
}

void set_action(SysInfo *rec, int kind, int value)
{
    wr(rec, SCHED_ACTION_KIND_OFF, kind);
    wr(rec, SCHED_ACTION_VALUE_OFF, value);
}

void apply_rule(SysInfo *rec, int rule)
{
    int value = rule_word(rec, rule, RULE_VALUE), kind = rule_word(rec, rule, RULE_KIND);
    // A value of -1 calls no setter and takes the rule out of force again.
    if (value == -1) {
        wr(rec, SCHED_CURRENT_OFF, -1);
        set_action(rec, -1, -1);
        return;
    }
    static int (*const setters[4])(int) = {SetScheduleAction0, SetScheduleAction1, SetScheduleAction2,
                                           SetScheduleAction3};
    static const int modes[4] = {8, 2, 16, 4};
    if (kind >= 0 && kind <= 3) {
        setters[kind](value);
        SetScheduleState(modes[kind]);
    }
    // Recorded even for a kind outside 0 to 3, so sched_step sees no difference and does not apply
    // the rule again on each pass.
    set_action(rec, kind, value);
}

void *sched_thread(void *arg)
{
    SysInfo *rec = static_cast<SysInfo *>(arg);
    // Forgets a rule left in force in the record, so a window that is open now is applied afresh.
    wr(rec, SCHED_CURRENT_OFF, -1);
    for (;;) {
        if (rd(rec, SCHED_ENABLE_OFF) == 1) {
            struct timeval tv;
            plat_gettimeofday(&tv);
            time_t t = tv.tv_sec;
            struct tm tm;
            localtime_r(&t, &tm);
            SemWait(g_sched_sem);
            // 14:30 becomes minute 870; Sunday, 0 in struct tm, becomes 7.
            sched_step(rec, tm.tm_hour * 60 + tm.tm_min, tm.tm_wday == 0 ? 7 : tm.tm_wday);
            SemRelease(g_sched_sem);
        }
        sleep(SCHED_PERIOD_S);
    }
    return nullptr;
}

} // namespace

int sched_evaluate(SysInfo *rec, int m, int weekday)
{
    int current = rd(rec, SCHED_CURRENT_OFF);
    for (int i = 0; i < SCHED_RULES; ++i) {
        // The rule in force is passed over, so another rule whose window is open replaces it;
        // among several, the lowest index wins.
        if (i == current || rule_word(rec, i, RULE_ON) != 1)
            continue;
        if (!day_matches(rule_word(rec, i, RULE_DAY), rule_word(rec, i, RULE_DAY), rule_word(rec, i, RULE_LAST_DAY),
                         weekday))
            continue;
        // The start counts and the end does not: a window of 480 to 600 opens at 480 and is over
        // at 600.
        if (m >= rule_word(rec, i, RULE_START) && m < rule_word(rec, i, RULE_END)) {
            wr(rec, SCHED_CURRENT_OFF, i);
            return i;
        }
    }
    if (current < 0 || current >= SCHED_RULES)
        return -1;
    // Minute 0 of a new day counts as 1440 for the rule still running.
    int t = m == 0 ? 1440 : m;
    if (t < rule_word(rec, current, RULE_END))
        return -1;
    wr(rec, SCHED_CURRENT_OFF, -1);
    return -2;
}

void sched_step(SysInfo *rec, int minute, int weekday)
{
    int current_before = rd(rec, SCHED_CURRENT_OFF);
    int r = sched_evaluate(rec, minute, weekday);
    if (r == -2) {
        SetScheduleState(0);
        set_action(rec, -1, -1);
    } else if (r >= 0) {
        apply_rule(rec, r);
    } else if (current_before >= 0 && current_before < SCHED_RULES) {
        // The same rule stays in force, but its kind or value no longer matches the action last
        // recorded, so it is applied again.
        if (rule_word(rec, current_before, RULE_KIND) != rd(rec, SCHED_ACTION_KIND_OFF) ||
            rule_word(rec, current_before, RULE_VALUE) != rd(rec, SCHED_ACTION_VALUE_OFF))
            apply_rule(rec, current_before);
    }
}

// The thread is detached and loops without end, so the record must outlive it. If the thread
// cannot start, the semaphore is destroyed and sched_lock returns null again.
int sched_start(SysInfo *rec)
{
    if (!g_sched_sem)
        g_sched_sem = MakeSem();
    if (!g_sched_sem)
        return -1;
    pthread_t th;
    if (pthread_create(&th, nullptr, sched_thread, rec) != 0) {
        DestroySem(g_sched_sem.exchange(nullptr));
        return -1;
    }
    pthread_detach(th);
    return 0;
}

// The index of the rule in force is left alone, so with the schedule enabled a rule still in its
// window is applied again on the next pass.
int sched_reset(SysInfo *rec)
{
    SetScheduleState(0);
    set_action(rec, -1, -1);
    return 0;
}

SemHandl_t sched_lock(void) { return g_sched_sem; }
