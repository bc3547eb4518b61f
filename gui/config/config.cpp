// The skin records, the path globals, the loader frame and GetConfig.
#include "config.h"
#include "skin_table.h"

#include "platform/board_path.h"

#include <QByteArray>
#include <QSettings>
#include <QTextCodec>

#include <cstdio>

// The records are plain globals. The loaders write into them through the pointers held in the skin
// table, so they keep what the last load stored, and loading again overwrites them in place.
Color_Config gColor;
Font_Config gFont;
Lcd_Config gLcd;
HomeMenu_Config gHomeMenu;
PreviewMd_Config gPreviewMd;
TimeMd_Config gTimeSettimgMd;
PlayListMd_Config gPlayListMd;
PlayerMd_Config gPlayer;
Update_Config gUpdate;
Common_Config gCommonIcon;
Popup_Config gPopup;
OBDMd_Config gOBDMd;
SetupMain_Config gSetupMain;
SetupVideo_Config gSetupVideo;
SetupFunc_Config gSetupFunc;
SetupLcd_Config gSetupLcd;
SetupAdd_Config gSetupAdd;
SetupAudio_Config gSetupAudio;
SetupAdas_Config gSetupAdas;
SetupObd_Config gSetupOBD;
MenuFormat_Config gMenuFotmat;
ScreenSaver_Config gScreensaver;
ForcedFormat_Config gForcedFormat;
VoltCorrection_Config gVoltCorrection;
Manual_Config gManual;
KSC5078_Config gKS;
TPMS_Config gTPMS;

// Added to every FontSize value as it is loaded. It starts at 0 and becomes 4 at the first
// Increment field; skinLoad never sets it back, so it carries over to later loaders and later
// calls.
int targetSize = 0;
Menu_Config listmenu;

// These strings are constructed at start-up, so static objects in other source files must not rely
// on them in their own constructors.
const QString nullStr = QString("");
// Unlike skinFilePath, these paths are stored as they are, without board_path applied.
const QString calFile = QString("/etc/pointercal");
const QString calNandFile = QString("/mnt/nand/pointercal");
const QString zvtscalFile = QString("/mnt/mmc/zvtscal");
const QString zvScreenFile = QString("/mnt/mmc/screen.png");
const QString zvvoltcorrFile = QString("/mnt/mmc/zvvoltcorr");
const QString zvScreenNand = QString("/mnt/nand/screen.png");

namespace {

class SkinFileReader : public SkinReader {
public:
    // The path is worked out each time a reader is made, so a changed board root takes effect at
    // the next open.
    SkinFileReader() : settings_(skinFilePath(), QSettings::IniFormat) {}
    // A missing key, or a missing file, gives an invalid QVariant, which turns into an empty
    // string or 0. Loading therefore clears a field that the skin does not set instead of keeping
    // its old value.
    QVariant value(const QString &key) override { return settings_.value(key, QVariant()); }

private:
    QSettings settings_;
};

// The loader of the given name, run on a fresh reader of the skin file.
void loadByName(const char *name)
{
    size_t n = 0;
    const SkinLoader *loaders = skinLoaders(&n);
    for (size_t i = 0; i < n; ++i) {
        if (qstrcmp(loaders[i].name, name) == 0) {
            auto reader = openSkinFile();
            skinLoad(loaders[i], *reader);
            return;
        }
    }
}

} // namespace

QString skinFilePath() { return QString::fromStdString(board_path("/opt/cbb/config.ini")); }

std::unique_ptr<SkinReader> openSkinFile() { return std::make_unique<SkinFileReader>(); }

// Fields are handled in table order, and that order matters: an Increment field has no key to read
// but changes every FontSize after it. A size of 20 in the file is stored as 20 before the first
// Increment and as 24 after it.
void skinLoad(const SkinLoader &loader, SkinReader &reader)
{
    for (size_t i = 0; i < loader.count; ++i) {
        const SkinField &f = loader.fields[i];
        if (f.kind == SkinKind::Increment) {
            targetSize = 4;
            continue;
        }
        QVariant v = reader.value(QString::fromLatin1(f.key));
        switch (f.kind) {
        case SkinKind::Text:
            *f.text = v.toString();
            break;
        // Text that is not a whole number gives 0.
        case SkinKind::Number:
            *f.number = v.toInt();
            break;
        case SkinKind::FontSize:
            *f.number = v.toInt() + targetSize;
            break;
        // Not reached, as the continue above takes these fields; with it the switch names this
        // kind too.
        case SkinKind::Increment:
            break;
        }
    }
}

