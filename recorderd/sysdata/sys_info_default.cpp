// The built-in default image of the system-data record.
#include "sys_info.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

// Build settings of the image (passwords, model code, addresses); see
// recorderd/CMakeLists.txt.
#ifndef CBB_SI_ADMIN_PASSWORD
#define CBB_SI_ADMIN_PASSWORD "1234"
#endif
#ifndef CBB_SI_SMTP_PASSWORD
// Ends up in the 17-byte smtp_password through put, so a build setting longer than 16 characters
// is cut. The FTP and admin passwords have the same limit.
#define CBB_SI_SMTP_PASSWORD "1234"
#endif
#ifndef CBB_SI_FTP_PASSWORD
#define CBB_SI_FTP_PASSWORD "123456"
#endif
#ifndef CBB_SI_MODEL_CODE
// Must be a string literal, because default_ftp_smtp joins it to "/HDD1/" at compile time. It also
// serves as the FTP user name, of which put keeps at most 32 characters.
#define CBB_SI_MODEL_CODE "dm385"
#endif
#ifndef CBB_SI_MAIL_ADDRESS
#define CBB_SI_MAIL_ADDRESS "user@example.com"
#endif
#ifndef CBB_SI_NTP_SERVER
#define CBB_SI_NTP_SERVER "pool.ntp.org"
#endif

