/*
 * Stores analytics settings through the file message driver and passes them to the media framework
 * as numbered commands. Group members are written one call at a time; count_member tallies calls
 * and changes, and send_group packs the group's words from the record into one command when the
 * call count is reached. Main-form fields, main words and the schedule loads have their own
 * sending rules. Rules are staged in g_staged over seven calls and added under the schedule mutex.
 * SendAllVaGroups pushes the whole set regardless of changes.
 */
#include "va_groups.h"

#include "file_msg_drv.h"
#include "file_msg_internal.h"
#include "marlo_drv.h"

#include <atomic>
#include <cstring>
#include <vector>

namespace {

// Offset of an analytics field from the start of the whole record, as word_of and set_word expect
// it.
#define DMVA(m) (offsetof(SysInfo, dmva_config) + offsetof(DmvaConfig, m))

struct VaGroup {
    int cmd;      // 0: sends nothing
    bool window;  // the record goes through the shared-memory window
    // Number of member calls that completes a run. It need not equal the number of words: the
    // first group sends 78 words after 77 calls.
    int send_count;
    // Serves both as the packing order of the command and as the index that SetVaGroupField takes,
    // so moving an entry changes both.
    std::vector<size_t> offs; // record order
    // Member calls since the last send whose result was not "unchanged".
    std::atomic<int> changed{0};
    std::atomic<int> calls{0};
};

void add_words(std::vector<size_t> &v, size_t first, int n)
{
    for (int i = 0; i < n; ++i)
        v.push_back(first + 4 * (size_t)i);
}

std::vector<size_t> tz_words()
{
    std::vector<size_t> v;
    add_words(v, DMVA(dmva_tz_sensitivity), 13);
    add_words(v, DMVA(dmva_tz_zone1_x), 16);
    add_words(v, DMVA(dmva_tz_zone1_y), 16);
    add_words(v, DMVA(dmva_tz_zone2_x), 16);
    add_words(v, DMVA(dmva_tz_zone2_y), 16);
    add_words(v, DMVA(dmva_tz_presentadjust), 1);
    return v;
}

std::vector<size_t> smeta_words()
{
    std::vector<size_t> v;
    add_words(v, DMVA(dmva_smeta_sensitivity), 9);
    add_words(v, DMVA(dmva_smeta_vehicleminwidth), 2);
    add_words(v, DMVA(dmva_smeta_personmaxwidth), 2);
    add_words(v, DMVA(dmva_smeta_vehiclemaxwidth), 2);
    add_words(v, DMVA(dmva_smeta_numzones), 2);
    add_words(v, DMVA(dmva_smeta_zone1_x), 16);
    add_words(v, DMVA(dmva_smeta_zone1_y), 16);
    return v;
}

std::vector<size_t> imd_words()
{
    std::vector<size_t> v;
    add_words(v, DMVA(dmva_imd_sensitivity), 16);
    // Zones lie 68 bytes apart but only their first 16 words, 64 bytes, are taken; the last 4
    // bytes of each are stepped over. With the 16 leading words this makes 16 + 8 * 16 = 144.
    for (int j = 0; j < 8; ++j)
        add_words(v, DMVA(dmva_imd_zone_xy) + 68 * (size_t)j, 16);
    return v;
}

std::vector<size_t> words_from(size_t first, int n)
{
    std::vector<size_t> v;
    add_words(v, first, n);
    return v;
}

// Indexed by VaGroupId, so the rows must keep the order of that enum.
VaGroup g_groups[VA_GROUPS] = {
    {99, true, 77, tz_words()},
    {101, false, 4, words_from(DMVA(dmva_ctd_env1), 4)},
    {102, false, 6, words_from(DMVA(dmva_oc_sensitivity), 7)},
    {103, true, 44, smeta_words()},
    {104, true, 144, imd_words()},
    {0, false, 14, words_from(DMVA(dmva_adv_objectmetadata), 13)},
};

// Never set back, which is why only the first counted main-form call sends.
std::atomic<int> g_main_calls{0};
std::mutex g_schedule_mutex;
// The rule under construction. It is not cleared after an add, so a field that is not set again
// keeps its earlier value.
DmvaRule g_staged{};
std::atomic<int> g_rule_calls{0};

int32_t word_of(const SysInfo *si, size_t off)
{
    int32_t v;
    // Copying the bytes avoids reading the record through an int pointer, which would bring in
    // alignment and aliasing rules.
    memcpy(&v, reinterpret_cast<const char *>(si) + off, 4);
    return v;
}

void send_group(VaGroup &g)
{
    // A run without changes sends nothing but still starts a new count.
    if (g.changed.load() == 0) {
        g.calls.store(0);
        return;
    }
    // Both counters are cleared before the record is looked at, so a missing record or a group
    // without a command also ends the run.
    g.changed.store(0);
    g.calls.store(0);
    SysInfo *si = FileMsgDrv_View();
    if (!si || g.cmd == 0)
        return;
    std::vector<int32_t> rec;
    for (size_t off : g.offs)
        rec.push_back(word_of(si, off));
    int len = (int)(rec.size() * 4);
    if (g.window)
        MarloDrv_SendWindow(g.cmd, rec.data(), len);
    else
        MarloDrv_SendRecord(g.cmd, rec.data(), len);
}

// A member's call: its accessor, then the group's counts.
int count_member(VaGroup &g, int r)
{
    // Anything but -2 counts as a change, a -1 included. Example: four calls to the counting group
    // (command 101) with results -2, 0, -2, -2 leave one change, and the fourth sends all 4 words,
    // 16 bytes.
    if (r != -2)
        g.changed.fetch_add(1);
    // fetch_add returns the old value, so adding 1 gives this call's number; the equality lets one
    // call of the run trigger the send.
    if (g.calls.fetch_add(1) + 1 == g.send_count)
        send_group(g);
    return r == -2 ? 0 : r;
}

int zero_unchanged(int r) { return r == -2 ? 0 : r; }

int set_word(size_t off, int v) { return fmd_set_int(off, 4, FMD_C2, v); }

// Command 100 carries 16 words; the main form fills words 3..5, the event
// list words 10..15.
void send_main_form(void)
{
    SysInfo *si = FileMsgDrv_View();
    // A state above 31 holds back the whole form, including its two other words.
    if (!si || si->dmva_config.dmva_main_ctdimdsmetatzoc > 31)
        return;
    int32_t rec[16] = {};
    rec[3] = si->dmva_config.dmva_main_ctdimdsmetatzoc;
    rec[4] = si->dmva_config.dmva_main_displayoptions;
    rec[5] = si->dmva_config.dmva_main_recordingvame;
    MarloDrv_SendWindow(100, rec, sizeof(rec));
}

void send_event_list_form(void)
{
    SysInfo *si = FileMsgDrv_View();
    if (!si)
        return;
    int32_t rec[16] = {};
    for (int k = 0; k < 6; ++k)
        rec[10 + k] = word_of(si, DMVA(dmva_el_start_month) + 4 * (size_t)k);
    MarloDrv_SendWindow(100, rec, sizeof(rec));
}

// The first counted main-form call of a run sends; later ones never do.
int main_counted(int r)
{
    // The setter ran while the argument was evaluated, so the form already reads the updated
    // record.
    if (g_main_calls.fetch_add(1) == 0)
        send_main_form();
    return zero_unchanged(r);
}

int main_on_change(int r)
{
    // Sends only when the accessor reports 0; unchanged and failed stores stay silent.
    if (r == 0)
        send_main_form();
    return zero_unchanged(r);
}

// Position k belongs to command 94 + k, so the order is fixed by the commands.
const size_t kMainWords[5] = {DMVA(dmva_enable), DMVA(dmva_algoframerate), DMVA(dmva_algodetectfreq),
                              DMVA(dmva_evtrecordenable), DMVA(dmva_smetatrackerenable)};

void send_main_word(SysInfo *si, int k)
{
    // The command always has five words with just its own filled: for k = 2, command 96 carries
    // the detection frequency in the third word and zeros elsewhere.
    int32_t rec[5] = {};
    rec[k] = word_of(si, kMainWords[k]);
    MarloDrv_SendRecord(94 + k, rec, sizeof(rec));
}

int schedule_action(VaGroup &g, int (*load)(int), int v)
{
    int r = load(v);
    if (r == 0) {
        // A load replaces fields without passing through count_member, so the change is set by
        // hand to force the send. This also drops any partly counted run of the group.
        g.changed.store(1);
        send_group(g);
    }
    return r;
}

} // namespace

