// Setters of the file message driver that write several fields or whole
// blocks: stream set-up with its rescaling, schedules, accounts, media
// profiles, scope lists and the analytics rules.
#include "file_msg_drv.h"

#include <algorithm>
#include <cstring>

namespace {

// Reads the k-th 32-bit word. The copy avoids a misaligned access, as records arrive as plain
// bytes.
int32_t word_at(const void *rec, int k)
{
    int32_t v;
    memcpy(&v, static_cast<const char *>(rec) + 4 * k, 4);
    return v;
}

bool in_range(int index, int count) { return index >= 0 && index < count; }

// Rescales a length: new = size * old / ref in unsigned 32-bit arithmetic,
// multiplication first; a reference of 0 counts as 1.
int32_t rescale(int size, int32_t old, int32_t ref)
{
    // Rescaling 100 from a reference of 320 to a size of 640 gives 640 * 100 / 320 = 200. The
    // division drops any remainder, and a product above 32 bits wraps.
    uint32_t r = ref == 0 ? 1u : (uint32_t)ref;
    return (int32_t)((uint32_t)size * (uint32_t)old / r);
}

} // namespace

int FileMsgDrv_SetOpt834(const void *bytes, int length)
{
    SysInfo *si = FileMsgDrv_View();
    if (!si || !bytes || length < 1 || length > 4)
        return -1;
    // A length below 4 leaves the bytes after it as they were.
    memcpy(si->opt834, bytes, (size_t)length);
    return 0;
}

int FileMsgDrv_SetDeviceText(const void *text128)
{
    SysInfo *si = FileMsgDrv_View();
    if (!si || !text128)
        return -1;
    // Copies the whole field, not just up to a terminator, so the caller's buffer must be at least
    // that long.
    memcpy(si->device_text, text128, sizeof(si->device_text));
    si->ndevice_text++;
    return 0;
}

int FileMsgDrv_SetResolution(int kind, int width, int height)
{
    SysInfo *si = FileMsgDrv_View();
    if (!si)
        return -1;
    LanConfig &l = si->lan_config;
    int32_t *pair = nullptr;
    switch (kind) {
    // Each case points at a width field; the height is reached as the word after it. Kinds 1 and 4
    // share the first pair, and an unknown kind returns 0 with nothing written.
    case 2: pair = &l.nResWidth2; break;
    case 3: pair = &l.nResWidth3; break;
    case 1: case 4: pair = &l.nResWidth1; break;
    case 5: pair = &l.nResWidth5; break;
    case 6: pair = &l.nResWidth6; break;
    default: return 0;
    }
    pair[0] = width;
    // Relies on each height directly following its width in LanConfig; reordering those fields
    // would send this write elsewhere.
    pair[1] = height;
    return 0;
}

// Keeps the face window on the same part of the picture when the size changes. A nonzero flag
// leaves it as it is and still returns 0.
int FileMsgDrv_ScaleFaceWindow(int flag, int width, int height)
{
    SysInfo *si = FileMsgDrv_View();
    if (!si)
        return -1;
    if (flag != 0)
        return 0;
    FaceConfig &f = si->face_config;
    // All four values are scaled against the old reference size, so the references may be replaced
    // only afterwards.
    f.nFdX = rescale(width, f.nFdX, f.nFdRefWidth);
    f.nFdW = rescale(width, f.nFdW, f.nFdRefWidth);
    f.nFdY = rescale(height, f.nFdY, f.nFdRefHeight);
    f.nFdH = rescale(height, f.nFdH, f.nFdRefHeight);
    // The new size becomes the reference for the next call; at least 1, so a zero or negative size
    // is never stored as a divisor.
    f.nFdRefWidth = std::max(width, 1);
    f.nFdRefHeight = std::max(height, 1);
    return 0;
}

int FileMsgDrv_ScaleRoi(int stream, int width, int height)
{
    SysInfo *si = FileMsgDrv_View();
    if (!si || !in_range(stream, 3))
        return -1;
    RoiConfig &r = si->roi_config[stream];
    // The count comes from the shared record, so it is capped at 3 before it bounds the loop.
    uint32_t n = std::min<uint32_t>(r.nRoiCount, 3);
    for (uint32_t i = 0; i < n; ++i) {
        r.roi[i].x = rescale(width, r.roi[i].x, r.nRoiRefWidth);
        r.roi[i].width = rescale(width, r.roi[i].width, r.nRoiRefWidth);
        r.roi[i].y = rescale(height, r.roi[i].y, r.nRoiRefHeight);
        r.roi[i].height = rescale(height, r.roi[i].height, r.nRoiRefHeight);
    }
    // Replaced after the loop, since each region has to be scaled against the same old reference.
    r.nRoiRefWidth = std::max(width, 1);
    r.nRoiRefHeight = std::max(height, 1);
    return 0;
}