namespace {

// A macro, so that it joins the literal after it. The prefix takes 22 characters, so a text at
// offset 300 of a 350-byte scope array has 50 - 22 - 1 = 27 characters left for its own part.
#define ONVIF_SCOPE "onvif://www.onvif.org/"

// N is deduced from the destination array, so a plain pointer does not compile. Text longer than N
// - 1 is cut, and the result is terminated in either case. Bytes behind the terminator keep their
// old value, which is zero here because the record was cleared first.
template <size_t N> void put(char (&dst)[N], const char *text)
{
    size_t n = strnlen(text, N - 1);
    memcpy(dst, text, n);
    dst[n] = '\0';
}

// For uint8_t blocks and texts in the middle of an array, where put cannot deduce the room.
// Nothing checks the length: the caller must pick an offset and text that fit, terminator
// included, before the next item.
void put_at(void *base, size_t off, const char *text) { strcpy(static_cast<char *>(base) + off, text); }

// Copies bytes instead of writing through a cast pointer, so the target needs neither int32_t type
// nor alignment. The value goes in with the host's byte order, so the little-endian format relies
// on a little-endian host.
void put_word(void *base, size_t off, int32_t v) { memcpy(static_cast<char *>(base) + off, &v, 4); }

// Consecutive int32 fields of a struct, starting at a member's offset.
void put_words(void *base, size_t off, const int32_t *v, size_t n)
{
    memcpy(static_cast<char *>(base) + off, v, n * sizeof(int32_t));
}
// s must be a DmvaConfig and arr a true int32_t array; a pointer would make sizeof count the
// pointer. The values go to member and the words after it in declaration order.
#define PUT_WORDS(s, member, arr) put_words(&(s), offsetof(DmvaConfig, member), arr, sizeof(arr) / 4)

void put_float(void *base, size_t off, float v) { memcpy(static_cast<char *>(base) + off, &v, 4); }

void default_head(SysInfo *si)
{
    si->image_tag = 805;
    si->nprofile = 1;
    si->ndevice_text = 1;
    put(si->account[0].user, "admin");
    put(si->account[0].password, CBB_SI_ADMIN_PASSWORD);
    si->account[0].authority = 0;
    // The remaining entries have no name, and they need an explicit 9 because the cleared value 0
    // is the authority given to "admin".
    for (int i = 1; i < ACCOUNT_COUNT; ++i)
        si->account[i].authority = 9;
    si->opt828 = 5767;
    si->opt832 = 1;
    si->opt833 = 50; // with the next bytes: the text "2000"
    memcpy(si->opt834, "000", 4);
}

void default_face_audio(SysInfo *si)
{
    FaceConfig &f = si->face_config;
    f.nFdW = f.nFdRefWidth = 1920;
    f.nFdH = f.nFdRefHeight = 1080;
    f.nFdConfLevel = 75;
    f.nFrConfLevel = 75;
    f.nFrDatabase = 1;
    AudioConfig &a = si->audio_config;
    a.opt876 = 1;
    a.audioenable = 1;
    a.opt878 = 2;
    a.audioinvolume = 80;
    a.opt881 = 1;
    a.opt882 = 1;
    a.audiobitrate = 64000;
    a.opt888 = 50;
    a.audiooutvolume = 80;
    put(a.audioserverip, "192.168.1.1");
}

void default_streams(SysInfo *si)
{
    static const char *const texts[3] = {"text1", "text2", "text3"};
    static const uint8_t qp[3][3] = {{28, 16, 48}, {34, 26, 50}, {28, 10, 40}};
    static const int ref[3][2] = {{1920, 1080}, {720, 480}, {1920, 1080}};
    static const uint16_t port[3] = {8557, 8556, 8555};
    static const char *const name[3] = {"H264", "H264", "JPEG"};
    static const char *const url[3] = {"h264", "h264", "mjpeg"};
    // Index s picks the same stream in each table. One ref pair feeds both the region reference
    // size and the stream entry, so the two agree: for s = 1 both say 720 by 480, with port 8556.
    for (int s = 0; s < 3; ++s) {
        si->osd_config[s].nTextEnable = 1;
        put(si->osd_config[s].overlaytext, texts[s]);
        CodecAdvConfig &c = si->codec_advconfig[s];
        c.ipRatio = 30;
        c.qpInit = qp[s][0];
        c.qpMin = qp[s][1];
        c.qpMax = qp[s][2];
        c.packetSize = 100;
        si->roi_config[s].nRoiRefWidth = ref[s][0];
        si->roi_config[s].nRoiRefHeight = ref[s][1];
        StreamConfigEntry &e = si->stream_config[s];
        e.width = (uint16_t)ref[s][0];
        e.height = (uint16_t)ref[s][1];
        e.portnum = port[s];
        put(e.name, name[s]);
        put(e.url, url[s]);
    }
    si->nVnfMode = 5;
    si->nGlbceMode = 1;
    si->nGlbceStrength = 1;
}

void default_ftp_smtp(SysInfo *si)
{
    FtpConfig &f = si->ftp_config;
    put(f.ftp_server, "192.168.0.1");
    put(f.ftp_user, CBB_SI_MODEL_CODE);
    put(f.ftp_password, CBB_SI_FTP_PASSWORD);
    put(f.ftp_folder, "/HDD1/" CBB_SI_MODEL_CODE);
    f.ftp_image_amount = 5;
    f.ftp_port = 21;
    SmtpConfig &m = si->smtp_config;
    put(m.smtp_server, "192.168.1.1");
    m.smtp_port = 25;
    put(m.smtp_user, "smtpuser");
    put(m.smtp_password, CBB_SI_SMTP_PASSWORD);
    put(m.smtp_sender, CBB_SI_MAIL_ADDRESS);
    put(m.smtp_receiver, CBB_SI_MAIL_ADDRESS);
    put(m.smtp_subject, "TI");
    put(m.smtp_text, "ti mail.");
    m.smtp_attachments = 2;
    put(si->title, "DUZOV");
    put(si->device_text, "DM385-CBB");
}

// Only fields with a non-zero default are named; the others keep the zero from
// SysInfo_DefaultImage. default_lan_options fills further fields of the same struct, and the two
// do not touch each other's.
void default_lan_video(LanConfig &l)
{
    l.nDayNight = 1;
    l.opt3731 = 1;
    l.nDayTime = 1;
    l.nBrightness = l.nContrast = l.nSaturation = l.nSharpness = 128;
    l.nVideomode = 1;
    l.nVideocodecmode = 8;
    l.nFrameRate1 = 1;
    l.nJpegQuality = 80;
    l.nMpeg41bitrate = 8000000;
    l.nMpeg42bitrate = 5000000;
    l.nResWidth2 = l.nResWidth1 = l.nResWidth5 = 1920;
    l.nResHeight2 = l.nResHeight1 = l.nResHeight5 = 1080;
    l.nResWidth3 = l.nResWidth6 = 1280;
    l.nResHeight3 = l.nResHeight6 = 720;
    l.codec_flags[4] = 1;
    l.nFrameRateVal1 = l.nFrameRateVal2 = l.nFrameRateVal3 = 60000;
}

void default_lan_options(LanConfig &l)
{
    static const uint8_t opt3821[4] = {2, 1, 1, 1};
    static const uint8_t opt3855[9] = {1, 0, 0, 0, 0, 52, 1, 0, 0};
    l.opt3806 = 1;
    l.nImage2A = 2;
    l.nImage2AType = 3;
    memcpy(l.opt3821, opt3821, sizeof(opt3821));
    put(l.snapname, "snap");
    l.nRateControl1 = 1;
    l.nRateControl2 = 1;
    memcpy(l.opt3855, opt3855, sizeof(opt3855));
    l.nFilterMode = 1;
    put(l.model_text, "DM385_CBB");
    for (int i = 0; i < SCHEDULE_COUNT; ++i)
        l.schedule[i][1] = 1;
}

void default_net(NetConfig &n)
{
    static const uint8_t ip[4] = {192, 168, 1, 168}, mask[4] = {255, 255, 255, 0};
    static const uint8_t gw[4] = {192, 168, 1, 254}, dns[4] = {192, 168, 1, 1};
    static const uint8_t mac[6] = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC};
    memcpy(n.ip, ip, 4);
    memcpy(n.netmask, mask, 4);
    memcpy(n.gateway, gw, 4);
    memcpy(n.dns, dns, 4);
    memcpy(n.mac, mac, 6);
    n.web_port = 80;
    n.port4002 = 81;
    put(n.ntp_server, CBB_SI_NTP_SERVER);
    n.timezone = 20;
    n.opt4064 = 50;
    put_at(n.digits, 0, "1");
    put_at(n.digits, 2, "1");
    put_at(n.digits, 4, "0");
}

