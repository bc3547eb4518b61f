// The recognition interface: frame copies, plate photos and the plate log.
#include "ANPRLib.h"

#include "ANPRRecognizer.h"

#include "platform/board_path.h"

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <opencv2/imgcodecs.hpp>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Null until ULMO_ANPR_KOR_Init succeeds and again after ULMO_ANPR_KOR_Clear, so the passes test
// it before use.
std::unique_ptr<PlateRecognizer> pRecognizer;
// img holds the frame for the next ULMO_ANPR_KOR_Recognize; the other two hold one frame per
// channel for ULMO_ANPR_KOR_Recognize_Save. The step that uses a copy up releases it, so an empty
// Mat means no frame is waiting.
cv::Mat img, img_ch0, img_ch1;
int file_time_F, file_time_R;
char MMCPATH[16] = "/mnt/mmc2/";
char PLATE_DATA_PATH[32] = "/mnt/mmc2/Photo/plate.txt";
int EventSDSaveFunc;
// Raw list of the last pass that read a plate outside verify mode; print_same compares the next
// list with it.
char plateStringBB[ANPR_RAW_LIST_SIZE];

constexpr int kLogRects = 24;
constexpr size_t kLogRectChars = 127;

// Copies columns left up to but not including right, so the caller's frame may be reused
// afterwards. With left 8, right 648 and stride 1920, row 2 starts at byte 3848 and gives 640
// bytes.
void copy_rows(cv::Mat &dst, const unsigned char *y, int left, int right, int stride, int rows)
{
    dst.create(rows, right - left, CV_8UC1);
    for (int r = 0; r < rows; ++r)
        memcpy(dst.ptr(r), y + (size_t)r * (size_t)stride + left, (size_t)(right - left));
}

