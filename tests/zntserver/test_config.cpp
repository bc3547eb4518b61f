// The settings and Wi-Fi pages: the key table against the record, the
// settings document of each model, the save path and hostile Wi-Fi input.
#include "znt_fixture.h"

#include "znt_config.h"
#include "znt_xml.h"
#include "zntserver.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

namespace {

// A record whose fields all differ, with markup in the plate.
CONFIG_DATA sample_record()
{
    CONFIG_DATA c;
    unsigned char *p = reinterpret_cast<unsigned char *>(&c);
    // Each 4-byte word gets its index plus one, so the word at offset 20 holds 6 and a value in an
    // expected text leads back to its offset. Whole words are written, so the record's size must
    // be a multiple of 4.
    for (size_t i = 0; i < sizeof c; i += 4) {
        uint32_t w = static_cast<uint32_t>(i / 4 + 1);
        memcpy(p + i, &w, 4);
    }
    c.cfg_ver = CONFIG_DATA_VERSION;
    // Six bytes take the terminator along, so the text ends before the fill that is left in the
    // field.
    memcpy(c.plate8, "<A&1>", 6);
    c.gsen_x_threshold = -1;
    return c;
}

std::string bytes_of(const CONFIG_DATA &c)
{
    // The length is given because the record holds zero bytes, which would end a plain C string
    // early.
    return std::string(reinterpret_cast<const char *>(&c), sizeof c);
}

std::string data_file(const std::string &name)
{
    // The data directory is looked up beside this source file, through the path the file was
    // compiled with. A file that cannot be opened gives an empty string, so callers check for
    // that.
    std::string dir = __FILE__;
    std::ifstream in(dir.substr(0, dir.rfind('/')) + "/data/" + name, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// An unknown name gives null. The checks that read offset or width through the result need a name
// that is in the table.
const ZntConfigKey *key(const char *name)
{
    for (const ZntConfigKey &k : kZntConfigKeys)
        if (strcmp(k.name, name) == 0)
            return &k;
    return nullptr;
}

// The last full-size call on the field wins. With no such call the record is all zeros, so a check
// for 0 means little unless a nonzero field or a count shows that something was sent.
CONFIG_DATA sent_record(const std::vector<SysCall> &calls, unsigned field)
{
    CONFIG_DATA c;
    memset(&c, 0, sizeof c);
    for (const SysCall &s : calls)
        if (s.field == field && s.payload.size() == sizeof c)
            memcpy(&c, s.payload.data(), sizeof c);
    return c;
}

// A Wi-Fi record as recorderd answers it.
std::string passport(const char *ssid, const char *wpa, int channel)
{
    WifiPassport rec{};
    // The record starts zeroed and one byte less than each field is copied at most, so both texts
    // stay terminated however long the arguments are.
    memcpy(rec.SSID, ssid, strnlen(ssid, sizeof rec.SSID - 1));
    memcpy(rec.WPA, wpa, strnlen(wpa, sizeof rec.WPA - 1));
    rec.wifi_channel = channel;
    return std::string(reinterpret_cast<char *>(&rec), sizeof rec);
}

int count_field(const std::vector<SysCall> &calls, unsigned field)
{
    int n = 0;
    for (const SysCall &s : calls)
        n += s.field == field;
    return n;
}

} // namespace

// Sets each key of the table on a zeroed record and compares the bytes before and after. A wrong
// offset or width in the table shows up as a changed byte outside the key's own range, and a key
// without its element fails the document search.
TEST(ZntConfigKeys, EverySavableKeyLandsOnItsFieldAloneAndShowsInTheDocument)
{
    ZntSystemInit si{};
    si.system_model_id = 18; // every element is written
    int savable = 0;
    for (const ZntConfigKey &k : kZntConfigKeys) {
        CONFIG_DATA before, after;
        memset(&before, 0, sizeof before);
        after = before;
        // The key is set directly, without the validator that a save runs, so 7 stays as given in
        // every field and can be searched for in the document.
        znt_set_config_key(&after, k.name, "7");
        std::string a = bytes_of(before), b = bytes_of(after);
        if (!k.savable) {
            EXPECT_EQ(a, b) << k.name;
            continue;
        }
        ++savable;
        for (size_t i = 0; i < a.size(); ++i) {
            if (i < k.offset || i >= k.offset + k.width) {
                EXPECT_EQ(a[i], b[i]) << k.name << " byte " << i;
            }
        }
        std::string elem = "<" + std::string(k.name) + ">7</" + k.name + ">\n";
        EXPECT_NE(znt_config_document(&after, &si).find(elem), std::string::npos) << k.name;
    }
    // Exactly three keys may be read-only. Adding another one, or making one of them savable,
    // means changing this number.
    EXPECT_EQ(savable, ZNT_CONFIG_KEYS - 3);
    // A few fields named by their offsets in the record layout.
    EXPECT_EQ(key("basic_power_voltage")->offset, 20);
    EXPECT_EQ(key("basic_use_external_power")->offset, 24);
    EXPECT_EQ(key("gps_use_gps_parking")->offset, 240);
    EXPECT_EQ(key("basic_szPlateNumber")->offset, 256);
    EXPECT_EQ(key("cfg_checksum")->offset, 2);
    EXPECT_EQ(key("cfg_checksum")->width, 2);
    EXPECT_EQ(key("aux_pre_event")->offset, 412);
    EXPECT_EQ(key("no_such_key"), nullptr);
}

TEST(ZntConfigKeys, ValueRules)
{
    // The same text goes into a 4-byte and a 2-byte field. Empty text stores all ones, that is -1,
    // and only lower-case "true" counts as 1. Other text is read as a leading number, so "12abc"
    // gives 12 and "abc" gives 0. A negative number is cut to the field's width: -3 is 0xFFFFFFFD
    // in the word and 0xFFFD in the half.
    struct Case {
        const char *value;
        uint32_t word;
        uint16_t half;
    } cases[] = {
        {"", 0xFFFFFFFFu, 0xFFFF}, {"true", 1, 1},   {"false", 0, 0},      {"42", 42, 42},
        {"  -3", 0xFFFFFFFDu, 0xFFFD}, {"12abc", 12, 12}, {"abc", 0, 0},  {"TRUE", 0, 0},
    };
    for (const Case &c : cases) {
        CONFIG_DATA cfg{};
        znt_set_config_key(&cfg, "basic_ledoff", c.value);
        znt_set_config_key(&cfg, "cfg_checksum", c.value);
        EXPECT_EQ(cfg.ledoff, c.word) << c.value;
        EXPECT_EQ(cfg.checksum, c.half) << c.value;
    }
    CONFIG_DATA cfg{};
    znt_set_config_key(&cfg, "basic_szPlateNumber", "12AB3456XY");
    // The field has no room for a terminator when all 8 bytes are used, so it is read with an
    // explicit length.
    EXPECT_EQ(std::string(cfg.plate8, 8), "12AB3456");
    EXPECT_EQ(cfg.vid_enc_bitrate_R, 0u) << "an 8-byte plate spills into nothing";
    // A shorter plate must clear the rest of the field, or the "AB3456" of the plate before it
    // would still show behind the new text.
    znt_set_config_key(&cfg, "basic_szPlateNumber", "AB");
    EXPECT_EQ(std::string(cfg.plate8, 8), std::string("AB\0\0\0\0\0\0", 8));
}

// The plate is EUC-KR in the record, where a Korean plate fits its 8 bytes,
// and UTF-8 in the documents and the phone's bodies.
TEST(ZntConfigKeys, ThePlateIsEucKrInTheRecordAndUtf8InTheDocuments)
{
    // The syllable takes three bytes in UTF-8 and two in EUC-KR, so the first plate shrinks from 9
    // bytes to the 8 that fit. After seven digits one byte is left, too little for the syllable,
    // and it is dropped whole. The literals are split because digits right after a \x escape would
    // be read as part of it.
    struct Case {
        const char *value;
        const char *field; // null: refused, the field untouched
    } cases[] = {
        {"12\xEA\xB0\x80" "3456", "12\xB0\xA1" "3456"},    // UTF-8
        {"12\xB0\xA1" "3456", "12\xB0\xA1" "3456"},         // EUC-KR already
        {"1234567\xEA\xB0\x80", "1234567"},                  // never half a character
        {"1234567\xB0\xA1", "1234567"},
        {"12AB3456XY", "12AB3456"},
        {"\xC3\xA9", nullptr},                                // no EUC-KR form
        {"\xFF\xFE", nullptr},                                // neither
        {"12\x01", nullptr},
    };
    for (const Case &c : cases) {
        CONFIG_DATA cfg{};
        // The old text tells the outcomes apart: a refused value leaves "OLD", an accepted one
        // replaces it and zeroes the bytes it does not fill.
        memcpy(cfg.plate8, "OLD", 3);
        const int rc = znt_set_config_key(&cfg, "basic_szPlateNumber", c.value);
        const std::string want = c.field ? std::string(c.field) : "OLD";
        EXPECT_EQ(rc, c.field ? 0 : -1) << c.value;
        EXPECT_EQ(std::string(cfg.plate8, 8), want + std::string(8 - want.size(), '\0')) << c.value;
    }
    ZntSystemInit si{};
    CONFIG_DATA cfg{};
    memcpy(cfg.plate8, "12\xB0\xA1" "3456", 8);
    EXPECT_NE(znt_config_document(&cfg, &si).find("<basic_szPlateNumber>12\xEA\xB0\x80" "3456<"), std::string::npos);
    // Bytes that are no EUC-KR show as U+FFFD; sent back as shown, they stay.
    memcpy(cfg.plate8, "\xFF" "AB\0\0\0\0\0", 8);
    const std::string shown = "\xEF\xBF\xBD" "AB";
    EXPECT_NE(znt_config_document(&cfg, &si).find("<basic_szPlateNumber>" + shown + "<"), std::string::npos);
    // The stored 0xFF is shown as a three-byte replacement character. A form that sends it back
    // untouched must be accepted and must not overwrite the byte that it stands for.
    EXPECT_EQ(znt_set_config_key(&cfg, "basic_szPlateNumber", shown.c_str()), 0);
    EXPECT_EQ(cfg.plate8[0], '\xFF');
}

// Runs a whole form body through the parser, the key setter, the validator and the checksum, in
// the way a save does, but without the server.
TEST(ZntConfigKeys, BodyIsCutAtAmpersandsAndTheValueAtTheNextEquals)
{
    CONFIG_DATA cfg = sample_record();
    const uint16_t ver = cfg.cfg_ver;
    znt_config_apply_body(&cfg,
                          "basic_ledoff=1&aux_sd_mem_always_ratio=200&basic_rear_ledoff&audio_mic_volume=2=9&cfg_ver=1"
                          "&basic_szPlateNumber=%3Cx",
                          200, 16);
    EXPECT_EQ(cfg.ledoff, 1u);
    EXPECT_EQ(cfg.sd_mem_always_ratio, 70u) << "200 repaired by the validator";
    EXPECT_EQ(cfg.ledoff_rear, 0u) << "a pair without '=' stores -1, repaired to 0";
    // The value ends at the second '=', so "2=9" stores 2.
    EXPECT_EQ(cfg.aud_input_vol, 2u);
    EXPECT_EQ(cfg.cfg_ver, ver) << "a save keeps the record's version";
    EXPECT_EQ(std::string(cfg.plate8, 4), "%3Cx") << "no URL decoding";
    // The checksum has to match the record after the repairs, so it must be computed after the
    // validator has run.
    EXPECT_EQ(cfg.checksum, config_checksum(&cfg));

    // Model 13 shares the card three ways.
    CONFIG_DATA m13 = sample_record();
    znt_config_apply_body(&m13, "aux_sd_mem_event_ratio=5", 100, 13);
    // The posted 5 is not kept. The three shares come out as 90, 10 and 0, which add up to 100.
    EXPECT_EQ(m13.sd_mem_always_ratio, 90u);
    EXPECT_EQ(m13.sd_mem_event_ratio, 10u);
    EXPECT_EQ(m13.sd_mem_motion_ratio, 0u);

    // More than 64 pairs: the rest is ignored.
    std::string body;
    // These pairs use up the whole limit with a key that the table does not have, so the setting
    // added after them is the 65th pair and never reaches the callback.
    for (int i = 0; i < 64; ++i)
        body += "x=1&";
    body += "basic_ledoff=1";
    CONFIG_DATA many{};
    EXPECT_EQ(znt_parse_pairs(body.c_str(), body.size(), ZNT_CONFIG_PAIRS, true,
                              [](const char *k, const char *v, void *c) {
                                  // The lambda captures nothing; the record reaches it through the
                                  // context pointer that is passed along with it.
                                  znt_set_config_key(static_cast<CONFIG_DATA *>(c), k, v);
                              },
                              &many),
              64);
    EXPECT_EQ(many.ledoff, 0u);
}

// Covers the escaping that keeps a document well formed even when a record holds damaged text.
TEST(ZntConfigDocument, TextsBecomeCharacterDataWhateverTheyHold)
{
    const std::string bad = "\xEF\xBF\xBD";
    // Each byte of a malformed sequence gets its own replacement character, so a syllable cut
    // after two bytes gives two. The row with seven joins U+FFFF, three bytes that XML does not
    // allow, and a four-byte code above U+10FFFF. Control bytes are replaced too, except tab, line
    // feed and carriage return; 0x7f passes.
    struct Case {
        std::string in, out;
    } cases[] = {
        {"<A&'\">", "&lt;A&amp;&apos;&quot;&gt;"},
        {"12\x01" "34\x1f", "12" + bad + "34" + bad},
        {"a\tb\nc\rd\x7f", "a\tb\nc\rd\x7f"},
        {"12\xEA\xB0\x80" "3", "12\xEA\xB0\x80" "3"},            // a Hangul syllable
        {"12\xEA\xB0", "12" + bad + bad},                             // cut by the 8-byte field
        {"\xC0\xAF", bad + bad},                                      // overlong '/'
        {"\xED\xA0\x80", bad + bad + bad},                            // a surrogate
        {"\xEF\xBF\xBF\xF4\x90\x80\x80", bad + bad + bad + bad + bad + bad + bad},
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(znt_xml_escape(c.in.c_str(), 64), c.out) << c.in;
    // The second argument limits how many bytes are read, which a full 8-byte plate without a
    // terminator depends on.
    EXPECT_EQ(znt_xml_escape("12345678tail", 8), "12345678");
}

// Compares whole documents with stored files, so a change to the order, the names or the line ends
// of the elements needs new data files. As the fields of the sample record differ, two swapped
// elements show up as well.
TEST(ZntConfigDocument, ByteExactForEachModelBlock)
{
    const CONFIG_DATA cfg = sample_record();
    struct Case {
        int model, formatfree, relative, lang;
        const char *file;
    } cases[] = {
        {15, 0, 1, 1, "config_model15.xml"}, {16, 0, 0, 0, "config_model16.xml"},
        {18, 1, 0, 2, "config_model18.xml"}, {19, 0, 1, 0, "config_model19.xml"},
        {12, 0, 1, 1, "config_model12.xml"},
    };
    for (const Case &c : cases) {
        ZntSystemInit si{};
        si.system_model_id = c.model;
        si.formatfree = c.formatfree;
        si.relative_gsensor = c.relative;
        si.bootarg_lang = c.lang;
        std::string expect = data_file(c.file);
        // A missing data file reads as empty. Stopping here names the file instead of printing a
        // whole document as the difference.
        ASSERT_FALSE(expect.empty()) << c.file;
        EXPECT_EQ(znt_config_document(&cfg, &si), expect) << c.file;
    }
}

TEST(ZntConfigDocument, DumpLayout)
{
    CONFIG_DATA cfg = sample_record();
    char *buf = nullptr;
    size_t len = 0;
    FILE *out = open_memstream(&buf, &len);
    znt_config_dump(&cfg, out);
    // The memory stream's buffer and length are dependable only after a flush or close, so the
    // stream is closed before they are read. The buffer then belongs to the test, which frees it.
    fclose(out);
    std::string dump(buf, len);
    free(buf);
    EXPECT_EQ(dump.substr(0, 54), std::string(53, '=') + "\n");
    // The header is 53 signs and a line feed, so the first field starts at 54. Names are padded to
    // 27 columns, and with "22310", a space and the line end that makes 35 characters.
    EXPECT_EQ(dump.substr(54, 35), "cfg_ver                    22310 \r\n");
    EXPECT_NE(dump.find("sd_mem_always_reserved     6 \r\n"), std::string::npos);
    EXPECT_NE(dump.find("szPlateNumber[8]           <A&1> \r\n"), std::string::npos);
    EXPECT_NE(dump.find("gsen_x_threshold           -1 \r\n"), std::string::npos);
    // The dump has to leave out these three fields, the Wi-Fi password among them.
    EXPECT_EQ(dump.find("checksum"), std::string::npos);
    EXPECT_EQ(dump.find("EcoDriver_flag"), std::string::npos);
    EXPECT_EQ(dump.find("wifi_password"), std::string::npos);
    // 82 and 83 are neighbouring words of the sample record. The second line has tabs and a colon
    // instead of the padded column, and the test holds it to that layout.
    EXPECT_NE(dump.find("ledoff_rear                82 \r\nfilesize_3min\t\t\t   :83\r\n"), std::string::npos);
    EXPECT_EQ(dump.substr(dump.size() - 50), std::string(49, '=') + "\n");
}

using ZntConfigPages = ZntServerTest;

// Follows one save from the HTTP request to the record that is sent. Field 0x3002 reads the
// settings record and 0x3003 writes it; 0x3008 and 0x3009 do the same for the Wi-Fi record in the
// tests below.
TEST_F(ZntConfigPages, SaveEditsTheReadRecordValidatesSealsAndSends)
{
    CONFIG_DATA rec = sample_record();
    // Starting from 0 makes sure that the 1 found in the sent record came from the request.
    rec.ledoff = 0;
    FakeSysMsg::answer(0x3002, 0, bytes_of(rec));
    g_znt.sysinit.system_model_id = 16;
    start();
    std::string reply = http_post(port_, "/save_config.xml", "basic_ledoff=1&aux_sd_mem_always_ratio=200");
    EXPECT_NE(reply.find("<result success='true' errorCode=''>"), std::string::npos);
    auto calls = FakeSysMsg::calls();
    ASSERT_EQ(count_field(calls, 0x3002), 1) << "a cache never read is read first";
    ASSERT_EQ(count_field(calls, 0x3003), 1);
    CONFIG_DATA sent = sent_record(calls, 0x3003);
    EXPECT_EQ(sent.ledoff, 1u);
    EXPECT_EQ(sent.sd_mem_always_ratio, 70u);
    EXPECT_EQ(sent.cfg_ver, CONFIG_DATA_VERSION);
    EXPECT_EQ(sent.checksum, config_checksum(&sent));
    EXPECT_EQ(sent.debug_mode, rec.debug_mode) << "fields without a key pass through";

    // The document shows the record and escapes the plate.
    std::string doc = http_unchunk(http_get(port_, "/get_config.xml"));
    // A backward search from position 0 can match only at the very start, so this checks the
    // opening of the document. The fake does not store what was saved: this page again shows the
    // record set as the answer.
    EXPECT_EQ(doc.rfind("<?xml version=\"1.0\" ?>\n<config>\n<cfg_ver>22310</cfg_ver>\n<additional_fields>", 0), 0u);
    EXPECT_NE(doc.find("<basic_szPlateNumber>&lt;A&amp;1&gt;</basic_szPlateNumber>"), std::string::npos);
}

// get_config, then a passphrase set over set_wifi_passport.xml and a setting
// changed on the device, then a save: the save edits the record recorderd
// holds now, so none of those goes back to its old value.
TEST_F(ZntConfigPages, SaveChangesOnlyItsKeysOnTheCurrentRecord)
{
    CONFIG_DATA old_rec = sample_record();
    // The terminators are copied too, because the sample record has nonzero fill in these fields
    // that would otherwise follow the text.
    memcpy(old_rec.wifi_ssid, "Cam-OLD\0", 8);
    memcpy(old_rec.wifi_password, "oldpass1\0", 9);
    old_rec.wifi_channel = 6;
    old_rec.EcoDriver_flag = 0;
    old_rec.ledoff = 0;
    FakeSysMsg::answer(0x3002, 0, bytes_of(old_rec));
    FakeSysMsg::answer(0x3008, 0, passport("Cam-OLD", "oldpass1", 6));
    start();
    http_get(port_, "/get_config.xml");
    http_get(port_, "/get_wifi_passport.xml");
    ASSERT_NE(http_post(port_, "/set_wifi_passport.xml", "wifi_password=newpass2&password_length=8&wifi_channel=11")
                  .find("success='true'"),
              std::string::npos);

    // recorderd stored the passport; the live view's touch set the eco flag.
    CONFIG_DATA now = old_rec;
    memcpy(now.wifi_password, "newpass2\0", 9);
    now.wifi_channel = 11;
    now.EcoDriver_flag = 1;
    FakeSysMsg::answer(0x3002, 0, bytes_of(now));
    // A reset drops the answers together with the log, so the record has to be set again after it.
    // The server keeps running with whatever it remembers from the earlier requests, and only the
    // save's own calls are counted from here on.
    FakeSysMsg::reset();
    FakeSysMsg::answer(0x3002, 0, bytes_of(now));
    EXPECT_NE(http_post(port_, "/save_config.xml", "basic_ledoff=1").find("success='true'"), std::string::npos);
    auto calls = FakeSysMsg::calls();
    ASSERT_EQ(count_field(calls, 0x3002), 1) << "every save reads the record first";
    CONFIG_DATA sent = sent_record(calls, 0x3003);
    EXPECT_EQ(sent.ledoff, 1u);
    EXPECT_EQ(std::string(sent.wifi_password), "newpass2");
    EXPECT_EQ(std::string(sent.wifi_ssid), "Cam-OLD");
    EXPECT_EQ(sent.wifi_channel, 11u);
    EXPECT_EQ(sent.EcoDriver_flag, 1u);

    // The record cannot be read now: nothing older is sent in its place.
    FakeSysMsg::reset();
    FakeSysMsg::answer(0x3002, -1);
    // A save must fail when its read fails, even though the server has read this record
    // successfully before.
    EXPECT_NE(http_post(port_, "/save_config.xml", "basic_ledoff=0").find("success='false'"), std::string::npos);
    EXPECT_EQ(count_field(FakeSysMsg::calls(), 0x3003), 0);
}

// A control byte in the plate would break every later settings document.
TEST_F(ZntConfigPages, APlateWithAControlByteIsRefused)
{
    FakeSysMsg::answer(0x3002, 0, bytes_of(sample_record()));
    start();
    // The bytes sit in the middle of a plate, behind a valid setting, and in the eighth and last
    // stored place. The second body shows that one refused key stops the whole save: its LED
    // setting is not sent either.
    for (const char *body : {"basic_szPlateNumber=12\x01" "3456", "basic_ledoff=1&basic_szPlateNumber=\x1b[2J",
                             "basic_szPlateNumber=1234567\x7f"}) {
        FakeSysMsg::reset();
        FakeSysMsg::answer(0x3002, 0, bytes_of(sample_record()));
        EXPECT_NE(http_post(port_, "/save_config.xml", body).find("success='false'"), std::string::npos) << body;
        EXPECT_EQ(count_field(FakeSysMsg::calls(), 0x3003), 0) << body;
    }
    // Past the eighth byte nothing is stored, so nothing is checked.
    EXPECT_NE(http_post(port_, "/save_config.xml", "basic_szPlateNumber=12AB3456\x01").find("success='true'"),
              std::string::npos);
}

TEST_F(ZntConfigPages, FailedReadOrRefusedSaveAnswersFalse)
{
    FakeSysMsg::answer(0x3002, -1);
    start();
    std::string doc = http_unchunk(http_get(port_, "/get_config.xml"));
    EXPECT_NE(doc.find("<cfg_ver>0</cfg_ver>"), std::string::npos) << "a failed read shows zeros";
    EXPECT_NE(http_post(port_, "/save_config.xml", "basic_ledoff=1").find("success='false'"), std::string::npos);
    EXPECT_EQ(count_field(FakeSysMsg::calls(), 0x3003), 0) << "no record built on zeros is sent";

    // Now the read works and only the write is refused, so the failure reported to the phone comes
    // from the answer to 0x3003.
    FakeSysMsg::answer(0x3002, 0, bytes_of(sample_record()));
    FakeSysMsg::answer(0x3003, -1);
    EXPECT_NE(http_post(port_, "/save_config.xml", "basic_ledoff=1").find("success='false'"), std::string::npos);
}

// Each text comes with a length of its own, and the two must agree as well as fit the field. A
// refused request must fail before anything is written.
TEST_F(ZntConfigPages, WifiSetRefusesWhatDoesNotFit)
{
    // Run before each body, so that the count of writes belongs to that body alone and the read
    // still has its answer.
    auto reset = [] {
        FakeSysMsg::reset();
        FakeSysMsg::answer(0x3008, 0, passport("Cam<&>", "secret12", 6));
    };
    reset();
    start();
    std::string doc = http_unchunk(http_get(port_, "/get_wifi_passport.xml"));
    EXPECT_EQ(doc, "<?xml version=\"1.0\" ?>\n<wifi>\n<wifi_ssid>Cam&lt;&amp;&gt;</wifi_ssid>\n"
                   "<wifi_password>secret12</wifi_password>\n<wifi_channel>6</wifi_channel>\n</wifi>\n");

    // The SSID field holds 15 characters and a terminator. The 26 letters are refused although the
    // stated length of 5 would fit, and a negative length is refused even without a text.
    const char *refused[] = {
        "wifi_ssid=ABCDEFGHIJKLMNOP&ssid_length=16", // 16 characters leave no NUL
        "wifi_ssid=ABCDEFGHIJKLMNOPQRSTUVWXYZ&ssid_length=5",
        "wifi_ssid=abc&ssid_length=4",               // longer than its text
        "ssid_length=-1",
        "wifi_password=abc&password_length=99",
        "password_length=3",                         // no text at all
    };
    for (const char *body : refused) {
        reset();
        EXPECT_NE(http_post(port_, "/set_wifi_passport.xml", body).find("success='false'"), std::string::npos)
            << body;
        EXPECT_EQ(count_field(FakeSysMsg::calls(), 0x3009), 0) << body;
    }

    reset();
    // The length counts the bytes as they were sent: "%41" is three of them, which makes 11.
    // Decoded, the text would have only 9 and no longer match its length.
    EXPECT_NE(http_post(port_, "/set_wifi_passport.xml", "wifi_password=pass%41word&password_length=11")
                  .find("success='true'"),
              std::string::npos);
    auto calls = FakeSysMsg::calls();
    ASSERT_EQ(count_field(calls, 0x3009), 1);
    WifiPassport sent;
    // The write is the last call of the request, so its record is at the end of the log.
    memcpy(&sent, calls.back().payload.data(), sizeof sent);
    EXPECT_STREQ(sent.SSID, "Cam<&>") << "the SSID is kept";
    EXPECT_STREQ(sent.WPA, "pass%41word");
    // A body without a channel sends 0 and not the 6 that the record holds, unlike the SSID, which
    // is kept. A client that wants to keep the channel has to send it.
    EXPECT_EQ(sent.wifi_channel, 0) << "the channel is always taken";

    // recorderd refuses the record.
    FakeSysMsg::answer(0x3009, -1);
    EXPECT_NE(http_post(port_, "/set_wifi_passport.xml", "wifi_ssid=x&ssid_length=1").find("success='false'"),
              std::string::npos);
}

// The Wi-Fi set edits the access point's record as recorderd holds it now,
// read or not, changed or not since the phone's last read.
TEST_F(ZntConfigPages, WifiSetEditsTheRecordAsItIsNow)
{
    FakeSysMsg::answer(0x3008, 0, passport("Cam-NOW", "nowpass1", 3));
    start();
    EXPECT_NE(http_post(port_, "/set_wifi_passport.xml", "wifi_password=newpass2&password_length=8&wifi_channel=11")
                  .find("success='true'"),
              std::string::npos);
    auto calls = FakeSysMsg::calls();
    // One read, although no page was fetched before: the set itself gets the record it edits.
    ASSERT_EQ(count_field(calls, 0x3008), 1);
    ASSERT_EQ(count_field(calls, 0x3009), 1);
    WifiPassport sent;
    memcpy(&sent, calls.back().payload.data(), sizeof sent);
    EXPECT_STREQ(sent.SSID, "Cam-NOW");
    EXPECT_STREQ(sent.WPA, "newpass2");
    EXPECT_EQ(sent.wifi_channel, 11);

    // The record cannot be read: nothing built on an older one is sent.
    FakeSysMsg::reset();
    FakeSysMsg::answer(0x3008, -1);
    EXPECT_NE(http_post(port_, "/set_wifi_passport.xml", "wifi_password=newpass3&password_length=8")
                  .find("success='false'"),
              std::string::npos);
    EXPECT_EQ(count_field(FakeSysMsg::calls(), 0x3009), 0);
}

// The phone's form sends every key it was shown: only those it changed are
// changes. What the device changed meanwhile (the Wi-Fi channel among them)
// stays, also over later saves of the same form without a new read.
TEST_F(ZntConfigPages, AFormWithEveryKeyChangesOnlyWhatThePhoneChanged)
{
    CONFIG_DATA seen = sample_record();
    seen.ledoff = 0;
    seen.wifi_channel = 6;
    seen.gsen_x_threshold = 55;
    seen.lcd_brightness = 1;
    // This replaces the sample plate, whose markup would be escaped in the document. The form
    // below copies the shown text as it is, and an escaped character brings an '&' that would
    // split the body.
    memcpy(seen.plate8, "12\xB0\xA1" "3456", 8);
    FakeSysMsg::answer(0x3002, 0, bytes_of(seen));
    g_znt.sysinit.system_model_id = 19;
    start();
    const std::string doc = http_unchunk(http_get(port_, "/get_config.xml"));
    // Builds the body from the document fetched once above, so every form carries the values the
    // phone saw first, whatever the device holds by then. Keys that cannot be saved or that this
    // model's document lacks are left out, and only the LED value is chosen by the caller.
    auto form = [&](const char *ledoff) {
        std::string body;
        for (const ZntConfigKey &k : kZntConfigKeys) {
            const std::string open = "<" + std::string(k.name) + ">";
            size_t at = doc.find(open);
            if (!k.savable || at == std::string::npos)
                continue;
            at += open.size();
            std::string value = doc.substr(at, doc.find("</", at) - at);
            if (strcmp(k.name, "basic_ledoff") == 0)
                value = ledoff;
            body += (body.empty() ? "" : "&") + std::string(k.name) + "=" + value;
        }
        return body;
    };
    // Makes the given record the one the device holds now, posts the form without a new read of
    // the page, and returns the record that was written.
    auto save = [&](const CONFIG_DATA &held, const char *ledoff) {
        FakeSysMsg::reset();
        FakeSysMsg::answer(0x3002, 0, bytes_of(held));
        EXPECT_NE(http_post(port_, "/save_config.xml", form(ledoff)).find("success='true'"), std::string::npos);
        return sent_record(FakeSysMsg::calls(), 0x3003);
    };
    CONFIG_DATA now = seen;
    now.wifi_channel = 11;
    now.gsen_x_threshold = 70;
    now.lcd_brightness = 2;
    CONFIG_DATA sent = save(now, "1");
    EXPECT_EQ(sent.ledoff, 1u);
    EXPECT_EQ(sent.wifi_channel, 11u);
    // The form sends 55, which is what the phone was shown, so it counts as no change and the
    // device's 70 stays. The LED value was shown as 0 and sent as 1, so that one is a change.
    EXPECT_EQ(sent.gsen_x_threshold, 70u);
    EXPECT_EQ(sent.lcd_brightness, 2u);
    EXPECT_EQ(std::string(sent.plate8, 8), "12\xB0\xA1" "3456");

    // The form still says 1 for the brightness, while the last save wrote 2. If the server
    // compared the form with the record it wrote last, that 1 would look like a change and undo
    // the device's new 0.
    CONFIG_DATA later = sent;
    later.lcd_brightness = 0;
    sent = save(later, "1");
    EXPECT_EQ(sent.lcd_brightness, 0u) << "the same form again reverts nothing";
    EXPECT_EQ(sent.ledoff, 1u);
    EXPECT_EQ(sent.wifi_channel, 11u);
    // The page showed 0 for the LED at first, so a comparison with that page alone would take this
    // 0 for no change and leave the 1. The 1 sent by the form before has to count as the phone's
    // last known value.
    sent = save(sent, "0");
    EXPECT_EQ(sent.ledoff, 0u) << "the phone's own change back";
}