// Two inner layouts occur. Where a word sits at 20, the token follows at 24, as in the video
// source; otherwise the token is at 20 and the word at 40, as in the video encoder. Names at
// offset 0 thus have 19 characters at most. Only profile[0] is filled, in line with nprofile = 1.
void default_profile(ProfileEntry &p)
{
    put(p.profile_name, "Default_Profile");
    put(p.profile_token, "Default_Token");
    p.flag = 1;
    put_at(p.video_source_conf, 0, "DVS_Name");
    put_word(p.video_source_conf, 20, 1);
    put_at(p.video_source_conf, 24, "DVS_Token");
    // default_scopes_relays writes the same token at the start of imaging_conf[0]; change both
    // together to keep them equal.
    put_at(p.video_source_conf, 44, "DVS_SourceToken");
    put_word(p.video_source_conf, 72, 1920);
    put_word(p.video_source_conf, 76, 1080);
    put_at(p.audio_source_conf, 0, "G711");
    put_word(p.audio_source_conf, 20, 1);
    put_at(p.audio_source_conf, 24, "G711");
    put_at(p.audio_source_conf, 44, "G711");
    put_at(p.video_encoder_conf, 0, "DE_Name");
    put_at(p.video_encoder_conf, 20, "DE_Token");
    put_word(p.video_encoder_conf, 40, 1);
    put_word(p.video_encoder_conf, 48, 1920);
    put_word(p.video_encoder_conf, 52, 1080);
    put_word(p.video_encoder_conf, 56, 80);
    put_word(p.video_encoder_conf, 60, 30);
    put_at(p.audio_encoder_conf, 0, "DAE_Name");
    put_at(p.audio_encoder_conf, 20, "G711");
    put_word(p.audio_encoder_conf, 40, 1);
    put_at(p.video_analytics_conf, 0, "video_analytics");
    put_at(p.video_analytics_conf, 20, "video_analytics");
    put_word(p.video_analytics_conf, 40, 1);
    put_at(p.video_output_conf, 0, "video_output");
    put_word(p.video_output_conf, 20, 1);
    put_at(p.video_output_conf, 24, "video_output");
    put_at(p.metadata_conf, 0, "MD_name");
    put_word(p.metadata_conf, 20, 1);
    put_at(p.metadata_conf, 24, "MD_token");
}

