// The LCD's video plane under the GUI. On the board the media framework
// shows the camera or a played clip wherever the GUI leaves its colour key,
// in hardware. On the simulated board the display layer paints the picture
// that the framework stand-in publishes into the window's key-colour pixels,
// on screen and in screen grabs.
#pragma once

#include <QColor>

class QWidget;

// The colour key of the display.
inline QColor plat_display_key(void)
{
    return QColor(255, 0, 8);
}
// Puts the video plane under the top-level window (nothing on the board).
void plat_display_attach(QWidget *top);