int SetVaGroupField(int group, int word, int v)
{
    if (group < 0 || group >= VA_GROUPS || word < 0 || word >= (int)g_groups[group].offs.size())
        return -1;
    VaGroup &g = g_groups[group];
    return count_member(g, set_word(g.offs[word], v));
}

int SetVaAdvProfileDesc(const char *text, int length)
{
    return count_member(g_groups[VA_ADV], FileMsgDrv_SetDmvaAdvEnvprofiledesc(text, length));
}

int SetVaMain(int field, int v)
{
    switch (field) {
    case VA_MAIN_CAMID: return main_counted(FileMsgDrv_SetDmvaMainCamid(v));
    case VA_MAIN_GETSCHEDULE: return main_counted(FileMsgDrv_SetDmvaMainGetschedule(v));
    case VA_MAIN_FD: return main_counted(FileMsgDrv_SetDmvaMainFd(v));
    case VA_MAIN_SELECTEVENT: return main_counted(FileMsgDrv_SetDmvaMainSelectevent(v));
    case VA_MAIN_ARCHIVEFLAG: return main_counted(FileMsgDrv_SetDmvaMainArchiveflag(v));
    case VA_MAIN_EVENTTYPE: return main_counted(FileMsgDrv_SetDmvaMainEventtype(v));
    case VA_MAIN_DISPLAYOPTIONS: return main_on_change(FileMsgDrv_SetDmvaMainDisplayoptions(v));
    // The mask works only when bit 4 is present: without audio 15 becomes 11, whereas 16 passes
    // unaltered.
    case VA_MAIN_RECORDINGVAME: {
        SysInfo *si = FileMsgDrv_View();
        // Without audio the audio bit (4) is dropped: only 1, 2 and 8 stay.
        if (si && si->audio_config.audioenable == 0 && (v & 4))
            v &= 1 | 2 | 8;
        return main_on_change(FileMsgDrv_SetDmvaMainRecordingvame(v));
    }
    default:
        return -1;
    }
}