// Sets up one of three streams: rescales the regions tied to it, then stores size, port, name and
// the address path for the port's codec.
int FileMsgDrv_SetStream(int stream, int width, int height, const char *name, int port)
{
    SysInfo *si = FileMsgDrv_View();
    if (!si || !in_range(stream, 3) || !name)
        return -1;
    StreamConfigEntry &e = si->stream_config[stream];
    size_t len = strnlen(name, sizeof(e.name));
    // No terminator fits within the field, so the name is refused here, before anything has been
    // rescaled or stored.
    if (len + 1 > sizeof(e.name))
        return -1;
    // The face window follows stream 0 alone, while each stream has its own set of regions.
    if (stream == 0)
        FileMsgDrv_ScaleFaceWindow(0, width, height);
    FileMsgDrv_ScaleRoi(stream, width, height);
    e.width = (uint16_t)width;
    e.height = (uint16_t)height;
    e.portnum = (uint16_t)port;
    memcpy(e.name, name, len + 1);
    // The fallback for any port not matched below; 8556 and 8557 select H.264, 8553 and 8554
    // MPEG4.
    const char *path = "PSIA/Streaming/channels/0?videoCodecType=MJPEG";
    if (port == 8556 || port == 8557)
        path = "PSIA/Streaming/channels/2?videoCodecType=H.264";
    else if (port == 8553 || port == 8554)
        path = "PSIA/Streaming/channels/1?videoCodecType=MPEG4";
    memcpy(e.url, path, strlen(path) + 1);
    return 0;
}

int FileMsgDrv_SetCodecFlags(int f0, int f1, int f2, int f3, int f4, int f5)
{
    SysInfo *si = FileMsgDrv_View();
    if (!si)
        return -1;
    const int v[6] = {f0, f1, f2, f3, f4, f5};
    for (int i = 0; i < 6; ++i)
        si->lan_config.codec_flags[i] = (uint8_t)v[i];
    return 0;
}

int FileMsgDrv_SetSchedule(int index, const void *entry8, int a, int b)
{
    SysInfo *si = FileMsgDrv_View();
    if (!si || !entry8 || !in_range(index, SCHEDULE_COUNT))
        return -1;
    memcpy(si->lan_config.schedule[index], entry8, 8);
    // One pair for the whole schedule table, so each call replaces it whatever the index.
    si->lan_config.schedule_a = a;
    si->lan_config.schedule_b = b;
    return 0;
}

int FileMsgDrv_SetAccount(int index, const void *entry51)
{
    SysInfo *si = FileMsgDrv_View();
    if (!si || !entry51 || !in_range(index, ACCOUNT_COUNT))
        return -1;
    memcpy(&si->account[index], entry51, sizeof(SysAccount));
    return 0;
}

int FileMsgDrv_SetExtBlock(const void *block96)
{
    SysInfo *si = FileMsgDrv_View();
    if (!si || !block96)
        return -1;
    memcpy(si->extblock, block96, sizeof(si->extblock));
    return 0;
}

int FileMsgDrv_SetImagingConf(const void *record)
{
    SysInfo *si = FileMsgDrv_View();
    if (!si || !record)
        return -1;
    int index = word_at(record, 0);
    if (!in_range(index, IMAGING_COUNT))
        return -1;
    // Word 0 of the record is the index; the 144 bytes of data start right after it.
    memcpy(si->imaging_conf[index], static_cast<const char *>(record) + 4, 144);
    return 0;
}

int FileMsgDrv_SetRelayState(int index, int value)
{
    SysInfo *si = FileMsgDrv_View();
    if (!si || !in_range(index, RELAY_COUNT))
        return -1;
    si->relay[index].state = value;
    return 0;
}

// The second argument is ignored; the eight words replace the relay's configuration and leave its
// state alone.
int FileMsgDrv_SetRelayConf(int index, int, const int32_t conf[8])
{
    SysInfo *si = FileMsgDrv_View();
    if (!si || !conf || !in_range(index, RELAY_COUNT))
        return -1;
    memcpy(si->relay[index].conf, conf, sizeof(si->relay[index].conf));
    return 0;
}

