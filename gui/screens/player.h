// The player: an overlay over the video plane with the control board, times,
// progress bar and the first/last/error popups.
#pragma once

#include "screenbase.h"

#include <QLabel>
#include <QTimer>

// "%02d:%02d" of a time in milliseconds; minutes are not capped.
QString playTimeText(unsigned ms);
// The bar's width: cur_time * 340 / duration, 0 without a duration.
int playBarWidth(unsigned cur_time, unsigned duration);

// Widget for the playback screen. Commands leave through its signals, and player notices enter
// through the invokable methods, which can be called by name through Qt's meta-object system.
class PlayerView : public QWidget
{
    Q_OBJECT
public:
    // The values double as the hit numbers of the player's touch areas, with 0 for no button, so
    // renumbering them changes what a touch does.
    enum Icon_Select { Icon_None = 0, Icon_HOME, Icon_REVERSED, Icon_PLAYPAUSE, Icon_FORWARD, Icon_BACKLIST, Icon_MAX };
    enum Label_Type { Label_Filename = 0, Label_CurDuration, Label_TotalDuration, Label_ProcBar };
    enum Player_Menu { Menu_ON = 0, Menu_OFF };
    // Exactly one value holds at a time, so an error together with an end notice needs values of
    // its own. The order is also the index into the published popup words.
    enum Player_Popup {
        Popup_OFF = 0,
        Popup_ON_FIRST,
        Popup_ON_LAST,
        Popup_ON_ERROR,
        Popup_ON_ERROR_AND_FIRST,
        Popup_ON_ERROR_AND_LAST
    };

    explicit PlayerView(QWidget *parent);
    ~PlayerView() override;
    Q_INVOKABLE void touchEvent(int type, int x, int y);
    Q_INVOKABLE void SetPlaybackState(int state);
    Q_INVOKABLE void WaitPlaybackErrorPopup();

    int playerMode() const { return curPlayerMd; }
    Player_Menu menu() const { return DispPlayerMenu; }
    Player_Popup popup() const { return DispPlayerPopup; }
    // The three text getters read the labels, not the stored strings, so they come back empty
    // while the menu is hidden.
    QString fileText() const { return FileNameLabel->text(); }
    QString curText() const { return CurDurationLabel->text(); }
    QString totalText() const { return TotoalDurationLabel->text(); }
    int barWidth() const { return PrcoBar; }
    QTimer *hideTimer() const { return menuTimer; }
    QTimer *popupTimer() const { return PopupTimer; }

public slots:
    void slotMenuDisplayOff();
    void slotPopupOff();

signals:
    void pressMainMenuExit(Md_Mode md);
    void PlayerSendCmd(zvVideo_cmd cmd);

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    void SetPlayerMode(Icon_Select icon);
    void SaveAndExit(Icon_Select icon);
    void step(int delta);
    void MenuTimerRestart();
    void PopupTimerRestart();
    void InitalAllLabel();
    void ClearAllLabel();
    void setFilenameStr();
    void setDurationStr();
    void setProcBar();
    void setLabel(Label_Type t, QLabel *l, const QString &text);
    void showMenu();
    void applyPlaybackState(int state);
    void publishState();

    QTimer *menuTimer = nullptr;
    QTimer *PopupTimer = nullptr;
    QString published;
    // Starts as running, so a stop or pause notice is accepted from the very first one.
    int curPlayerMd = GUI_PLAY_STATE_RUNNNIG;
    // Running notices seen since the last halt; the second one ends the halt.
    int CntRunning = 0;
    QLabel *FileNameLabel, *ProcBarLabel;
    QString strFilename, strProcBar;
    QLabel *CurDurationLabel;
    QString strCurDuration;
    QLabel *TotoalDurationLabel;
    QString strTotalDuration;
    // Bar width in pixels, from 0 to 340. It keeps its value when the menu hides the bar.
    int PrcoBar = 0;
    Player_Menu DispPlayerMenu = Menu_ON;
    Player_Popup DispPlayerPopup = Popup_OFF;
};
