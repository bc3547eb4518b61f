// Audio settings: microphone and speaker levels, alarm, and the language
// index, whose change switches the skin's language overlay at once.
#pragma once

#include "setupbase.h"

class SetupAudioWindow : public QWidget
{
    Q_OBJECT
public:
    enum Audio_Md { AudioMd_MAIN = 0, AudioMd_MIC, AudioMd_SPEAKER, AudioMd_ALARM, AudioMd_LANGUAGE, AudioMd_MAX };
    enum Icon_Select { Icon_None = 0, Icon_BACK, Icon_HOME, Icon_MIC, Icon_SPEAKER, Icon_LANGUAGE, Icon_MAX };
    // The skin loader a language step calls.
    enum Overlay { Overlay_None = 0, Overlay_English, Overlay_Japanese, Overlay_Mandarin, Overlay_Default };

    explicit SetupAudioWindow(QWidget *parent);
    Q_INVOKABLE void touchEvent(int type, int x, int y);
    void SetAudioSub(Audio_Md md);
    void SaveAndExit(Icon_Select icon);

    // Steps the language index in `c` and names the loader the new index
    // needs (a ring of 21; only the Mandarin set depends on boot language 2).
    static Overlay stepLanguage(CONFIG_DATA &c, int bootLang);

signals:
    void pressMainMenuExit(Md_Mode md);
    void SystemSendCmd(zvSystem_cmd cmd);

protected:
    void paintEvent(QPaintEvent *e) override;
};