// ---- media profiles ----

namespace {

// Where each of the seven configurations of a profile keeps its token and
// use count (offsets in ProfileEntry).
struct ConfSlot {
    // Byte offset of the 20-byte token from the start of ProfileEntry.
    size_t token;
    // Byte offset of the 32-bit use count.
    size_t use;
};
// Written as block start plus offset inside the block: the video source block starts at 44, with
// its use count at 64 and token at 68. The encoders and analytics keep the token first and the
// count 20 bytes later. These numbers must follow any change to ProfileEntry.
constexpr ConfSlot kConfSlots[7] = {
    {44 + 24, 44 + 20},       // video source
    {124 + 24, 124 + 20},     // audio source
    {188 + 20, 188 + 40},     // video encoder
    {356 + 20, 356 + 40},     // audio encoder
    {412 + 20, 412 + 40},     // video analytics
    {680 + 24, 680 + 20},     // video output
    {1220 + 24, 1220 + 20},   // metadata
};
constexpr size_t kTokenSize = 20;

// Goes through char so that off counts bytes. It checks no bounds; callers pass offsets fixed in
// this code.
char *at(ProfileEntry &p, size_t off) { return reinterpret_cast<char *>(&p) + off; }

// The profile named by the first word of a record, or null.
ProfileEntry *record_profile(const void *record)
{
    SysInfo *si = FileMsgDrv_View();
    if (!si || !record)
        return nullptr;
    int index = word_at(record, 0);
    return in_range(index, PROFILE_COUNT) ? &si->profile[index] : nullptr;
}

// Word 0 of the record picks the profile and the next len bytes replace the block at off. The
// video encoder's 168 bytes thus go from record offset 4 to profile offsets 188 to 355.
int copy_into(const void *record, size_t off, size_t len)
{
    ProfileEntry *p = record_profile(record);
    if (!p)
        return -1;
    memcpy(at(*p, off), static_cast<const char *>(record) + 4, len);
    return 0;
}

// Zeroes the block, its token and use count included, without adjusting the counts other profiles
// hold for the same token.
int clear_conf(int index, size_t off, size_t len)
{
    SysInfo *si = FileMsgDrv_View();
    if (!si || !in_range(index, PROFILE_COUNT))
        return -1;
    memset(at(si->profile[index], off), 0, len);
    return 0;
}

// Lowers the use count in each listed profile that carries the same token in the same kind of
// configuration: two profiles sharing an encoder token with count 3 both drop to 2.
void release_tokens(SysInfo *si, const char tokens[7][kTokenSize])
{
    for (int e = 0; e < si->nprofile && e < PROFILE_COUNT; ++e)
        for (int c = 0; c < 7; ++c) {
            // An empty token means that no configuration is attached; without this test it would
            // match each profile whose slot is empty too.
            if (!tokens[c][0] || strncmp(at(si->profile[e], kConfSlots[c].token), tokens[c], kTokenSize) != 0)
                continue;
            int32_t use;
            memcpy(&use, at(si->profile[e], kConfSlots[c].use), 4);
            use--;
            memcpy(at(si->profile[e], kConfSlots[c].use), &use, 4);
        }
}

} // namespace

int FileMsgDrv_AddProfile(int index, const void *name_token40)
{
    SysInfo *si = FileMsgDrv_View();
    if (!si || !name_token40 || !in_range(index, PROFILE_COUNT))
        return -1;
    // Replaces the first 40 bytes from profile_name on; the profile's configuration blocks are
    // left as they are.
    memcpy(si->profile[index].profile_name, name_token40, 40);
    si->nprofile++;
    return 0;
}

int FileMsgDrv_DelProfile(int index)
{
    SysInfo *si = FileMsgDrv_View();
    if (!si || !in_range(index, PROFILE_COUNT) || si->nprofile < 1 || si->nprofile > PROFILE_COUNT)
        return -1;
    char tokens[7][kTokenSize];
    // The tokens are saved first because the entry may be overwritten below, and release_tokens
    // needs them afterwards.
    for (int c = 0; c < 7; ++c) {
        memcpy(tokens[c], at(si->profile[index], kConfSlots[c].token), kTokenSize);
        tokens[c][kTokenSize - 1] = '\0';
    }
    int last = si->nprofile - 1;
    if (index == si->nprofile) {
        memset(&si->profile[index], 0, sizeof(ProfileEntry));
    } else if (index != 0) {
        // Moves the last profile into the gap so the list stays contiguous. With four profiles,
        // deleting index 1 moves profile 3 to index 1 and clears 3, so the moved profile answers
        // to a new index from then on.
        si->profile[index] = si->profile[last];
        memset(&si->profile[last], 0, sizeof(ProfileEntry));
    }
    // Lowered before release_tokens, which uses it as its limit. If this was the last profile,
    // there are no others whose counts need adjusting.
    int was = si->nprofile--;
    if (was != 1)
        release_tokens(si, tokens);
    return 0;
}

