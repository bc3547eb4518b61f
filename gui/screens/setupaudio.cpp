/*
 * Draws the audio settings and edits them in place in zvSetupConfig. A touch release is matched
 * against the corners first and then against the item row; an item goes to SetAudioSub, which
 * changes one field and repaints, and paintEvent reads the fields back. No copy is staged, so
 * leaving only emits the next screen mode. The language index lives in Brightness1, and a step of
 * it may also call a skin loader before the repaint.
 */
#include "setupaudio.h"

#include "touch_areas.h"
#include "skin_language.h"
#include "platform/status.h"

namespace
{

using A = SetupAudio_Main;
// The language pictures in index order.
Img_Config A::*const kLang[] = {
    &A::Lang_Korean,    &A::Lang_English,    &A::Lang_French,     &A::Lang_Spanish,    &A::Lang_Arabic,
    &A::Lang_Chinese,   &A::Lang_Russian,    &A::Lang_Japanese,   &A::Lang_Thai,       &A::Lang_Indonesia,
    &A::Lang_Vietnamese, &A::Lang_Mongolian, &A::Lang_Spanish_America, &A::Lang_German, &A::Lang_Turkish,
    &A::Lang_Italian,   &A::Lang_Hindi,      &A::Lang_Cantonese,  &A::Lang_Czech,      &A::Lang_Portuguese,
    &A::Lang_Malaysia,
};
// The highest valid index, 20 for the 21 entries. The table's order gives the stored index its
// meaning, so an entry put in the middle would shift the languages after it and no longer fit the
// case numbers in stepLanguage.
constexpr uint32_t kLastLang = sizeof(kLang) / sizeof(kLang[0]) - 1;


void drawLevel(QPainter &p, const Img_Config *const (&pics)[4], uint32_t v, int x)
{
    // A stored level above 3 draws no picture; the next tap brings it back to 0 through
    // setup::cycle.
    if (v <= 3)
        screen::drawImage(p, pics[v]->img, x, setup::kRowY);
}

} // namespace

SetupAudioWindow::SetupAudioWindow(QWidget *parent) : QWidget(parent)
{
    screen::logLine("SetupAudioWindow");
    resize(gLcd.Width, gLcd.Height);
    screen::logLine("paintWidget");
}

void SetupAudioWindow::paintEvent(QPaintEvent *)
{
    screen::logLine("paintEvent", "SetupAudioWindow -> paintEvent");
    screen::fillBackground(this, gColor.Bg);
    QPainter p(this);
    const A &m = gSetupAudio.Main;
    setup::paintLayers(p, m.Title, &m.Menu);
    const CONFIG_DATA &c = zvSetupConfig;
    drawLevel(p, {&m.Mic_0, &m.Mic_1, &m.Mic_2, &m.Mic_3}, c.aud_input_vol, 30);
    drawLevel(p, {&m.Spk_0, &m.Spk_1, &m.Spk_2, &m.Spk_3}, c.aud_output_vol, 135);
    screen::drawImage(p, c.alarm_ontime_flag ? m.Alarm_Used.img : m.Alarm_Noused.img, 240, setup::kRowY);
    // Boot language 0 locks the item: this picture is drawn whatever the index holds, and
    // touchEvent ignores the tile to match.
    if (zvSysInit.g_bootarg_lang == 0)
        screen::drawImage(p, m.Lang_Korean_dis.img, 345, setup::kRowY);
    else if (c.Brightness1 <= kLastLang)
        screen::drawImage(p, (m.*kLang[c.Brightness1]).img, 345, setup::kRowY);
    plat_status_publish("gui_setup", "audio mic=%u speaker=%u alarm=%u language=%u", c.aud_input_vol,
                        c.aud_output_vol, c.alarm_ontime_flag, c.Brightness1);
}

void SetupAudioWindow::touchEvent(int type, int x, int y)
{
    if (type != TOUCH_RELEASE)
        return;
    const setup::Corner c = setup::cornerAt(x, y);
    if (c != setup::Corner_None) {
        emit SystemSendCmd(scmd_TOUCHSOUND);
        SaveAndExit(c == setup::Corner_Back ? Icon_BACK : Icon_HOME);
        return;
    }
    const int md = touch::hit(touch::audioItems, x, y);
    if (md < 0 || (md == AudioMd_LANGUAGE && zvSysInit.g_bootarg_lang == 0))
        return;
    emit SystemSendCmd(scmd_TOUCHSOUND);
    SetAudioSub(Audio_Md(md));
}

// A loader is named only where the set has to change; Overlay_None leaves the last loaded one in
// place. With boot language 2, index 4 steps to 5 and gets Mandarin, 6 goes back to English, 7
// takes Japanese and 8 English again. From 20 the sum is 21, past kLastLang, so the index becomes
// 0 and the default set is loaded.
SetupAudioWindow::Overlay SetupAudioWindow::stepLanguage(CONFIG_DATA &c, int bootLang)
{
    const uint32_t n = c.Brightness1 + 1;
    c.Brightness1 = n;
    switch (n) {
    case 1:
    case 8: return Overlay_English;
    case 5: return bootLang == 2 ? Overlay_Mandarin : Overlay_None;
    case 6: return bootLang == 2 ? Overlay_English : Overlay_None;
    case 7: return Overlay_Japanese;
    default: break;
    }
    if (n > kLastLang) {
        c.Brightness1 = 0;
        return Overlay_Default;
    }
    return Overlay_None;
}

void SetupAudioWindow::SetAudioSub(Audio_Md md)
{
    switch (md) {
    case AudioMd_MIC: setup::cycle(zvSetupConfig.aud_input_vol, 3); break;
    case AudioMd_SPEAKER: setup::cycle(zvSetupConfig.aud_output_vol, 3); break;
    case AudioMd_ALARM: setup::toggle(zvSetupConfig.alarm_ontime_flag); break;
    case AudioMd_LANGUAGE:
        switch (stepLanguage(zvSetupConfig, zvSysInit.g_bootarg_lang)) {
        case Overlay_English: GetEnglishConfig(); break;
        case Overlay_Japanese: GetJapaneseConfig(); break;
        case Overlay_Mandarin: GetMandarinChineseConfig(); break;
        case Overlay_Default: GetConfig(); break;
        case Overlay_None: break;
        }
        break;
    default: return;
    }
    repaint();
}

void SetupAudioWindow::SaveAndExit(Icon_Select icon)
{
    if (icon == Icon_BACK)
        emit pressMainMenuExit(Md_SetupMain);
    else if (icon == Icon_HOME)
        emit pressMainMenuExit(Md_Menu);
}
