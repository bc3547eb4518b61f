// The system-data record: one 14,656-byte block in the shared memory of key
// 0xC54BE5, the same bytes that "/tmp/sysenv.cfg" carries after its magic.
// Little-endian; every offset below is part of the format. The fields lie on
// their natural boundaries, so the structs need no packing.
#pragma once
#include <cstddef>
#include <cstdint>

// SYSINFO_SHM_SIZE is the whole segment, 110,592 bytes, so it must not stand in for SYSINFO_SIZE
// when the record alone is copied. SYSINFO_SCHED_END is exclusive: the area holds 14,648 - 13,572
// = 1,076 bytes, from dmva_sch_enable up to but not including tail. Both bounds are written by
// hand and must follow those members if the layout ever changes.
enum {
    SYSINFO_SHM_KEY = 0xC54BE5,
    SYSINFO_SHM_SIZE = 0x1B000,
    SYSINFO_SIZE = 14656,
    SYSINFO_SCHED_START = 13572, // schedule-rule area, zero at start
    SYSINFO_SCHED_END = 14648,
    SYSENV_MAGIC = 0x3DA9E3DE,
};


// Byte members only, so entries follow one another without gaps: 33 + 17 + 1 = 51 bytes, and
// account[1] starts at 12 + 51 = 63. With a terminator in each text, 32 characters remain for the
// user and 16 for the password.
struct SysAccount {
    char user[33];
    char password[17];
    uint8_t authority;
};

// pad0 brings nFdX to a multiple of four, offset 844, and pad1 rounds the struct up to 36 bytes so
// that audio_config starts at 876. Naming the gaps keeps them visible as bytes of the format.
struct FaceConfig {
    uint8_t nFdEnable;
    uint8_t pad0[3];
    int32_t nFdX;
    int32_t nFdY;
    int32_t nFdW;
    int32_t nFdH;
    int32_t nFdRefWidth;
    int32_t nFdRefHeight;
    uint8_t nFdConfLevel;
    uint8_t nFdDirection;
    uint8_t nFrEnable;
    uint8_t nFrConfLevel;
    uint8_t nFrDatabase;
    uint8_t nPrivacyMask;
    uint8_t nMaskOptions;
    uint8_t pad1;
};

struct AudioConfig {
    // The number in an opt name is the offset in the whole record, not in this struct: opt882 lies
    // 882 - 876 = 6 bytes into AudioConfig. The opt fields of the other structs follow the same
    // rule, so moving one makes its name wrong as well as its place.
    uint8_t opt876;
    uint8_t audioenable;
    uint8_t opt878;
    uint8_t audioinvolume;
    uint8_t opt880;
    uint8_t opt881;
    uint8_t opt882;
    uint8_t pad0;
    int32_t audiobitrate;
    uint8_t opt888;
    uint8_t opt889;
    uint8_t audiooutvolume;
    uint8_t opt891;
    char audioserverip[256];
};

// Has no alignment of its own, so the three 31-byte entries sit at 1148, 1179 and 1210 and end at
// 1241. That odd end is why SysInfo pads three bytes before the codec settings, whose first member
// is a 32-bit word.
struct OsdConfig {
    uint8_t nDateStampEnable;
    uint8_t nTimeStampEnable;
    uint8_t nLogoEnable;
    uint8_t nLogoPosition;
    uint8_t nTextPosition;
    uint8_t nTextEnable;
    char overlaytext[24];
    uint8_t nDetailInfo;
};

struct CodecAdvConfig {
    int32_t ipRatio;
    uint8_t forceIframe;
    uint8_t qpInit;
    uint8_t qpMin;
    uint8_t qpMax;
    uint8_t meConfig;
    uint8_t packetSize;
    uint8_t pad[2];
};

// The four unused bytes belong to the 20-byte stride; without them roi[1], roi[2] and everything
// behind them would shift.
struct RoiRect {
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
    uint8_t unused[4];
};

// A 12-byte header and three 20-byte rectangles make 72 bytes per stream. The default image leaves
// nRoiCount at zero but already stores the stream's own resolution as the reference size.
struct RoiConfig {
    uint32_t nRoiCount;
    int32_t nRoiRefWidth;
    int32_t nRoiRefHeight;
    RoiRect roi[3];
};