// The first argument is ignored; the profile index comes from the record, and adding and setting
// are the same copy.
int FileMsgDrv_AddVideoSourceConf(int, const void *record) { return FileMsgDrv_SetVideoSourceConf(record); }
int FileMsgDrv_SetVideoSourceConf(const void *record) { return copy_into(record, 44, 80); }
// Adding writes just the 20-byte token at 124 + 24 = 148, while the setter below replaces the
// whole 64-byte block.
int FileMsgDrv_AddAudioSourceConf(const void *record) { return copy_into(record, 148, 5 * 4); }
int FileMsgDrv_SetAudioSourceConf(const void *record) { return copy_into(record, 124, 16 * 4); }
int FileMsgDrv_DelAudioSourceConf(int index) { return clear_conf(index, 124, 64); }
int FileMsgDrv_AddVideoEncoderConf(const void *record) { return copy_into(record, 188, 168); }
int FileMsgDrv_SetVideoEncoderConf(const void *record) { return copy_into(record, 188, 168); }

int FileMsgDrv_DelVideoEncoderConf(const void *record)
{
    // The null test comes first because word_at reads through the pointer at once.
    return record ? clear_conf(word_at(record, 0), 188, 168) : -1;
}

int FileMsgDrv_AddAudioEncoderConf(const void *record) { return copy_into(record, 356, 14 * 4); }
int FileMsgDrv_SetAudioEncoderConf(const void *record) { return copy_into(record, 356, 14 * 4); }
int FileMsgDrv_DelAudioEncoderConf(int index) { return clear_conf(index, 356, 56); }

int FileMsgDrv_SetVideoAnalyticsConf(int index, const void *conf268)
{
    SysInfo *si = FileMsgDrv_View();
    if (!si || !conf268 || !in_range(index, PROFILE_COUNT))
        return -1;
    memcpy(si->profile[index].video_analytics_conf, conf268, 268);
    return 0;
}

int FileMsgDrv_SetVideoOutputConf(int index, const int32_t words[11])
{
    SysInfo *si = FileMsgDrv_View();
    if (!si || !words || !in_range(index, PROFILE_COUNT))
        return -1;
    // Both copies together fill the 44 bytes from 680 to 723, which takes in the use count at 700
    // and the token at 704. The rest of the output block is not touched.
    memcpy(at(si->profile[index], 680), words, 4 * 4);
    memcpy(at(si->profile[index], 696), words + 4, 7 * 4);
    return 0;
}

int FileMsgDrv_AddMetadataConf(const void *record) { return copy_into(record, 1220, 128); }
int FileMsgDrv_SetMetadataConf(const void *record) { return copy_into(record, 1220, 128); }

// ---- scope lists ----

namespace {

// Marks a scope as permanent: FileMsgDrv_DelScope passes over any slot containing this text.
constexpr char kScopePrefix[] = "onvif://www.onvif.org/";
constexpr int kScopeSlots = 4; // 100-byte slots; the last holds 50 bytes
constexpr size_t kScopeList = 350;

// Slots 0 to 2 get 100 bytes; slot 3 gets the remaining 350 - 300 = 50.
size_t slot_size(int k) { return std::min<size_t>(SCOPE_TEXT, kScopeList - SCOPE_TEXT * (size_t)k); }

// List 0 is the fixed one and 1 the extra one; any other number gives null, which the callers turn
// into -1.
char *scope_list(SysInfo *si, int list)
{
    return list == 0 ? si->scope_fixed : list == 1 ? si->scope_extra : nullptr;
}

bool is_fixed(const char *slot) { return strstr(slot, kScopePrefix) != nullptr; }

} // namespace