void default_scopes_relays(SysInfo *si)
{
    put_at(si->scope_fixed, 0, ONVIF_SCOPE "type/NetworkVideoTransmitter");
    put_at(si->scope_fixed, 300, ONVIF_SCOPE "name/DM8127_IPNC");
    put_at(si->scope_extra, 0, ONVIF_SCOPE "location/default");
    put_at(si->scope_extra, 300, ONVIF_SCOPE "hardware/00E00ADD0001");
    // Six bytes include the terminator. memcpy is used because conf is an array of words, which
    // put does not accept.
    memcpy(si->relay[0].conf, "alarm", 6);
    put_at(si->imaging_conf[0], 0, "DVS_SourceToken");
    // The six values go to offsets 20, 24, 28, 32, 36 and 40, behind the token, which with its
    // terminator takes 16 bytes.
    static const float floats[] = {1.0f, 128.0f, 50.0f, 128.0f, 50.0f, 128.0f};
    for (size_t i = 0; i < sizeof(floats) / sizeof(floats[0]); ++i)
        put_float(si->imaging_conf[0], 20 + 4 * i, floats[i]);
}

// Writes from element 0 and leaves the rest alone, so four corners in a 16-word list are followed
// by twelve zeros. The list must not hold more than N values, since its length is not checked.
template <size_t N> void set_words(int32_t (&dst)[N], std::initializer_list<int32_t> v)
{
    size_t i = 0;
    for (int32_t x : v)
        dst[i++] = x;
}

void default_dmva_main(DmvaConfig &d)
{
    d.dmva_enable = 1;
    d.dmva_algoframerate = 10;
    d.dmva_algodetectfreq = 2;
    d.dmva_evtrecordenable = 1;
    d.dmva_main_camid = 1;
    d.dmva_main_ctdimdsmetatzoc = 8;
    d.dmva_main_displayoptions = 15;
    d.dmva_main_recordingvame = 11;
    d.dmva_main_selectevent = 1;
    d.dmva_el_start_month = d.dmva_el_start_day = d.dmva_el_start_time = 1;
    d.dmva_el_end_month = d.dmva_el_end_day = d.dmva_el_end_time = 2;
    put_at(d.el_texts, 0, "TIMESTAMP");
    put_at(d.el_texts, 32, "EVT DETAILS");
    // Thirteen words, from dmva_adv_objectmetadata = 83 through dmva_adv_envprofilestate = 1. The
    // count has to match the run: one more value would overwrite the start of
    // dmva_adv_envprofiledesc.
    static const int32_t adv_def[13] = {83, 2, 5, 3, 6, 5, 3, 2, 6, 1, 2, 3, 1};
    PUT_WORDS(d, dmva_adv_objectmetadata, adv_def);
    put(d.dmva_adv_envprofiledesc, "DESC1;DESC2");
    d.dmva_ctd_env1 = 10;
    d.dmva_ctd_env2 = 11;
    d.dmva_ctd_sensitivity = 3;
    d.dmva_ctd_resettime = 5;
}

