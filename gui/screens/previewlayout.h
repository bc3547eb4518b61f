// The live view: a transparent layer over the camera picture.
#pragma once

#include "screenbase.h"

#include <QDateTime>
#include <QTimer>

// Painting and counting share the warning state here. countWarnings runs the countdowns down and
// raises flag_repaint when the picture has to change; paintWarnings and its helpers read the same
// fields. Painting also writes: paintLanes starts ldws_refresh_count and paintOnGps loads
// ongps_blink_count, so a blink phase begins to run out only after a paint has loaded it.
class PreviewLayout : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(int ongps_blink MEMBER ongps_blink)
    Q_PROPERTY(int ongps_blink_count MEMBER ongps_blink_count)
    Q_PROPERTY(int ongps_blink_warning_count MEMBER ongps_blink_warning_count)
    Q_PROPERTY(int dist_x MEMBER dist_x)
    Q_PROPERTY(int dist_y MEMBER dist_y)
public:
    enum Label_Type { Label_Clock = 0, Label_Voltage, Label_Center };

    explicit PreviewLayout(QWidget *parent);
    ~PreviewLayout() override;

    Q_INVOKABLE void touchEvent(int, int, int) {}
    Q_INVOKABLE void RefreshPreviewPopup();
    Q_INVOKABLE void restartParkingNotiDisplay();
    Q_INVOKABLE void clearParkingNotiDisplay();
    Q_INVOKABLE void restartAutoFormatNotiDisplay();
    Q_INVOKABLE void clearAutoFormatNotiDisplay();

    // Texts the labels show (for the tests and the state dump).
    QString statusText() const { return strTime; }
    QString voltageText() const { return strVoltage; }
    QString parkingText(int i) const;
    bool flagUpdate() const { return flag_update; }
    bool flagRepaint() const { return flag_repaint; }
    int ldwsRefreshCount() const { return ldws_refresh_count; }
    // The text drawText last drew; a distance of 0, or of 1000 and more, leaves it as it was.
    QString distanceText() const { return strDistance; }
    // The status line and voltage show the last answer, greyed.
    bool statusShownStale() const { return statusStale; }

    void drawOnGPS_SPEEDImage(QPainter *p, int size, int x, int y, int speed);
    void drawText(QPainter *p, int distance, int x, int y, int width, int colour);

    // The status line of a clock reading and a preview record.
    static QString statusLine(const Date_Config &t, _LCD_GPS_DATA &g);
    static QString voltageLine(int adc);

public slots:
    void slotSec();

signals:
    void GetPreviewInfo();

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    void initTime();
    int initTimeUpdate();
    void setCurTimeStr();
    void setVoltageStr();
    void setParkingNotiDisplay();
    void setTP2825_0_Str(int line);
    void setLabel(Label_Type type, QLabel *label, const QString &text);
    void emptyStatus();
    void restoreStatus();
    void styleStatus();
    void countWarnings();
    void paintIcons(QPainter &p);
    void paintWarnings(QPainter &p);
    void paintLanes(QPainter &p);
    void paintOnGps(QPainter &p);
    void paintNotices(QPainter &p);

    QDateTime *curDateTime = nullptr;
    Date_Config CurTime, TimeSet;
    QString strTime, strVoltage, strDistance;
    QString strpStart, strpStop, strpEvt, strpMot, strTP2825, strTP2825_2;
    QLabel *clockLabel = nullptr;
    QLabel *VoltageLabel = nullptr;
    QLabel *pStartLabel = nullptr, *pStopLabel = nullptr, *pEvtLabel = nullptr, *pMotLabel = nullptr;
    QLabel *TP2825_Label = nullptr, *TP2825_Label_2 = nullptr;
    QTimer *secTimer = nullptr;
    _LCD_GPS_DATA curGpsinfo{};
    bool flag_update = false;
    // countWarnings sets this and does not clear it.
    bool flag_repaint = false;
    bool statusStale = false;
    // Ticks left of a lane warning; paintLanes starts it at 6, and at 0 countWarnings clears the
    // detection.
    int ldws_refresh_count = 0;
    // 0 is the hidden half of the blink, 1 the shown half, 2 steady without blinking.
    int ongps_blink = 2;
    // Ticks left in the current half: 2 hidden, 4 shown, 0 when the next paint must load it.
    int ongps_blink_count = 0;
    // Ticks until blinking ends and ongps_blink returns to 2.
    int ongps_blink_warning_count = 0;
    int dist_x = 0;
    int dist_y = 0;
};