// The format must take exactly six ints, year first. tm counts years from 1900 and months from 0,
// hence the two additions.
std::string fmt_time(const char *form, const struct tm &t)
{
    char buf[32];
    snprintf(buf, sizeof(buf), form, t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
    return buf;
}

struct tm local_now()
{
    time_t now = time(nullptr);
    struct tm t;
    localtime_r(&now, &t);
    return t;
}

// "<card>Photo/photo_YYYYMMDD_HHMMSS_<tail>.<ext>"
std::string photo_name(const struct tm &t, const std::string &tail, const char *ext)
{
    return std::string(MMCPATH) + "Photo/photo_" + fmt_time("%04d%02d%02d_%02d%02d%02d", t) + "_" + tail + "." + ext;
}

// Works byte by byte: three bytes above 122 become "KKK" here, while anpr_ascii_plate folds such a
// run into one K.
void k_rule(std::string &name)
{
    for (char &c : name) {
        unsigned char b = (unsigned char)c;
        if (b < 9 || b > 122)
            c = 'K';
    }
}

// The caller's buffer must hold 256 bytes; a longer name is cut.
void copy_path(char *path, const std::string &name) { snprintf(path, 256, "%s", name.c_str()); }

// Reuse mode renames the chosen file (a regular file of its folder) to the
// new photo's name; the path then holds that name.
void take_over(char *path, const std::string &name, int reuse, int detected)
{
    if (!reuse) {
        copy_path(path, name);
        return;
    }
    // path is input and output here. lstat does not follow a symbolic link, so a link fails the
    // regular-file test. If a check or the rename fails, path keeps its old text.
    struct stat st;
    std::string from = board_path(path);
    if (path[0] && lstat(from.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        rename(from.c_str(), board_path(name).c_str()) == 0) {
        printf("rename %s => %s *pdetected=%d\n", path, name.c_str(), detected);
        copy_path(path, name);
    }
}

// Fills the caller's array from the recogniser's list; -1 corners after.
int fill_results(const std::vector<_ANPR_RESULT> &found, _ANPR_RESULT *results, int max_results)
{
    // The count is capped at max_results. With 2 found and room for 5, entries 2 to 4 get the -1
    // corners and keep their other fields; a full array gets no such entry.
    int n = 0;
    for (; n < (int)found.size() && n < max_results; ++n) {
        results[n] = found[n];
        printf("raw result.plateType=%d\n", results[n].plateType);
    }
    for (int i = n; i < max_results; ++i) {
        results[i].ltx = results[i].lty = results[i].rtx = results[i].rty = -1;
        results[i].rbx = results[i].rby = results[i].lbx = results[i].lby = -1;
    }
    return n;
}

// The caller must have checked pRecognizer; both branches call through it.
std::vector<_ANPR_RESULT> run_recognizer(const cv::Mat &image, int x, int y, int w, int h, int min_h, int max_h,
                                         int tracking)
{
    cv::Rect window(x, y, w, h);
    std::vector<_ANPR_RESULT> found = tracking ? pRecognizer->RecognizeWithTracking(image, window, min_h, max_h)
                                               : pRecognizer->Recognize(image, window, min_h, max_h);
    usleep(1000);
    return found;
}

// Must run before plateStringBB takes the new list, or every list would match itself. The outcome
// is only printed.
void print_same(const std::string &raw)
{
    bool same = !raw.empty() && raw == plateStringBB;
    printf("bsame(%d)plateString BB(%s) (%s)\n", same ? 1 : 0, raw.c_str(), plateStringBB);
}

void no_recognizer(_ANPR_RESULT *results, int max_results, int *pdetected)
{
    fill_results({}, results, max_results);
    *pdetected = 0;
}

// The two paths must name different files, because opening the target with trunc empties it before
// anything is read.
bool copy_file(const std::string &from, const std::string &to)
{
    std::ifstream in(from, std::ios::binary);
    std::ofstream out(to, std::ios::binary | std::ios::trunc);
    if (!in || !out)
        return false;
    // Inserting an empty stream buffer sets the fail bit, so an empty source also returns false.
    out << in.rdbuf();
    return (bool)out;
}

std::string base_name(const char *path)
{
    const char *slash = strrchr(path, '/');
    return slash ? slash + 1 : path;
}

// Returns 1 when the whole line was written, otherwise -1. The path is read and the file opened on
// each call, so a card change by ULMO_ANPR_SAVE_Init applies from the next line.
int write_log(const std::string &line, const char *who)
{
    std::string path = board_path(PLATE_DATA_PATH);
    struct stat st;
    // The size is tested before the append, so the log can pass the limit by one line and is
    // deleted on the following call.
    if (stat(path.c_str(), &st) == 0 && st.st_size > ANPR_LOG_RESET_SIZE) {
        printf("Delete log.bin!!!\n");
        unlink(path.c_str());
    }
    // Opened without O_CREAT first, so a missing or just deleted log fails here and is created by
    // the second open.
    int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0) {
        printf("\n ZV_Log_WriteFile fd at ERROR!!!\n");
        fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0) {
            printf("\n ZV_Log_WriteFile fd ERROR!!!\n");
            return -1;
        }
    }
    std::string out = line + "\r\n";
    ssize_t n = write(fd, out.data(), out.size());
    printf("%s: %s\n", who, line.c_str());
    close(fd);
    return n == (ssize_t)out.size() ? 1 : -1;
}

} // namespace

// A run of dropped bytes becomes one K, written only when a kept byte follows. "12/34" gives
// "12K34", but "12/" gives "12".
std::string anpr_ascii_plate(const char *text)
{
    std::string out;
    bool run = false;
    for (const unsigned char *p = (const unsigned char *)text; *p; ++p) {
        // A '/' or control byte would change where the photo goes.
        bool keep = *p >= 32 && *p <= 122 && *p != '/';
        if (!keep) {
            run = true;
            continue;
        }
        if (run)
            out += 'K';
        run = false;
        out += (char)*p;
    }
    return out;
}