void default_dmva_zones(DmvaConfig &d)
{
    // Sensitivity 3, then the four minimum sizes at 10 and the four maximum sizes at 20. The run
    // stops before dmva_tz_direction, which stays zero.
    static const int32_t tz[9] = {3, 10, 10, 10, 10, 20, 20, 20, 20};
    PUT_WORDS(d, dmva_tz_sensitivity, tz);
    d.dmva_tz_enable = 1;
    d.dmva_tz_zone1_numsides = d.dmva_tz_zone2_numsides = 4;
    // Entry k of the x list pairs with entry k of the y list. Zone 1 is the rectangle (50,17),
    // (50,83), (11,83), (11,17); zone 2 mirrors it to x = 89, and they share the edge at x = 50.
    set_words(d.dmva_tz_zone1_x, {50, 50, 11, 11});
    set_words(d.dmva_tz_zone1_y, {17, 83, 83, 17});
    set_words(d.dmva_tz_zone2_x, {50, 50, 89, 89});
    set_words(d.dmva_tz_zone2_y, {17, 83, 83, 17});
    d.dmva_tz_presentadjust = 12;
    static const int32_t oc[7] = {3, 10, 10, 0, 1, 1, 0};
    PUT_WORDS(d, dmva_oc_sensitivity, oc);
    static const int32_t sm[6] = {3, 23, 0, 0, 0, 0};
    PUT_WORDS(d, dmva_smeta_sensitivity, sm);
    d.dmva_smeta_presentadjust = 12;
    static const int32_t smsize[8] = {10, 10, 50, 50, 10, 10, 50, 50};
    PUT_WORDS(d, dmva_smeta_personminwidth, smsize);
    d.dmva_smeta_numzones = 1;
    d.dmva_smeta_zone1_numsides = 4;
    set_words(d.dmva_smeta_zone1_x, {0, 100, 100, 0});
    set_words(d.dmva_smeta_zone1_y, {0, 0, 100, 100});
    put(d.dmva_smeta_zone1_label, "MYSMETAZONE1");
}

void default_dmva_imd(DmvaConfig &d)
{
    static const int32_t imd[10] = {3, 12, 10, 10, 10, 10, 50, 50, 50, 50};
    PUT_WORDS(d, dmva_imd_sensitivity, imd);
    d.dmva_imd_numzones = 2;
    d.dmva_imd_zoneenable = 15;
    // Indexed by zone, then axis (0 for x, 1 for y), then corner. Zone 0 is (13,43), (49,43),
    // (49,96), (13,96). Only two zones have corners, matching dmva_imd_numzones, while side counts
    // and labels are set for all four.
    static const int32_t xy[2][2][4] = {{{13, 49, 49, 13}, {43, 43, 96, 96}}, {{3, 59, 59, 3}, {4, 4, 34, 34}}};
    for (int z = 0; z < 4; ++z) {
        d.dmva_imd_zone_numsides[z] = 4;
        char label[16];
        snprintf(label, sizeof(label), "MYIMDZONE%d", z + 1);
        put(d.dmva_imd_zone_label[z], label);
    }
    for (int z = 0; z < 2; ++z)
        for (int k = 0; k < 4; ++k) {
            // For z = 1, k = 2 this stores 59 in word 36, and the next line stores 34 in word 53;
            // the spare words in between stay zero.
            d.dmva_imd_zone_xy[DMVA_IMD_X(z, k)] = xy[z][0][k];
            d.dmva_imd_zone_xy[DMVA_IMD_Y(z, k)] = xy[z][1][k];
        }
}

void default_dmva_tail(SysInfo *si)
{
    static const int32_t params[12] = {6, 9, 25, 25, 2, 7, 50, 50, 4, 4, 50, 50};
    memcpy(si->dmva_params, params, sizeof(params));
    for (int t = 0; t < 4; ++t) {
        si->rule_limit[t].type = t;
        si->rule_limit[t].allowed = DMVA_RULES;
    }
}

} // namespace

// The memset must come first: the helpers mostly write non-zero defaults and rely on zeros
// elsewhere, including the pads and the schedule area, which none of them touches. They neither
// read nor overwrite each other's fields, so their own order is free. out must point to a complete
// SysInfo, and its former content is lost.
void SysInfo_DefaultImage(SysInfo *out)
{
    memset(out, 0, sizeof(*out));
    default_head(out);
    default_face_audio(out);
    default_streams(out);
    default_ftp_smtp(out);
    default_lan_video(out->lan_config);
    default_lan_options(out->lan_config);
    default_net(out->net_config);
    default_profile(out->profile[0]);
    default_scopes_relays(out);
    default_dmva_main(out->dmva_config);
    default_dmva_zones(out->dmva_config);
    default_dmva_imd(out->dmva_config);
    default_dmva_tail(out);
}
