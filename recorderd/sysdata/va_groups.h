// Video-analytics parameter groups and the analytics schedule setters. Each
// setter writes one analytics field of the system-data record through its
// accessor; a group goes to the media framework as one command once enough
// member calls came in and at least one of them changed a value. Setters
// return the accessor's result with "unchanged" (-2) turned into 0.
#pragma once
#include <mutex>

// Groups with members, by their record order.
enum VaGroupId {
    VA_TZ,    // command 99: 78 words, sent after 77 calls
    VA_CTD,   // command 101: 4 words
    VA_OC,    // command 102: 7 words, sent after 6 calls
    VA_SMETA, // command 103: 49 words, sent after 44 calls
    VA_IMD,   // command 104: 144 words
    VA_ADV,   // 13 words and the profile text; sends nothing
    VA_GROUPS
};
int SetVaGroupField(int group, int word, int v);
int SetVaAdvProfileDesc(const char *text, int length);

// Main form of command 100.
enum VaMainField {
    VA_MAIN_CAMID,
    VA_MAIN_GETSCHEDULE,
    VA_MAIN_FD,
    VA_MAIN_SELECTEVENT,
    VA_MAIN_ARCHIVEFLAG,
    VA_MAIN_EVENTTYPE,
    VA_MAIN_DISPLAYOPTIONS,
    VA_MAIN_RECORDINGVAME,
};
int SetVaMain(int field, int v);
int SetVaMainLabel(int which, const char *text, int length); // 0 time stamp, 1 event details
int SetScheduleState(int v);
// Event-list words (start month, day, time, end month, day, time): write only.
int SetVaEventList(int word, int v);
// Commands 94..98: enable, algorithm frame rate, detection frequency, event
// recording, metadata tracker (word k = command - 94).
int SetVaMainWord(int k, int v);
// Command 105.
int SetVaEncRoiEnable(int v);
// Fields without a group.
int SetVaSmetaZoneLabel(const char *text, int length);
int SetVaImdZoneLabel(int zone, const char *text, int length);
int SetVaEventDeleteStart(int v);
int SetVaSaveName(int group, const char *text, int length); // VA_TZ, VA_OC, VA_SMETA, VA_IMD
int SetVaActionPlay(int v);
int SetVaEventDelete(int which, int v); // 0 index, 1 end index, 2 all
int SetVaNop1(void);
int SetVaNop2(void);

// Load setters of the schedule manager: trip zone, intrusion, counting,
// streaming metadata.
int SetScheduleAction0(int v);
int SetScheduleAction1(int v);
int SetScheduleAction2(int v);
int SetScheduleAction3(int v);

// Analytics rules: seven staged calls build one rule (fields 0, 1, 3..6
// here, the label through SetVaRuleLabel as field 2); the seventh adds it.
int SetVaRuleField(int field, int v);
int SetVaRuleLabel(const char *text, int length);
int DelVaRule(const char *label, int length);
int SelectVaRule(int number);
int SetVaRulesEnable(int v);
// The schedule manager's mutex, held while rules are added or deleted.
std::mutex &VaScheduleMutex(void);

// Sends every group once (start-up in demo configuration 1).
int SendAllVaGroups(int unused);