// Puts each text into the first empty slot. When one can't be stored it returns -1 at once, and
// the texts before it stay in the list.
int FileMsgDrv_AddScope(int list, const char *const *texts, int count)
{
    SysInfo *si = FileMsgDrv_View();
    char *base = si ? scope_list(si, list) : nullptr;
    if (!base || (!texts && count > 0))
        return -1;
    for (int t = 0; t < count; ++t) {
        const char *text = texts[t];
        int k = 0;
        while (k < kScopeSlots && base[SCOPE_TEXT * k] != '\0')
            ++k;
        // The limit depends on the slot found: a text of 60 characters fits slots 0 to 2 but is
        // refused when slot 3 is the free one.
        if (!text || k == kScopeSlots || strlen(text) + 1 > slot_size(k))
            return -1;
        memcpy(base + SCOPE_TEXT * k, text, strlen(text) + 1);
    }
    return 0;
}

// Removes each text that matches a slot and isn't permanent. A text that isn't found, or a null
// entry, is passed over and the result is still 0.
int FileMsgDrv_DelScope(int list, const char *const *texts, int count)
{
    SysInfo *si = FileMsgDrv_View();
    char *base = si ? scope_list(si, list) : nullptr;
    if (!base || (!texts && count > 0))
        return -1;
    for (int t = 0; t < count; ++t) {
        // Searched afresh for each text, because the previous removal may have emptied the last
        // slot.
        int last = kScopeSlots - 1;
        while (last >= 0 && base[SCOPE_TEXT * last] == '\0')
            --last;
        for (int k = 0; texts[t] && k <= last; ++k) {
            char *slot = base + SCOPE_TEXT * k;
            if (is_fixed(slot) || strncmp(slot, texts[t], slot_size(k)) != 0)
                continue;
            // The last scope fills the gap, which keeps used slots together. The smaller size
            // bounds the copy: from slot 3 just 50 bytes may be read, and these include its
            // terminator.
            if (k != last)
                memcpy(slot, base + SCOPE_TEXT * last, std::min(slot_size(k), slot_size(last)));
            memset(base + SCOPE_TEXT * last, 0, slot_size(last));
            break;
        }
    }
    return 0;
}

// ---- analytics rules ----

namespace {

// These go into dmva_sch_result in the shared record; the functions themselves return 0 even when
// a rule is refused, so callers must look there.
enum { RULE_ADDED = 1, RULE_OVERLAP = 2, RULE_NO_SLOT = 3, RULE_BAD_DAYS = 6, RULE_DELETED = 7, RULE_NOT_FOUND = 8 };

bool is_group(int day) { return day >= 8 && day <= 10; }

// Days a rule covers: groups 8 (Monday-Friday), 9 (weekend), 10 (every day).
bool covers(int day_lo, int day_hi, int day)
{
    // For a group the end day is not consulted; days_valid ensures that both ends name the same
    // group.
    if (day_lo == 8)
        return day >= 1 && day <= 5;
    if (day_lo == 9)
        return day == 6 || day == 7;
    if (day_lo == 10)
        return true;
    return day >= day_lo && day <= day_hi;
}

// Refuses spans that run past the end of the week: days 6 to 7 pass, 7 to 1 do not.
bool days_valid(const DmvaRule &r)
{
    if (r.start_day < 1 || r.start_day > 10 || r.end_day < 1 || r.end_day > 10)
        return false;
    // A group can't be mixed with a single day or another group, and its times must rise, as they
    // apply to each day separately.
    if (is_group(r.start_day) || is_group(r.end_day))
        return r.start_day == r.end_day && r.start_time < r.end_time;
    // Across several days the end time may be earlier than the start time, because it belongs to a
    // later day.
    if (r.end_day != r.start_day)
        return r.end_day > r.start_day;
    return r.start_time < r.end_time;
}

// Two rules overlap when some day both cover has intersecting time spans.
bool overlaps(const DmvaRule &a, const DmvaRule &b)
{
    for (int day = 1; day <= 7; ++day) {
        if (!covers(a.start_day, a.end_day, day) || !covers(b.start_day, b.end_day, day))
            continue;
        // The start time counts on the first day of a span and on each day of a group; later days
        // start at 0.
        auto lo = [day](const DmvaRule &r) { return is_group(r.start_day) || day == r.start_day ? r.start_time : 0; };
        // Likewise for the end: before the last day the span runs to a bound above any time of
        // day. A rule from day 1 to day 3 therefore fills day 2 and clashes with any rule that
        // day.
        auto hi = [day](const DmvaRule &r) { return is_group(r.end_day) || day == r.end_day ? r.end_time : 1 << 30; };
        // Strict comparisons let rules touch: one ending at 600 and one starting at 600 do not
        // overlap.
        if (lo(a) < hi(b) && lo(b) < hi(a))
            return true;
    }
    return false;
}

// Ordinals run from 1 without gaps in slot order, and free slots get -1: with slots 0 and 2 in use
// the first three become 1, -1, 2. It has to run after each change of in_use.
void renumber(SysInfo *si)
{
    int n = 0;
    for (DmvaRule &r : si->dmva_rule)
        r.ordinal = r.in_use ? ++n : -1;
}

int find_label(SysInfo *si, const char *label, size_t len)
{
    for (int i = 0; i < DMVA_RULES; ++i) {
        const DmvaRule &r = si->dmva_rule[i];
        // Lengths are compared first, so a label that merely begins with the wanted text doesn't
        // match, and the caller's text needs no terminator.
        if (r.in_use && strnlen(r.label, sizeof(r.label)) == len && memcmp(r.label, label, len) == 0)
            return i;
    }
    return -1;
}

} // namespace