// The three 16-bit fields put name at 6 and url at 6 + 75 = 81. The total of 156 bytes is even, so
// width of the next entry is aligned again without a pad.
struct StreamConfigEntry {
    uint16_t width;
    uint16_t height;
    uint16_t portnum;
    char name[75];
    char url[75];
};

// The four texts take 41 + 33 + 17 + 128 = 219 bytes, and pad0 makes that 220 so that
// ftp_image_amount falls on a multiple of four. Resizing a text means reworking pad0 and the
// offsets behind it.
struct FtpConfig {
    char ftp_server[41];
    char ftp_user[33];
    char ftp_password[17];
    char ftp_folder[128];
    uint8_t pad0;
    int32_t ftp_image_amount;
    int32_t ftp_pid;
    uint16_t ftp_port;
    uint8_t opt2202;
    uint8_t opt2203;
};

// The widest member has 16 bits, so pad0 only has to bring smtp_port to an even offset, 42. The
// five 256-byte texts then start at the odd record offset 2299, which char arrays allow.
struct SmtpConfig {
    char smtp_server[41];
    uint8_t pad0;
    uint16_t smtp_port;
    char smtp_user[33];
    char smtp_password[17];
    uint8_t smtp_auth;
    char smtp_sender[256];
    char smtp_receiver[256];
    char smtp_cc[256];
    char smtp_subject[256];
    char smtp_text[256];
    uint8_t smtp_attachments;
    uint8_t smtp_view;
    uint8_t opt3581;
    uint8_t opt3582;
    uint8_t pad1;
    uint8_t opt3584;
    uint8_t opt3585;
    uint8_t opt3586;
    uint8_t pad2;
};

struct LanConfig {
    uint8_t opt3728;
    uint8_t nDayNight;
    uint8_t opt3730;
    uint8_t opt3731;
    uint8_t nDayTime;
    uint8_t nBrightness;
    uint8_t nContrast;
    uint8_t nSaturation;
    uint8_t nSharpness;
    uint8_t opt3737;
    uint8_t opt3738;
    uint8_t opt3739;
    uint8_t opt3740;
    uint8_t nVideomode;
    uint8_t nVideocodecmode;
    uint8_t nVideocodeccombo;
    uint8_t nVideocodecres;
    uint8_t nFrameRate1;
    uint8_t nFrameRate2;
    uint8_t nFrameRate3;
    uint8_t nJpegQuality;
    uint8_t pad0[3];
    int32_t nMpeg41bitrate;
    int32_t nMpeg42bitrate;
    // The sizes are stored in the order 2, 3, 1, 5, 6, and there is no pair 4. Address them by
    // name: indexing from here by stream number would pick the wrong pair.
    int32_t nResWidth2;
    int32_t nResHeight2;
    int32_t nResWidth3;
    int32_t nResHeight3;
    int32_t nResWidth1;
    int32_t nResHeight1;
    int32_t nResWidth5;
    int32_t nResHeight5;
    int32_t nResWidth6;
    int32_t nResHeight6;
    uint8_t codec_flags[6];
    uint8_t opt3806;
    uint8_t nImage2A;
    uint8_t opt3808;
    uint8_t opt3809;
    uint8_t opt3810;
    uint8_t opt3811;
    uint8_t opt3812;
    uint8_t opt3813;
    uint16_t opt3814;
    uint8_t opt3816;
    uint8_t nDemoCfg;
    uint8_t nImage2AType;
    uint8_t opt3819;
    uint8_t opt3820;
    uint8_t opt3821[4];
    uint8_t opt3825;
    char snapname[24];
    uint8_t opt3850;
    uint8_t nRateControl1;
    uint8_t nRateControl2;
    uint8_t opt3853;
    uint8_t nCompositeOut;
    uint8_t opt3855[9];
    uint8_t opt3864;
    uint8_t nCodecType1;
    uint8_t nCodecType2;
    uint8_t nCodecType3;
    uint8_t nStreamBusy;
    uint8_t nCpuStatus;
    uint8_t nFilterMode;
    char model_text[24];
    // Eight rows of eight bytes run from 3895 to 3958; pad1 takes 3959 so that schedule_a is
    // aligned at 3960. The default image sets byte 1 of each row to 1 and leaves the other bytes
    // zero.
    uint8_t schedule[8][8];
    uint8_t pad1;
    int32_t schedule_a;
    int32_t schedule_b;
    int32_t nFrameRateVal1;
    int32_t nFrameRateVal2;
    int32_t nFrameRateVal3;
    uint8_t pad2[4];
};