int SetVaMainLabel(int which, const char *text, int length)
{
    // A null text is passed with length 0, whatever length the caller gave.
    int len = text ? length : 0;
    return main_counted(which == 0 ? FileMsgDrv_SetDmvaElTimeStampLabel(text, len)
                                   : FileMsgDrv_SetDmvaElEventDetailsLabel(text, len));
}

int SetScheduleState(int v) { return main_on_change(FileMsgDrv_SetDmvaMainCtdimdsmetatzoc(v)); }

int SetVaEventList(int word, int v)
{
    if (word < 0 || word > 5)
        return -1;
    // Stored only; these words travel when SendAllVaGroups builds the event-list form.
    return zero_unchanged(set_word(DMVA(dmva_el_start_month) + 4 * (size_t)word, v));
}

int SetVaMainWord(int k, int v)
{
    if (k < 0 || k > 4)
        return -1;
    SysInfo *si = FileMsgDrv_View();
    int r = zero_unchanged(set_word(kMainWords[k], v));
    if (!si)
        return r;
    // The tracker switch is mirrored into a second field of the record.
    if (k == 4)
        si->dmva_config.dmva_smeta_tracker_copy = v;
    // Unlike the group setters this sends on every call, even for an unchanged value, and takes
    // the word from the record rather than from v.
    send_main_word(si, k);
    return r;
}

int SetVaEncRoiEnable(int v)
{
    int r = FileMsgDrv_SetDmvaEncRoiEnable(v);
    if (r == 0)
        MarloDrv_SendWord(105, v);
    return zero_unchanged(r);
}

int SetVaSmetaZoneLabel(const char *text, int length)
{
    return zero_unchanged(FileMsgDrv_SetDmvaSmetaZone1Label(text, length));
}

int SetVaImdZoneLabel(int zone, const char *text, int length)
{
    static int (*const set[4])(const void *, int) = {FileMsgDrv_SetDmvaImdZone1Label, FileMsgDrv_SetDmvaImdZone2Label,
                                                     FileMsgDrv_SetDmvaImdZone3Label, FileMsgDrv_SetDmvaImdZone4Label};
    return zone < 0 || zone > 3 ? -1 : zero_unchanged(set[zone](text, length));
}

int SetVaEventDeleteStart(int v) { return FileMsgDrv_SetDmvaEventDeleteStartIndex(v); }

int SetVaSaveName(int group, const char *text, int length)
{
    switch (group) {
    case VA_TZ: return FileMsgDrv_SetDmvaTzSaveName(text, length);
    case VA_OC: return FileMsgDrv_SetDmvaOcSaveName(text, length);
    case VA_SMETA: return FileMsgDrv_SetDmvaSmetaSaveName(text, length);
    case VA_IMD: return FileMsgDrv_SetDmvaImdSaveName(text, length);
    default: return -1;
    }
}

int SetVaActionPlay(int v) { return FileMsgDrv_SetDmvaMainActionplaysendsearchtrash(v); }