int FileMsgDrv_SelectDmvaRule(int ordinal)
{
    SysInfo *si = FileMsgDrv_View();
    if (!si)
        return -1;
    // Cleared first, so an ordinal that isn't found leaves an empty selection, not the previous
    // one.
    memset(&si->dmva_rule_selected, 0, sizeof(DmvaRule));
    for (const DmvaRule &r : si->dmva_rule)
        if (r.ordinal == ordinal) {
            si->dmva_rule_selected = r;
            break;
        }
    return 0;
}

// Adds a rule, or replaces the one with the same label. The table stays unchanged until every
// check has passed; the outcome is left in dmva_sch_result.
int FileMsgDrv_AddDmvaRule(const DmvaRule *rule)
{
    SysInfo *si = FileMsgDrv_View();
    if (!si || !rule)
        return -1;
    DmvaRule r = *rule;
    // Done on the copy, as the caller's rule is const; the strlen below needs the terminator.
    r.label[sizeof(r.label) - 1] = '\0';
    if (!days_valid(r)) {
        si->dmva_sch_result = RULE_BAD_DAYS;
        return 0;
    }
    // A rule with this label keeps its slot; otherwise the first free one is taken.
    int slot = find_label(si, r.label, strlen(r.label));
    for (int i = 0; slot < 0 && i < DMVA_RULES; ++i)
        if (!si->dmva_rule[i].in_use)
            slot = i;
    if (slot < 0) {
        si->dmva_sch_result = RULE_NO_SLOT;
        return 0;
    }
    // The chosen slot is skipped, so a replacement isn't refused for overlapping its own earlier
    // version.
    for (int i = 0; i < DMVA_RULES; ++i)
        if (i != slot && si->dmva_rule[i].in_use && overlaps(r, si->dmva_rule[i])) {
            si->dmva_sch_result = RULE_OVERLAP;
            return 0;
        }
    // The type is tested before it indexes rule_limit; the number must then lie below what that
    // type allows.
    if (r.type < 0 || r.type > 3 || r.number < 0 || r.number >= si->rule_limit[r.type].allowed) {
        si->dmva_sch_result = RULE_NO_SLOT;
        return 0;
    }
    r.in_use = 1;
    si->dmva_rule[slot] = r;
    si->dmva_sch_result = RULE_ADDED;
    renumber(si);
    return 0;
}

int FileMsgDrv_DelDmvaRule(const char *label, int length)
{
    SysInfo *si = FileMsgDrv_View();
    // A label must leave room for its terminator in the field, so a longer one could not match a
    // stored rule anyway.
    if (!si || !label || length < 0 || length >= (int)sizeof(DmvaRule::label))
        return -1;
    int slot = find_label(si, label, (size_t)length);
    if (slot < 0) {
        si->dmva_sch_result = RULE_NOT_FOUND;
        return 0;
    }
    // Frees the slot by its flag alone; the old content stays there until another rule takes the
    // slot.
    si->dmva_rule[slot].in_use = 0;
    si->dmva_sch_result = RULE_DELETED;
    renumber(si);
    // Deleting the rule that is currently active also resets the current-schedule words to -1 and
    // returns -2, which tells the caller apart from an ordinary deletion.
    if (si->dmva_sch_current[0] != slot)
        return 0;
    si->dmva_sch_current[0] = si->dmva_sch_current[1] = si->dmva_sch_current[2] = -1;
    return -2;
}
