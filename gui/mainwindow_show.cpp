// MainWindow: screens shown on request of the simulator's gallery. Each
// line of the request is one step: "mode N" (setMode), "set NAME VALUE" (a
// run-time global or a field of the system-initial record), "call METHOD
// [VALUE]" (a named method of the current screen), "send EVENT VALUE" (a
// request to recorderd) or "lang kor|eng|jap|chi" (the skin of a language);
// the current screen repaints at the end.
#include "mainwindow.h"

#include "config.h"
#include "screen_table.h"
#include "skin_language.h"

#include "platform/screen_show.h"
#include "platform/status.h"

#include <QFile>
#include <QStringList>
#include <cstring>

namespace {

// Returns the address behind a name, or null for one not listed. Names such as ZvRec.Mode are
// compared as whole, case-sensitive strings, not parsed, and an entry must be an int because
// showStep writes through the pointer directly.
int *globalNamed(const QString &name)
{
    static const struct {
        const char *name;
        int *value;
    } kGlobals[] = {
        {"PopupWaitStatus", &PopupWaitStatus},
        {"MenuPopup", &MenuPopup},
        {"PreviewPopup", &PreviewPopup},
        {"PowerDownState", &PowerDownState},
        {"zvSystemError", &zvSystemError},
        {"gAutoFormatStarting", &gAutoFormatStarting},
        {"gStatusRec", &gStatusRec},
        {"gGPSInserted", &gGPSInserted},
        {"Init_FileList", &Init_FileList},
        {"ZvRec.Mode", &ZvRec.Mode},
        {"zvSysInit.SD", &zvSysInit.SD},
        {"zvSysInit.microSD", &zvSysInit.microSD},
        {"zvSysInit.Enable_OBD", &zvSysInit.Enable_OBD},
        {"zvSysInit.Rearcam_Connect", &zvSysInit.Rearcam_Connect},
        {"zvSysInit.En_KSC5078", &zvSysInit.En_KSC5078},
        {"zvSysInit.En_TMPS", &zvSysInit.En_TMPS},
        {"zvSysInit.En_exfat", &zvSysInit.En_exfat},
        {"zvSysInit.En_onGPS", &zvSysInit.En_onGPS},
        {"zvSysInit.En_EcoDrive", &zvSysInit.En_EcoDrive},
        {"zvSysInit.g_forfree", &zvSysInit.g_forfree},
        {"zvSysInit.g_bootarg_lang", &zvSysInit.g_bootarg_lang},
    };
    for (const auto &g : kGlobals)
        if (name == QLatin1String(g.name))
            return g.value;
    return nullptr;
}

SkinLanguage languageNamed(const QString &name)
{
    if (name == "eng")
        return SkinLanguage::English;
    if (name == "jap")
        return SkinLanguage::Japanese;
    if (name == "chi")
        return SkinLanguage::Chinese;
    // Both kor and an unknown word end here, so a lang step is never refused for its language.
    return SkinLanguage::Default;
}

} // namespace

void MainWindow::slotShowRequest()
{
    // Acknowledged before the file is read, so also when it cannot be opened; the done status
    // below is published only after the steps have run.
    plat_show_ack();
    QFile f(QString::fromStdString(plat_show_path()));
    if (!f.open(QIODevice::ReadOnly)) {
        OSKE_LOG("no show request\n");
        return;
    }
    const QStringList lines = QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    for (const QString &line : lines)
        showStep(line.split(' ', Qt::SkipEmptyParts));
    // Looked up after the steps, since a mode step may change curMd. repaint() paints at once, so
    // the picture is drawn before done is published.
    const ScreenRow *row = screenRow(curMd);
    if (row && row->global && *row->global)
        (*row->global)->repaint();
    // Counts the lines whether understood or not: three lines with one misspelt still give done 3.
    plat_status_publish("gui_show", "done %d", int(lines.size()));
}

void MainWindow::showStep(const QStringList &w)
{
    if (w.isEmpty())
        return;
    // Fetched anew for each step, so a call that follows a mode step reaches the new screen.
    const ScreenRow *row = screenRow(curMd);
    QWidget *screen = row && row->global ? *row->global : nullptr;
    // The value is the third word, or the second when there are only two: mode 5 gives 5, set
    // MenuPopup 2 gives 2. A word that is no number gives 0.
    const int value = w.size() > 2 ? w[2].toInt() : w.size() > 1 ? w[1].toInt() : 0;
    // screenRow turns away Md_Init and out-of-range numbers, which then end in the log line at the
    // bottom.
    if (w[0] == "mode" && w.size() == 2 && screenRow(Md_Mode(value))) {
        setMode(Md_Mode(value));
    } else if (w[0] == "set" && w.size() == 3 && globalNamed(w[1])) {
        *globalNamed(w[1]) = value;
    } else if (w[0] == "call" && w.size() >= 2) {
        const QByteArray method = w[1].toLatin1();
        if (w.size() == 3)
            screenCall(screen, method.constData(), value);
        else
            screenCall(screen, method.constData());
    } else if (w[0] == "send" && w.size() == 3) {
        sendEvent(Send_Event(w[1].toInt()), value, QString());
    } else if (w[0] == "lang" && w.size() == 2) {
        applySkinLanguage(languageNamed(w[1]));
    } else {
        OSKE_LOG("show step not understood: %s\n", w.join(' ').toLocal8Bit().constData());
    }
}
