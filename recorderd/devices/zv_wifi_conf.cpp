// The access point's hostapd configuration: the three lines the daemon
// rewrites (ssid, wpa_passphrase, channel), the new SSID of a fresh device,
// the card's test SSID and the channel survey.
#include "zv_wifi.h"

#include "cbb_globals.h"
#include "jx_utils.h"
#include "safe_file.h"

#include "platform/board_path.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>
#include <sys/time.h>

namespace {

const char *const kHostapdConf = "/opt/ipnc/rtl_hostapd_2G.conf";
enum { WIFI_TEXT = 16, LINE_MAX_LEN = 4096, PASS_MIN = 8, CHANNEL_MAX = 13 };

// The passport change (message task) and the channel survey (Wi-Fi thread)
// rewrite the same file: one writer at a time, or a line could be lost.
std::mutex &conf_lock()
{
    static std::mutex m;
    return m;
}

bool read_lines(const std::string &path, std::string *text)
{
    FILE *f = fopen(path.c_str(), "r");
    if (!f)
        return false;
    char buf[512];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), f)) > 0)
        text->append(buf, n);
    fclose(f);
    return !text->empty();
}

// Replaces the first line that begins with key. 1 rewritten, 0 already held
// the value, -1 missing or empty file, no such line or a failed write.
int conf_rewrite(const char *key, const char *value)
{
    std::lock_guard<std::mutex> hold(conf_lock());
    std::string path = board_path(kHostapdConf), text;
    if (!read_lines(path, &text))
        return -1;
    size_t klen = strlen(key), at = 0;
    while (at < text.size() && text.compare(at, klen, key) != 0) {
        size_t nl = text.find('\n', at);
        at = nl == std::string::npos ? text.size() : nl + 1;
    }
    if (at >= text.size())
        return -1;
    size_t end = text.find('\n', at);
    end = end == std::string::npos ? text.size() : end;
    std::string want = std::string(key) + value;
    if (text.compare(at, end - at, want) == 0)
        return 0;
    text.replace(at, end - at, want);
    // Holds the passphrase: readable by the daemon only.
    return safe_file_write_mode(path.c_str(), text.data(), text.size(), 0600) == 0 ? 1 : -1;
}

// The brand's SSID prefix; null on models that create no SSID.
const char *ssid_prefix(void)
{
    if (g_HWTovi)
        return "ToviD-";
    switch ((int)g_ModelName) {
    case 13:
        return "ZantuC-";
    case 16:
        return "Umbravex-";
    case 14: case 15: case 18: case 19: case 20: case 25: case 28:
        return "ZantuD-";
    default:
        return nullptr;
    }
}

// The brand's default-name prefix (without the dash) and the shortest
// stored name the start-up accepts.
void ssid_rule(const char **prefix, size_t *min)
{
    *prefix = "ZantuD", *min = 6;
    if (g_ModelName == 16)
        *prefix = "Umbravex", *min = 8;
    else if (g_HWTovi)
        *prefix = "ToviD", *min = 5;
}

void copy_field(char *dst, const char *src)
{
    memset(dst, 0, WIFI_TEXT);
    memcpy(dst, src, strnlen(src, WIFI_TEXT - 1));
}

char random_char(void)
{
    int r = rand() % 36;
    return (char)(r < 10 ? '0' + r : 'A' + r - 10);
}

void seed_random(void)
{
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    srand((unsigned)(tv.tv_sec ^ tv.tv_usec));
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    srand((unsigned)rand() + (unsigned)ts.tv_nsec);
}

// "key = value" split at the equals sign, blanks around both trimmed.
bool split_line(const char *line, std::string *key, std::string *value)
{
    const char *eq = strchr(line, '=');
    std::string k(line, eq ? (size_t)(eq - line) : strlen(line));
    std::string v = eq ? std::string(eq + 1) : "";
    auto trim = [](std::string &s) {
        size_t b = s.find_first_not_of(" \t\r\n"), e = s.find_last_not_of(" \t\r\n");
        s = b == std::string::npos ? "" : s.substr(b, e - b + 1);
    };
    trim(k), trim(v);
    *key = k, *value = v;
    return !k.empty();
}

} // namespace

int wifi_text_ok(const char *field, size_t min_len)
{
    if (!field || !memchr(field, '\0', WIFI_TEXT))
        return 0;
    size_t n = strlen(field);
    if (n < min_len || n == 0)
        return 0;
    for (size_t i = 0; i < n; ++i)
        if ((unsigned char)field[i] < 33 || (unsigned char)field[i] > 126)
            return 0;
    return 1;
}

int ZntWifiSsidValid(const char ssid[16])
{
    const char *prefix;
    size_t min;
    ssid_rule(&prefix, &min);
    return wifi_text_ok(ssid, min) && strcmp(ssid, prefix) != 0;
}

int ZntWifiPassphraseValid(const char pass[16]) { return wifi_text_ok(pass, PASS_MIN); }

int wifi_set_ssid(const char *name)
{
    if (!wifi_text_ok(name, 1)) {
        printf("wifi_set_ssid: refused an SSID that is not 1..15 printable characters\n");
        return -1;
    }
    return conf_rewrite("ssid=", name);
}