// Addresses are separate bytes in reading order, ip[0] = 192 for 192.168.1.168. Loaded as one
// little-endian word and printed from its high byte down, the octets would come out reversed.
struct NetConfig {
    uint8_t ip[4];
    uint8_t netmask[4];
    uint8_t gateway[4];
    uint8_t dns[4];
    uint16_t web_port;
    uint16_t port4002;
    int32_t dhcp_enable;
    uint8_t pad0[4];
    uint8_t opt4012;
    char ntp_server[41];
    uint8_t timezone;
    uint8_t daylight;
    uint8_t mac[6];
    uint8_t opt4062;
    uint8_t opt4063;
    uint8_t opt4064;
    // Holds short strings back to back rather than one text: the default image writes one
    // character and its terminator at 0, 2 and 4. Read as a single C string, it would end after
    // the first character.
    char digits[31];
};

// One configuration of a media profile: its name, token and use count.
struct ProfileEntry {
    char profile_name[20];
    char profile_token[20];
    int32_t flag;
    // The blocks from here on are raw bytes whose inner layout appears only in the code that fills
    // them, such as default_profile, which puts texts and 32-bit words at fixed offsets. The block
    // sizes are multiples of four, so words at multiples of four inside a block are aligned in the
    // record too.
    uint8_t video_source_conf[80];
    uint8_t audio_source_conf[64];
    uint8_t video_encoder_conf[168];
    uint8_t audio_encoder_conf[56];
    uint8_t video_analytics_conf[268];
    uint8_t video_output_conf[540];
    uint8_t metadata_conf[128];
};

struct RelayEntry {
    int32_t state;
    // Declared as words, but not necessarily numbers: the default image copies the text "alarm"
    // with its terminator into the first six bytes of relay[0].conf.
    int32_t conf[8];
};

// Two words, a 64-byte label and six words make 96 bytes. dmva_rule_selected has the same type as
// the array slots, so a rule can be copied between them whole.
struct DmvaRule {
    int32_t number;
    int32_t type;
    char label[64];
    int32_t start_day;
    int32_t start_time;
    int32_t end_day;
    int32_t end_time;
    int32_t in_use;
    int32_t ordinal;
};

struct RuleLimit {
    // In the default image the type equals the entry's index, 0 to 3, and allowed is DMVA_RULES
    // for each of them.
    int32_t type;
    int32_t allowed;
    uint8_t rest[172];
};