AnprPlateLists anpr_plate_lists(const _ANPR_RESULT *results, int count, int zoom)
{
    AnprPlateLists l;
    const char *tag = zoom == 1 ? "_Z_" : "_N_";
    for (int i = 0; i < count && !anpr_is_end(results[i]); ++i) {
        if (!anpr_is_plate(results[i]))
            continue;
        // The extra zero byte ends the string even when the text fills all ANPR_PLATE_TEXT_SIZE
        // bytes.
        char plate[ANPR_PLATE_TEXT_SIZE + 1] = {0};
        memcpy(plate, results[i].plateString, ANPR_PLATE_TEXT_SIZE);
        std::string raw = tag + std::string(plate), name = tag + anpr_ascii_plate(plate);
        char suffix[32];
        // The suffix counts in both size tests because callers append it to either list, and >=
        // leaves room for a final zero. With ten-character names such as "_N_12K3456" and "_0.95",
        // five plates need 55 characters; a sixth would need 65, so the lists end there.
        snprintf(suffix, sizeof(suffix), "_%4.2f", results[i].score);
        // Whole entries only: a plate that does not fit ends the lists.
        if (l.raw.size() + raw.size() + strlen(suffix) >= ANPR_RAW_LIST_SIZE ||
            l.names.size() + name.size() + strlen(suffix) >= ANPR_NAME_LIST_SIZE)
            break;
        l.raw += raw;
        l.names += name;
        l.suffix = suffix;
    }
    return l;
}

// No count is passed, so the array must contain an end entry or have at least kLogRects entries.
std::string anpr_log_line(const char *bracket, const char *text, const _ANPR_RESULT *results)
{
    std::string line = "[" + std::string(bracket) + "] " + text + " ";
    std::string rects;
    for (int i = 0; i < kLogRects && !anpr_is_end(results[i]); ++i) {
        const _ANPR_RESULT &r = results[i];
        if (r.score < 0)
            continue;
        char one[80];
        // Corners become position and size: ltx 100, lty 50, rtx 300 and lby 110 print as "(100 50
        // 200 60)". The number before it is the array index, so skipped entries leave gaps.
        snprintf(one, sizeof(one), "=>%d(%d %d %d %d) ", i, r.ltx, r.lty, r.rtx - r.ltx, r.lby - r.lty);
        if (rects.size() + strlen(one) > kLogRectChars || line.size() + rects.size() + strlen(one) + 2 >= ANPR_LOG_LINE_SIZE)
            break;
        rects += one;
    }
    line += rects;
    // Reached when the text alone is too long: 253 characters plus CR LF make 255, one below
    // ANPR_LOG_LINE_SIZE.
    if (line.size() + 2 >= ANPR_LOG_LINE_SIZE)
        line.resize(ANPR_LOG_LINE_SIZE - 3);
    return line;
}