int wifi_set_passphrase(const char *passphrase)
{
    if (!wifi_text_ok(passphrase, PASS_MIN)) {
        printf("wifi_set_passphrase: refused a passphrase that is not 8..15 printable characters\n");
        return -1;
    }
    return conf_rewrite("wpa_passphrase=", passphrase);
}

int wifi_init_ssid(char *buffer)
{
    const char *prefix = ssid_prefix();
    if (!buffer || !prefix)
        return -1;
    seed_random();
    char name[WIFI_TEXT] = {};
    snprintf(name, sizeof(name), "%s", prefix);
    size_t n = strlen(name);
    for (int i = 0; i < 6 && n < WIFI_TEXT - 1; ++i)
        name[n++] = random_char();
    if (wifi_set_ssid(name) < 0)
        return -1;
    copy_field(buffer, name);
    return 1;
}

int read_hostapd_conf(char *buffer32)
{
    if (!buffer32)
        return 0;
    memset(buffer32, 0, 2 * WIFI_TEXT);
    std::string path = board_path(kHostapdConf);
    printf("read_hostapd_conf: %s\n", kHostapdConf);
    FILE *f = fopen(path.c_str(), "r");
    if (!f)
        return 0;
    char line[LINE_MAX_LEN + 2];
    int lineno = 0;
    while (fgets(line, sizeof(line), f)) {
        ++lineno;
        const char *p = line + strspn(line, " \t");
        if (*p == '#' || *p == '\n' || *p == '\r' || *p == '\0')
            continue;
        std::string key, value;
        if (!split_line(p, &key, &value)) {
            printf("%s: line %d is invalid, ignoring it:\n %s", kHostapdConf, lineno, line);
            continue;
        }
        if (value.empty())
            continue;
        if (key.compare(0, 4, "ssid") == 0) {
            copy_field(buffer32, value.c_str());
        } else if (key.compare(0, 14, "wpa_passphrase") == 0) {
            copy_field(buffer32 + WIFI_TEXT, value.c_str());
            break;
        }
    }
    fclose(f);
    printf("read_hostapd_conf: SSID[%s]\n", buffer32);
    return buffer32[0] != '\0';
}

// A test SSID on the card replaces the stored one at start-up; it must pass
// the same character rules as any other SSID.
int ReadTestSSID(char *ssid16)
{
    FILE *f = fopen(board_path("/mnt/mmc/sstest.txt").c_str(), "r");
    if (!f || !ssid16) {
        if (f)
            fclose(f);
        return 0;
    }
    char buf[WIFI_TEXT] = {};
    size_t n = fread(buf, 1, WIFI_TEXT - 1, f);
    fclose(f);
    buf[n] = '\0';
    buf[strcspn(buf, "\r\n")] = '\0';
    bool letter = (buf[0] >= 'A' && buf[0] <= 'Z') || (buf[0] >= 'a' && buf[0] <= 'z');
    if (!letter || !wifi_text_ok(buf, 6))
        return 0;
    copy_field(ssid16, buf);
    return 1;
}

int wifi_decimal_text(int n, char out[3])
{
    if (!out || n < 0 || n > 99) {
        if (out)
            out[0] = 0;
        return -1;
    }
    int i = 0;
    if (n > 9)
        out[i++] = (char)('0' + n / 10);
    out[i++] = (char)('0' + n % 10);
    out[i] = 0;
    return i;
}

void ChangeBestCh(int *channel)
{
    if (!channel)
        return;
    printf("%s(%d)::best ch(%d)\n\n", __func__, __LINE__, *channel);
    std::string ch = std::to_string(*channel);
    printf("%s(%d)::strch:%s\n\n", __func__, __LINE__, ch.c_str());
    printf("%s(%d)::bufTemp:channel=%s\n\n", __func__, __LINE__, ch.c_str());
    conf_rewrite("channel=", ch.c_str());
}

void getBestChannel(void)
{
    printf("%s(%d)::\n", __func__, __LINE__);
    std::string cmd = "cd " + board_arg("/opt/ipnc") + " && sh best_channel.sh";
    jxtr_system(cmd.c_str());
    FILE *f = fopen(board_path("/tmp/wifibest").c_str(), "r");
    if (!f) {
        printf("%s(%d)::Loading NG !!\n\n", __func__, __LINE__);
        return;
    }
    char buf[4] = {};
    size_t n = fread(buf, 1, 2, f);
    fclose(f);
    int ch = 0, digits = 0;
    for (size_t i = 0; i < n && buf[i] >= '0' && buf[i] <= '9'; ++i, ++digits)
        ch = ch * 10 + (buf[i] - '0');
    printf("%s(%d)::0x%x %x ch=%d\n\n", __func__, __LINE__, (unsigned char)buf[0], (unsigned char)buf[1], ch);
    // No number, or one hostapd does not know, leaves the line as it is.
    if (digits == 0 || ch < 1 || ch > CHANNEL_MAX)
        return;
    ChangeBestCh(&ch);
}