// The default image fills several runs of these words by position, with one copy per run. Inside a
// run the member order therefore matters to that code as well as to the format. The asserts pin
// selected offsets only, so swapping two words between pinned ones would still compile and send
// the defaults to the wrong fields.
struct DmvaConfig {
    char dmva_el_event_details_label[32];
    char dmva_el_time_stamp_label[64];
    int32_t dmva_main_archiveflag;
    int32_t dmva_main_eventtype;
    uint8_t pad0[44];
    int32_t dmva_enable;
    int32_t dmva_algoframerate;
    int32_t dmva_algodetectfreq;
    int32_t dmva_evtrecordenable;
    int32_t dmva_smetatrackerenable;
    int32_t dmva_main_camid;
    int32_t dmva_main_getschedule;
    int32_t dmva_main_fd;
    int32_t dmva_main_ctdimdsmetatzoc;
    int32_t dmva_main_displayoptions;
    int32_t dmva_main_recordingvame;
    int32_t dmva_main_actionplaysendsearchtrash;
    int32_t dmva_main_selectevent;
    uint8_t pad1[8];
    int32_t dmva_el_start_month;
    int32_t dmva_el_start_day;
    int32_t dmva_el_start_time;
    int32_t dmva_el_end_month;
    int32_t dmva_el_end_day;
    int32_t dmva_el_end_time;
    // Two texts of up to 32 bytes share this array; the default image starts them at 0 and 32.
    char el_texts[64];
    int32_t dmva_adv_objectmetadata;
    int32_t dmva_adv_fonttype;
    int32_t dmva_adv_fontsize;
    int32_t dmva_adv_fontcolor;
    int32_t dmva_adv_boxcolor;
    int32_t dmva_adv_centroidcolor;
    int32_t dmva_adv_activezonecolor;
    int32_t dmva_adv_inactivezonecolor;
    int32_t dmva_adv_velocitycolor;
    int32_t dmva_adv_envprofileload;
    int32_t dmva_adv_envprofilestore;
    int32_t dmva_adv_envprofileclear;
    int32_t dmva_adv_envprofilestate;
    char dmva_adv_envprofiledesc[32];
    int32_t dmva_ctd_env1;
    int32_t dmva_ctd_env2;
    int32_t dmva_ctd_sensitivity;
    int32_t dmva_ctd_resettime;
    int32_t dmva_tz_sensitivity;
    int32_t dmva_tz_personminwidth;
    int32_t dmva_tz_personminheight;
    int32_t dmva_tz_vehicleminwidth;
    int32_t dmva_tz_vehicleminheight;
    int32_t dmva_tz_personmaxwidth;
    int32_t dmva_tz_personmaxheight;
    int32_t dmva_tz_vehiclemaxwidth;
    int32_t dmva_tz_vehiclemaxheight;
    int32_t dmva_tz_direction;
    int32_t dmva_tz_enable;
    int32_t dmva_tz_zone1_numsides;
    int32_t dmva_tz_zone2_numsides;
    // One spare word stands before each coordinate list, so the lists are 68 bytes apart, not 64:
    // 11420, 11488, 11556 and 11624. Removing a pad would shift the lists behind it.
    int32_t pad2;
    int32_t dmva_tz_zone1_x[16];
    int32_t pad3;
    int32_t dmva_tz_zone1_y[16];
    int32_t pad4;
    int32_t dmva_tz_zone2_x[16];
    int32_t pad5;
    int32_t dmva_tz_zone2_y[16];
    char dmva_tz_save_name[36];
    int32_t dmva_tz_load;
    int32_t dmva_tz_presentadjust;
    int32_t dmva_oc_sensitivity;
    int32_t dmva_oc_objectwidth;
    int32_t dmva_oc_objectheight;
    int32_t dmva_oc_direction;
    int32_t dmva_oc_enable;
    int32_t dmva_oc_leftright;
    int32_t dmva_oc_topbottom;
    char dmva_oc_save_name[36];
    int32_t dmva_oc_load;
    int32_t dmva_smeta_sensitivity;
    int32_t dmva_smeta_enablestreamingdata;
    int32_t dmva_smeta_streambb;
    int32_t dmva_smeta_streamvelocity;
    int32_t dmva_smeta_streamhistogram;
    int32_t dmva_smeta_streammoments;
    int32_t dmva_smeta_presentadjust;
    // The order here is person minimum, person maximum, vehicle minimum, vehicle maximum. The
    // dmva_tz and dmva_imd groups put both minimums first and then both maximums, so a table of
    // values for one of those groups cannot be reused here unchanged.
    int32_t dmva_smeta_personminwidth;
    int32_t dmva_smeta_personminheight;
    int32_t dmva_smeta_personmaxwidth;
    int32_t dmva_smeta_personmaxheight;
    int32_t dmva_smeta_vehicleminwidth;
    int32_t dmva_smeta_vehicleminheight;
    int32_t dmva_smeta_vehiclemaxwidth;
    int32_t dmva_smeta_vehiclemaxheight;
    int32_t dmva_smeta_numzones;
    int32_t dmva_smeta_zone1_numsides;
    int32_t pad6;
    int32_t dmva_smeta_zone1_x[16];
    int32_t pad7;
    int32_t dmva_smeta_zone1_y[16];
    char dmva_smeta_zone1_label[16];
    char dmva_smeta_save_name[36];
    int32_t dmva_smeta_load;
    int32_t dmva_smeta_tracker_copy; // 12060
    int32_t dmva_imd_sensitivity;
    int32_t dmva_imd_presentadjust;
    int32_t dmva_imd_personminwidth;
    int32_t dmva_imd_personminheight;
    int32_t dmva_imd_vehicleminwidth;
    int32_t dmva_imd_vehicleminheight;
    int32_t dmva_imd_personmaxwidth;
    int32_t dmva_imd_personmaxheight;
    int32_t dmva_imd_vehiclemaxwidth;
    int32_t dmva_imd_vehiclemaxheight;
    int32_t dmva_imd_numzones;
    int32_t dmva_imd_zoneenable;
    int32_t dmva_imd_zone_numsides[4];
    int32_t pad8;
    // Zone z: x words at 12132 + 136z, y words at 12200 + 136z (see
    // DMVA_IMD_X / DMVA_IMD_Y); the last zone has no trailing spare word.
    int32_t dmva_imd_zone_xy[135];
    char dmva_imd_zone_label[4][16];
    char dmva_imd_save_name[36];
    int32_t dmva_imd_load;
    int32_t dmva_event_delete_index;
    int32_t dmva_event_delete_start_index;
    int32_t dmva_event_delete_end_index;
    int32_t dmva_event_delete_all;
};