int SetVaEventDelete(int which, int v)
{
    switch (which) {
    case 0: return FileMsgDrv_SetDmvaEventDeleteIndex(v);
    case 1: return FileMsgDrv_SetDmvaEventDeleteEndIndex(v);
    case 2: return FileMsgDrv_SetDmvaEventDeleteAll(v);
    default: return -1;
    }
}

int SetVaNop1(void) { return FileMsgDrv_View() ? 0 : -1; }
int SetVaNop2(void) { return FileMsgDrv_View() ? 0 : -1; }

// The action numbers do not follow VaGroupId: action 1 is the intrusion group, 2 the counting
// group, 3 streaming metadata.
int SetScheduleAction0(int v) { return schedule_action(g_groups[VA_TZ], FileMsgDrv_SetDmvaTzLoad, v); }
int SetScheduleAction1(int v) { return schedule_action(g_groups[VA_IMD], FileMsgDrv_SetDmvaImdLoad, v); }
int SetScheduleAction2(int v) { return schedule_action(g_groups[VA_OC], FileMsgDrv_SetDmvaOcLoad, v); }
int SetScheduleAction3(int v) { return schedule_action(g_groups[VA_SMETA], FileMsgDrv_SetDmvaSmetaLoad, v); }

std::mutex &VaScheduleMutex(void) { return g_schedule_mutex; }

namespace {

int rule_call(void)
{
    // Counts calls, not distinct fields: calls one to six return 0, and the seventh resets the
    // count and returns the result of the add.
    if (g_rule_calls.fetch_add(1) + 1 < 7)
        return 0;
    g_rule_calls.store(0);
    std::lock_guard<std::mutex> lock(g_schedule_mutex);
    return FileMsgDrv_AddDmvaRule(&g_staged);
}

} // namespace

int SetVaRuleField(int field, int v)
{
    switch (field) {
    case 0: g_staged.type = v; break;
    case 1: g_staged.number = v; break;
    // Days are staged one higher than they come in, so 0 becomes 1.
    case 3: g_staged.start_day = v + 1; break;
    case 4: g_staged.start_time = v; break;
    case 5: g_staged.end_day = v + 1; break;
    case 6: g_staged.end_time = v; break;
    // Returns before rule_call, so an unknown field, 2 included, does not use up one of the seven
    // calls.
    default: return -1;
    }
    return rule_call();
}

int SetVaRuleLabel(const char *text, int length)
{
    if (!text || length < 0 || length > 63)
        return -1;
    // Zeroing first removes the tail of a longer label from the previous rule.
    memset(g_staged.label, 0, sizeof(g_staged.label));
    memcpy(g_staged.label, text, (size_t)length);
    return rule_call();
}

int DelVaRule(const char *label, int length)
{
    int r;
    {
        // The inner block releases the mutex before SetScheduleState stores and possibly sends the
        // main form.
        std::lock_guard<std::mutex> lock(g_schedule_mutex);
        r = FileMsgDrv_DelDmvaRule(label, length);
    }
    // A -2 from the delete is not an error here: the schedule state goes to 0 and the caller sees
    // success.
    if (r != -2)
        return r;
    SetScheduleState(0);
    return 0;
}

int SelectVaRule(int number) { return FileMsgDrv_SelectDmvaRule(number); }

int SetVaRulesEnable(int v)
{
    // The state is set to 0 for enabling as well as disabling, before the new switch value is
    // stored.
    SetScheduleState(0);
    SysInfo *si = FileMsgDrv_View();
    if (!si)
        return -1;
    if (v == 0)
        si->dmva_sch_current[0] = -1;
    return FileMsgDrv_SetDmvaSchEnable(v);
}

int SendAllVaGroups(int)
{
    // The -1 marks the place of the event-list form. VA_ADV has no command, so its turn merely
    // clears its counters.
    static const int order[] = {VA_TZ, -1, VA_ADV, VA_CTD, VA_OC, VA_SMETA, VA_IMD};
    for (int g : order) {
        if (g < 0) {
            send_event_list_form();
            continue;
        }
        g_groups[g].changed.store(1);
        send_group(g_groups[g]);
    }
    send_main_form();
    SysInfo *si = FileMsgDrv_View();
    if (si) {
        // Word 0, the analytics enable, goes last, after the groups, the forms and the other main
        // words.
        for (int k = 1; k <= 4; ++k)
            send_main_word(si, k);
        send_main_word(si, 0);
    }
    return 0;
}