void skinLoadAll(const SkinReaderFactory &open)
{
    size_t n = 0;
    const SkinLoader *loaders = skinLoaders(&n);
    for (size_t i = 0; i < n; ++i) {
        // Each loader gets a fresh reader, released before the next one is opened. Loaders run in
        // table order, which also decides which of them see targetSize already raised.
        auto reader = open();
        skinLoad(loaders[i], *reader);
    }
}

// Replaces text members with the variant stored under a suffixed group: group "A", suffix "_x" and
// key "k" read "A_x/k". A key missing there leaves the member empty, not at its former text. A
// later skinLoad of the same member overwrites the overlay, so apply it after loading.
void skinOverlay(const char *suffix, SkinReader &reader)
{
    size_t n = 0;
    const SkinOverlayEntry *e = skinOverlayEntries(&n);
    for (size_t i = 0; i < n; ++i) {
        QString key = QString::fromLatin1(e[i].group) + QString::fromLatin1(suffix) + QLatin1Char('/') +
                      QString::fromLatin1(e[i].key);
        *e[i].member = reader.value(key).toString();
    }
}

void GetConfig() { skinLoadAll(openSkinFile); }

// Each of these reloads one loader's fields and leaves the rest alone. The string must match the
// name in the skin table exactly; a misspelt one still compiles but loads nothing.
void GetSysConfig() { loadByName("GetSysConfig"); }
void GetPreviewConfig() { loadByName("GetPreviewConfig"); }
void GetTimeSettingConfig() { loadByName("GetTimeSettingConfig"); }
void GetPlayListConfig() { loadByName("GetPlayListConfig"); }
void GetPlayerConfig() { loadByName("GetPlayerConfig"); }
void GetUpdateConfig() { loadByName("GetUpdateConfig"); }
void GetCommonIconConfig() { loadByName("GetCommonIconConfig"); }
void GetPopupConfig() { loadByName("GetPopupConfig"); }
void GetOBDViewConfig() { loadByName("GetOBDViewConfig"); }
void GetSetupMainConfig() { loadByName("GetSetupMainConfig"); }
void GetSetupVideoConfig() { loadByName("GetSetupVideoConfig"); }
void GetSetupFuncConfig() { loadByName("GetSetupFuncConfig"); }
void GetSetupLcdConfig() { loadByName("GetSetupLcdConfig"); }
void GetSetupAddConfig() { loadByName("GetSetupAddConfig"); }
void GetSetupAudioConfig() { loadByName("GetSetupAudioConfig"); }
void GetSetupAdasConfig() { loadByName("GetSetupAdasConfig"); }
void GetSetupOBDConfig() { loadByName("GetSetupOBDConfig"); }
void GetMenuFormatConfig() { loadByName("GetMenuFormatConfig"); }
void GetScreenSaverConfig() { loadByName("GetScreenSaverConfig"); }
void GetForcedFormatConfig() { loadByName("GetForcedFormatConfig"); }
void GetTestConfig() { loadByName("GetTestConfig"); }
void GetManualConfig() { loadByName("GetManualConfig"); }
void GetKSC5078Config() { loadByName("GetKSC5078Config"); }
void GetTPMSConfig() { loadByName("GetTPMSConfig"); }

// Expects text whose characters each hold one EUC-KR byte. toLatin1 turns them back into bytes and
// the codec decodes those: U+00B0 U+00A1 become the bytes B0 A1 and then the single character
// U+AC00. ASCII passes through unchanged. Do not apply it twice, since decoded Hangul lies above
// U+00FF and would turn into '?'.
QString toUniString(QString text)
{
    // Qt owns the codec, so it is not deleted here.
    QTextCodec *codec = QTextCodec::codecForName("eucKR");
    if (!codec)
        codec = QTextCodec::codecForName("EUC-KR");
    if (!codec) {
        static bool logged = false; // say it once, not at every paint
        if (!logged) {
            fprintf(stderr, "==== OSKE ==== %s] no EUC-KR codec, text left as it is\n", __func__);
            logged = true;
        }
        return text;
    }
    // Qt 5's toLatin1 gives '?' above U+00FF, as toAscii did without a C-string codec.
    return codec->toUnicode(text.toLatin1());
}