// Every gap is a named pad, so the bytes do not depend on hidden compiler padding. Shared memory
// and the file carry this exact image; a field inserted or resized in the middle moves what
// follows and makes existing data unreadable at the new offsets.
struct SysInfo {
    uint32_t image_tag;
    int32_t nprofile;
    int32_t ndevice_text;
    SysAccount account[16];
    uint16_t opt828;
    uint8_t opt830;
    uint8_t opt831;
    uint8_t opt832;
    uint8_t opt833;
    uint8_t opt834[4];
    uint8_t pad838[2];
    FaceConfig face_config;
    AudioConfig audio_config;
    OsdConfig osd_config[3];
    uint8_t pad1241[3];
    CodecAdvConfig codec_advconfig[3];
    RoiConfig roi_config[3];
    StreamConfigEntry stream_config[3];
    uint8_t nVsEnable;
    uint8_t nLdcEnable;
    uint8_t nVnfEnable;
    uint8_t nVnfMode;
    uint8_t nVnfStrength;
    uint8_t nGlbceMode;
    uint8_t nGlbceStrength;
    uint8_t pad1971;
    FtpConfig ftp_config;
    SmtpConfig smtp_config;
    char title[12];
    char device_text[128];
    LanConfig lan_config;
    NetConfig net_config;
    uint8_t extblock[96];
    ProfileEntry profile[4];
    // Each scope array carries more than one text. The default image starts them at 0 and 300,
    // which leaves 50 bytes, terminator included, for the later one.
    char scope_fixed[350];
    char scope_extra[350];
    RelayEntry relay[3];
    uint8_t imaging_conf[4][144];
    DmvaConfig dmva_config;
    int32_t dmva_enc_roi_enable;
    int32_t dmva_params[12];
    RuleLimit rule_limit[4];
    uint8_t pad13564[8];
    // First member of the schedule area, which runs through dmva_rule_selected. The eight pad
    // bytes before it lie outside the area, so clearing the area must start here and not at the
    // end of rule_limit.
    int32_t dmva_sch_enable;
    int32_t dmva_sch_current[3];
    int32_t dmva_sch_result;
    DmvaRule dmva_rule[10];
    DmvaRule dmva_rule_selected;
    uint8_t tail[8];
};


// Index of word k of zone z's x or y list in dmva_imd_zone_xy.
constexpr int DMVA_IMD_X(int z, int k) { return 34 * z + k; }
// Skips the sixteen x words and the spare word behind them. DMVA_IMD_Y(1, 2) = 34 + 17 + 2 = 53,
// which is byte 12132 + 4 * 53 = 12344. Keep z in 0..3 and k in 0..15: k = 16 names a spare word,
// and for the last zone's y list it runs past the array.
constexpr int DMVA_IMD_Y(int z, int k) { return 34 * z + 17 + k; }