extern "C" {

// Sets the log path and the photo folder together so that both stay on one card. Zero selects the
// same paths as the initial values.
int ULMO_ANPR_SAVE_Init(int card)
{
    EventSDSaveFunc = card;
    snprintf(PLATE_DATA_PATH, sizeof(PLATE_DATA_PATH), "%s",
             card ? "/mnt/mmc/Photo/plate.txt" : "/mnt/mmc2/Photo/plate.txt");
    snprintf(MMCPATH, sizeof(MMCPATH), "%s", card ? "/mnt/mmc/" : "/mnt/mmc2/");
    return 0;
}

// Returns 1 when recognition is available. A recogniser whose Init fails is dropped, so a non-null
// pRecognizer has always been initialised.
int ULMO_ANPR_KOR_Init(void)
{
    pRecognizer = anpr_make_recognizer();
    if (!pRecognizer || !pRecognizer->Init()) {
        printf("ULMO_ANPR_KOR_Init: the plate reader's model files are missing or unusable: no recognition\n");
        pRecognizer.reset();
        return 0;
    }
    return 1;
}

int ULMO_ANPR_KOR_Clear(void)
{
    pRecognizer.reset();
    return 0;
}

// Needed before each ULMO_ANPR_KOR_Recognize, which releases img when its pass ends. Without a
// recogniser the copy is skipped.
int ULMO_ANPR_KOR_Recognize_Init(const unsigned char *y, int left, int right, int stride, int rows)
{
    if (pRecognizer)
        copy_rows(img, y, left, right, stride, rows);
    return 0;
}

// Copies even without a recogniser, since saving the frame needs none. Channel 0 uses the F time
// and any other channel the R time.
int ULMO_ANPR_KOR_Recognize_Init_ForDetect(int ch, const unsigned char *y, int left, int right, int stride, int rows,
                                           int capture_time)
{
    copy_rows(ch == 0 ? img_ch0 : img_ch1, y, left, right, stride, rows);
    (ch == 0 ? file_time_F : file_time_R) = capture_time;
    return 0;
}

// A count of 0 leaves outpath and the waiting copy untouched. Otherwise outpath gets a name even
// if no frame is waiting, and the return value tells the two cases apart.
int ULMO_ANPR_KOR_Recognize_Save(int ch, int event, int count, char *outpath)
{
    cv::Mat &copy = ch == 0 ? img_ch0 : img_ch1;
    if (count == 0)
        return 0;
    // The name carries the capture time given with the frame, not the time of saving.
    time_t when = (time_t)(ch == 0 ? file_time_F : file_time_R);
    struct tm t;
    localtime_r(&when, &t);
    // Event 1 on channel 0 gives "E_F"; another event on channel 1 gives "S_R".
    char tail[4] = {event == 1 ? 'E' : 'S', '_', ch == 0 ? 'F' : 'R', 0};
    std::string name = photo_name(t, tail, "jpg");
    copy_path(outpath, name);
    int saved = 0;
    if (!copy.empty()) {
        cv::imwrite(board_path(name), copy);
        printf("%s saved=%d: %s\n", "ULMO_ANPR_KOR_Recognize_Save", 1, name.c_str());
        saved = 1;
    }
    copy.release();
    return saved;
}

// The frame arguments are ignored: the pass reads img. *pdetected ends as 0 for no result or no
// save request, 1 for results without a plate, and 130 (2 | 0x80) once the photo step has run.
// Only the last returns 1.
int ULMO_ANPR_KOR_Recognize(const unsigned char *, int, int, _ANPR_RESULT *results, int max_results, int x, int y,
                            int w, int h, int minNumHeight, int maxNumHeight, int tracking, int, int save,
                            int format, int zoom, int *pdetected, int reuse, char *path)
{
    if (!pRecognizer) {
        no_recognizer(results, max_results, pdetected);
        return 0;
    }
    int n = fill_results(run_recognizer(img, x, y, w, h, minNumHeight, maxNumHeight, tracking), results,
                         max_results);
    // With save other than 1 the results array stays filled although *pdetected is 0.
    if (save != 1 || n == 0) {
        *pdetected = 0;
        img.release();
        return 0;
    }
    struct tm t = local_now();
    AnprPlateLists l = anpr_plate_lists(results, n, zoom);
    print_same(l.raw);
    const char *ext = format ? "bmp" : "jpg";
    std::string name;
    // Results exist but none counts as a plate: path still gets a name, or the reused file is
    // renamed, but no image is written below.
    if (l.raw.empty()) {
        name = photo_name(t, zoom == 1 ? "Z" : "N", ext);
        *pdetected = 1;
    } else {
        snprintf(plateStringBB, sizeof(plateStringBB), "%s", l.raw.c_str());
        // The file name takes the cleaned list, while the log line takes the raw text.
        name = photo_name(t, l.names + l.suffix, ext);
        Plate_Log_WriteFile(&t, (l.raw + l.suffix).c_str(), results);
        *pdetected = 2;
    }
    k_rule(name);
    take_over(path, name, reuse, *pdetected);
    printf("bsame_plate(%d) *pdetected(%d)\n", 0, *pdetected);
    int saved = 0;
    if (*pdetected == 2) {
        cv::imwrite(board_path(name), img);
        printf("saved: %s\n", name.c_str());
        *pdetected |= 0x80;
        saved = 1;
    }
    img.release();
    return saved;
}

// Reads its own image and leaves img alone. In verify mode it writes no new photo, leaves path
// unchanged and returns 0, so *pdetected carries the outcome: 1 without a plate, 130 with one.
int ULMO_ANPR_KOR_RecognizeFile(const char *image, _ANPR_RESULT *results, int max_results, int x, int y, int w,
                                int h, int minNumHeight, int maxNumHeight, int tracking, int, int zoom,
                                int *pdetected, int reuse, char *path, int verify)
{
    // IMREAD_UNCHANGED keeps the file's own depth and channels; a converting mode would hide what
    // the next check looks for.
    cv::Mat test = pRecognizer ? cv::imread(board_path(image), cv::IMREAD_UNCHANGED) : cv::Mat();
    // The reader takes 8-bit grey or BGR; a 16-bit or four-channel file
    // from the card is refused here, not deep inside the detector.
    if (!test.empty() && (test.depth() != CV_8U || (test.channels() != 1 && test.channels() != 3))) {
        printf("ULMO_ANPR_KOR_RecognizeFile: %s is not an 8-bit grey or colour image\n", image);
        test.release();
    }
    if (test.empty()) {
        if (pRecognizer)
            printf("ULMO_ANPR_KOR_RecognizeFile: cannot read %s\n", image);
        no_recognizer(results, max_results, pdetected);
        return 0;
    }
    int n = fill_results(run_recognizer(test, x, y, w, h, minNumHeight, maxNumHeight, tracking), results,
                         max_results);
    if (n == 0) {
        printf("->No detected !!");
        *pdetected = 0;
        return 0;
    }
    printf("->detected !!index=%d \n", n);
    struct tm t = local_now();
    AnprPlateLists l = anpr_plate_lists(results, n, zoom);
    print_same(l.raw);
    std::string name;
    if (l.raw.empty()) {
        name = photo_name(t, zoom == 1 ? "Z" : "N", "bmp");
        printf("(%d)buf %s\n", n, name.c_str());
        *pdetected = 1;
        if (verify)
            return 0;
    } else if (verify) {
        std::string to = std::string(MMCPATH) + "Photo/" + base_name(image);
        printf("topath %s\n", to.c_str());
        copy_file(board_path(image), board_path(to));
        std::string file = base_name(image);
        // Skips the six characters of "photo_" and takes the fifteen of YYYYMMDD_HHMMSS, so the
        // line carries the photo's own time. The length test keeps substr within the name.
        std::string bracket = file.size() > 6 ? file.substr(6, 15) : "";
        Plate_Log_WriteFile_cp(bracket.c_str(), (l.raw + l.suffix).c_str(), results);
        *pdetected = 130;
        return 0;
    } else {
        snprintf(plateStringBB, sizeof(plateStringBB), "%s", l.raw.c_str());
        name = photo_name(t, l.names + l.suffix, "bmp");
        Plate_Log_WriteFile(&t, (l.raw + l.suffix).c_str(), results);
        *pdetected = 2;
    }
    k_rule(name);
    take_over(path, name, reuse, *pdetected);
    printf("bsame_plate(%d) *pdetected(%d)\n", 0, *pdetected);
    // Unlike ULMO_ANPR_KOR_Recognize, this also writes the image when no plate was listed, and 130
    // then replaces the 1.
    cv::imwrite(board_path(name), test);
    printf("saved: %s\n", name.c_str());
    *pdetected = 130;
    return 1;
}

int Plate_Log_WriteFile(const struct tm *local, const char *text, const _ANPR_RESULT *results)
{
    std::string bracket = fmt_time("%04d%02d%02d_%02d%02d%02d", *local);
    return write_log(anpr_log_line(bracket.c_str(), text, results), "Plate_Log_WriteFile");
}

// Takes the bracket text as given, so a line can carry a time other than now.
int Plate_Log_WriteFile_cp(const char *bracket, const char *text, const _ANPR_RESULT *results)
{
    return write_log(anpr_log_line(bracket, text, results), "Plate_Log_WriteFile_cp");
}

} // extern "C"

int ulmo_anpr_has_recognizer(void) { return pRecognizer ? 1 : 0; }

// Points at the live buffer: a later ULMO_ANPR_SAVE_Init changes the text behind the pointer.
const char *ulmo_anpr_log_path(void) { return PLATE_DATA_PATH; }
