// The three language overlays run one table with their group suffix; each
// call opens the skin file anew and writes nothing back.
#include "skin_language.h"

#include "config.h"
#include "skin_table.h"

namespace {

void overlay(const char *suffix)
{
    auto reader = openSkinFile();
    skinOverlay(suffix, *reader);
}

} // namespace

void GetEnglishConfig() { overlay("_eng"); }
void GetJapaneseConfig() { overlay("_jap"); }
void GetMandarinChineseConfig() { overlay("_chi"); }

SkinLanguage skinForLanguage(unsigned lang, int bootLang)
{
    switch (lang) {
    case 0: return SkinLanguage::Default;
    case 5: return bootLang == 2 ? SkinLanguage::Chinese : SkinLanguage::English;
    case 7: return SkinLanguage::Japanese;
    default: return SkinLanguage::English;
    }
}

void applySkinLanguage(SkinLanguage skin)
{
    switch (skin) {
    case SkinLanguage::Default: GetConfig(); break;
    case SkinLanguage::English: GetEnglishConfig(); break;
    case SkinLanguage::Japanese: GetJapaneseConfig(); break;
    case SkinLanguage::Chinese: GetMandarinChineseConfig(); break;
    }
}