// Media-profile sub-block layout (offsets inside one configuration).
enum {
    // The counts repeat the array bounds of SysInfo and LanConfig by hand, and no assert ties the
    // two together. A change to account[16], profile[4], relay[3], imaging_conf[4], dmva_rule[10]
    // or schedule[8] has to be made here too.
    PROFILE_COUNT = 4,
    SCOPE_TEXT = 100,
    RELAY_COUNT = 3,
    IMAGING_COUNT = 4,
    DMVA_RULES = 10,
    ACCOUNT_COUNT = 16,
    SCHEDULE_COUNT = 8,
};

// offsetof reaches through nested structs and array elements, so one line also checks the sizes of
// what lies in front of the member. #member puts the member's name into the compile error; the
// first failing line points just behind the change that caused it.
#define SI_AT(member, off) static_assert(offsetof(SysInfo, member) == (off), #member)
SI_AT(image_tag, 0);
SI_AT(nprofile, 4);
SI_AT(ndevice_text, 8);
SI_AT(account, 12);
SI_AT(opt828, 828);
SI_AT(opt834, 834);
SI_AT(face_config.nFdEnable, 840);
SI_AT(face_config.nFdX, 844);
SI_AT(face_config.nFdRefHeight, 864);
SI_AT(face_config.nFdConfLevel, 868);
SI_AT(face_config.nMaskOptions, 874);
SI_AT(audio_config, 876);
SI_AT(audio_config.opt882, 882);
SI_AT(audio_config.audiobitrate, 884);
SI_AT(audio_config.audiooutvolume, 890);
SI_AT(audio_config.audioserverip, 892);
SI_AT(osd_config, 1148);
// Entry 1 starts 31 bytes after entry 0, and six flag bytes precede the text, giving 1185.
SI_AT(osd_config[1].overlaytext, 1148 + 31 + 6);
SI_AT(osd_config[2].nDetailInfo, 1148 + 62 + 30);
SI_AT(codec_advconfig, 1244);
SI_AT(codec_advconfig[0].meConfig, 1252);
SI_AT(codec_advconfig[1].meConfig, 1264);
SI_AT(roi_config, 1280);
SI_AT(roi_config[0].roi, 1292);
// Two configurations of 72 bytes, the 12-byte header of the third and two rectangles of 20 give
// 1476. Checking the last element pins the strides of both arrays at once.
SI_AT(roi_config[2].roi[2], 1280 + 144 + 12 + 40);
SI_AT(stream_config, 1496);
SI_AT(stream_config[0].name, 1502);
SI_AT(stream_config[0].url, 1577);
SI_AT(stream_config[2].url, 1496 + 312 + 81);
SI_AT(nVsEnable, 1964);
SI_AT(nGlbceStrength, 1970);
SI_AT(ftp_config, 1972);
SI_AT(ftp_config.ftp_user, 2013);
SI_AT(ftp_config.ftp_password, 2046);
SI_AT(ftp_config.ftp_folder, 2063);
SI_AT(ftp_config.ftp_image_amount, 2192);
SI_AT(ftp_config.ftp_pid, 2196);
SI_AT(ftp_config.ftp_port, 2200);
SI_AT(ftp_config.opt2203, 2203);
SI_AT(smtp_config, 2204);
SI_AT(smtp_config.smtp_port, 2246);
SI_AT(smtp_config.smtp_user, 2248);
SI_AT(smtp_config.smtp_password, 2281);
SI_AT(smtp_config.smtp_auth, 2298);
SI_AT(smtp_config.smtp_sender, 2299);
SI_AT(smtp_config.smtp_receiver, 2555);
SI_AT(smtp_config.smtp_cc, 2811);
SI_AT(smtp_config.smtp_subject, 3067);
SI_AT(smtp_config.smtp_text, 3323);
SI_AT(smtp_config.smtp_attachments, 3579);
SI_AT(smtp_config.opt3584, 3584);
SI_AT(smtp_config.opt3586, 3586);
SI_AT(title, 3588);
SI_AT(device_text, 3600);
SI_AT(lan_config, 3728);
SI_AT(lan_config.nDayNight, 3729);
SI_AT(lan_config.nBrightness, 3733);
SI_AT(lan_config.nSharpness, 3736);
SI_AT(lan_config.nVideomode, 3741);
SI_AT(lan_config.nVideocodecmode, 3742);
SI_AT(lan_config.nFrameRate1, 3745);
SI_AT(lan_config.nJpegQuality, 3748);
SI_AT(lan_config.nMpeg41bitrate, 3752);
SI_AT(lan_config.nMpeg42bitrate, 3756);
SI_AT(lan_config.nResWidth2, 3760);
SI_AT(lan_config.nResWidth1, 3776);
SI_AT(lan_config.nResHeight6, 3796);
SI_AT(lan_config.codec_flags, 3800);
SI_AT(lan_config.nImage2A, 3807);
SI_AT(lan_config.opt3814, 3814);
SI_AT(lan_config.nDemoCfg, 3817);
SI_AT(lan_config.nImage2AType, 3818);
SI_AT(lan_config.opt3821, 3821);
SI_AT(lan_config.opt3825, 3825);
SI_AT(lan_config.snapname, 3826);
SI_AT(lan_config.opt3850, 3850);
SI_AT(lan_config.nRateControl1, 3851);
SI_AT(lan_config.nCompositeOut, 3854);
SI_AT(lan_config.opt3855, 3855);
SI_AT(lan_config.opt3864, 3864);
SI_AT(lan_config.nCodecType1, 3865);
SI_AT(lan_config.nStreamBusy, 3868);
SI_AT(lan_config.nFilterMode, 3870);
SI_AT(lan_config.model_text, 3871);
SI_AT(lan_config.schedule, 3895);
SI_AT(lan_config.schedule_a, 3960);
SI_AT(lan_config.nFrameRateVal1, 3968);
SI_AT(lan_config.nFrameRateVal3, 3976);
SI_AT(net_config, 3984);
SI_AT(net_config.web_port, 4000);
SI_AT(net_config.dhcp_enable, 4004);
SI_AT(net_config.opt4012, 4012);
SI_AT(net_config.ntp_server, 4013);
SI_AT(net_config.timezone, 4054);
SI_AT(net_config.mac, 4056);
SI_AT(net_config.opt4064, 4064);
SI_AT(extblock, 4096);
SI_AT(profile, 4192);
SI_AT(profile[1], 4192 + 1348);
SI_AT(profile[0].video_source_conf, 4192 + 44);
SI_AT(profile[0].audio_source_conf, 4192 + 124);
SI_AT(profile[0].video_encoder_conf, 4192 + 188);
SI_AT(profile[0].audio_encoder_conf, 4192 + 356);
SI_AT(profile[0].video_analytics_conf, 4192 + 412);
SI_AT(profile[0].video_output_conf, 4192 + 680);
SI_AT(profile[0].metadata_conf, 4192 + 1220);
SI_AT(scope_fixed, 9584);
SI_AT(scope_extra, 9934);
SI_AT(relay, 10284);
SI_AT(imaging_conf, 10392);
SI_AT(dmva_config, 10968);
SI_AT(dmva_config.dmva_el_time_stamp_label, 11000);
SI_AT(dmva_config.dmva_main_archiveflag, 11064);
SI_AT(dmva_config.dmva_main_eventtype, 11068);
SI_AT(dmva_config.dmva_enable, 11116);
SI_AT(dmva_config.dmva_smetatrackerenable, 11132);
SI_AT(dmva_config.dmva_main_ctdimdsmetatzoc, 11148);
SI_AT(dmva_config.dmva_main_selectevent, 11164);
SI_AT(dmva_config.dmva_el_start_month, 11176);
SI_AT(dmva_config.dmva_el_end_time, 11196);
SI_AT(dmva_config.el_texts, 11200);
SI_AT(dmva_config.dmva_adv_objectmetadata, 11264);
SI_AT(dmva_config.dmva_adv_envprofilestate, 11312);
SI_AT(dmva_config.dmva_adv_envprofiledesc, 11316);
SI_AT(dmva_config.dmva_ctd_env1, 11348);
SI_AT(dmva_config.dmva_ctd_resettime, 11360);
SI_AT(dmva_config.dmva_tz_sensitivity, 11364);
SI_AT(dmva_config.dmva_tz_direction, 11400);
SI_AT(dmva_config.dmva_tz_zone2_numsides, 11412);
SI_AT(dmva_config.dmva_tz_zone1_x, 11420);
SI_AT(dmva_config.dmva_tz_zone1_y, 11488);
SI_AT(dmva_config.dmva_tz_zone2_x, 11556);
SI_AT(dmva_config.dmva_tz_zone2_y, 11624);
SI_AT(dmva_config.dmva_tz_save_name, 11688);
SI_AT(dmva_config.dmva_tz_load, 11724);
SI_AT(dmva_config.dmva_tz_presentadjust, 11728);
SI_AT(dmva_config.dmva_oc_sensitivity, 11732);
SI_AT(dmva_config.dmva_oc_topbottom, 11756);
SI_AT(dmva_config.dmva_oc_save_name, 11760);
SI_AT(dmva_config.dmva_oc_load, 11796);
SI_AT(dmva_config.dmva_smeta_sensitivity, 11800);
SI_AT(dmva_config.dmva_smeta_presentadjust, 11824);
SI_AT(dmva_config.dmva_smeta_personminwidth, 11828);
SI_AT(dmva_config.dmva_smeta_personmaxwidth, 11836);
SI_AT(dmva_config.dmva_smeta_vehicleminwidth, 11844);
SI_AT(dmva_config.dmva_smeta_vehiclemaxheight, 11856);
SI_AT(dmva_config.dmva_smeta_numzones, 11860);
SI_AT(dmva_config.dmva_smeta_zone1_numsides, 11864);
SI_AT(dmva_config.dmva_smeta_zone1_x, 11872);
SI_AT(dmva_config.dmva_smeta_zone1_y, 11940);
SI_AT(dmva_config.dmva_smeta_zone1_label, 12004);
SI_AT(dmva_config.dmva_smeta_save_name, 12020);
SI_AT(dmva_config.dmva_smeta_load, 12056);
SI_AT(dmva_config.dmva_smeta_tracker_copy, 12060);
SI_AT(dmva_config.dmva_imd_sensitivity, 12064);
SI_AT(dmva_config.dmva_imd_vehiclemaxheight, 12100);
SI_AT(dmva_config.dmva_imd_numzones, 12104);
SI_AT(dmva_config.dmva_imd_zoneenable, 12108);
SI_AT(dmva_config.dmva_imd_zone_numsides, 12112);
SI_AT(dmva_config.dmva_imd_zone_xy, 12132);
SI_AT(dmva_config.dmva_imd_zone_label, 12672);
SI_AT(dmva_config.dmva_imd_save_name, 12736);
SI_AT(dmva_config.dmva_imd_load, 12772);
SI_AT(dmva_config.dmva_event_delete_index, 12776);
SI_AT(dmva_config.dmva_event_delete_all, 12788);
SI_AT(dmva_enc_roi_enable, 12792);
SI_AT(dmva_params, 12796);
SI_AT(rule_limit, 12844);
SI_AT(dmva_sch_enable, 13572);
SI_AT(dmva_sch_current, 13576);
SI_AT(dmva_sch_result, 13588);
SI_AT(dmva_rule, 13592);
SI_AT(dmva_rule_selected, 14552);
SI_AT(tail, 14648);
#undef SI_AT
// These sizes are array strides. sizeof includes trailing padding, which an offset check on a
// first element cannot show.
static_assert(sizeof(SysAccount) == 51, "account entry is 51 bytes");
static_assert(sizeof(ProfileEntry) == 1348, "media profile is 1348 bytes");
static_assert(sizeof(DmvaRule) == 96, "rule slot is 96 bytes");
static_assert(sizeof(RuleLimit) == 180, "rule limit is 180 bytes");
static_assert(sizeof(SysInfo) == SYSINFO_SIZE, "system-data record is 14,656 bytes");
// DMVA_IMD_Y(3, 15) = 102 + 17 + 15 = 134 is the last of the 135 words. Its end, 4 * 134 + 4 =
// 540, must meet the labels at 12672 - 12132 = 540, so the index formulas and the array size have
// to change together.
static_assert(4 * DMVA_IMD_Y(3, 15) + 4 == 12672 - 12132, "imd zone words end at the labels");

// The built-in default image (bytes 13,572-14,647 zero).
void SysInfo_DefaultImage(SysInfo *out);
