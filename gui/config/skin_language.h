// The language overlays: GetEnglishConfig, GetJapaneseConfig and
// GetMandarinChineseConfig lay the 292 overlay members over the default skin;
// the skin of a voice-guidance language picks which one, if any.
#pragma once

enum class SkinLanguage {
    Default,  // GetConfig: the default skin
    English,  // "_eng"
    Japanese, // "_jap"
    Chinese,  // "_chi"
};

void GetEnglishConfig();
void GetJapaneseConfig();
void GetMandarinChineseConfig();

// The skin of a language index (the settings' Brightness1, 0..20) under the
// boot language: 0 the default, 5 Chinese under boot language 2 (else
// English), 7 Japanese, every other index English.
SkinLanguage skinForLanguage(unsigned lang, int bootLang);
// Loads that skin: GetConfig or one overlay.
void applySkinLanguage(SkinLanguage skin);
