// dashgui: the touch-screen program.
#include "config.h"
#include "platform/board_path.h"
#include "platform/procs.h"
#include "platform/screen_grab.h"
#include "mainwindow.h"
#include "mousetouch.h"
#include "runtime.h"

#include <QApplication>
#include <QFont>
#include <QSocketNotifier>
#include <csignal>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

int g_quitPipe[2] = {-1, -1};
timer_t g_quitTimer;
bool g_haveQuitTimer = false;

// The end may not wait for a request that recorderd holds: whatever has not
// ended after this long ends at once.
constexpr long kQuitGraceNs = 300 * 1000 * 1000L;

void onTerm(int)
{
    requestGuiQuit();
    char c = 1;
    ssize_t n = write(g_quitPipe[1], &c, 1);
    (void)n;
    if (g_haveQuitTimer) {
        struct itimerspec its = {};
        its.it_value.tv_nsec = kQuitGraceNs;
        timer_settime(g_quitTimer, 0, &its, nullptr);
    }
}

void onQuitTimer(int)
{
    _exit(0);
}

// SIGTERM and SIGINT end the event loop, so the window (and with it the
// message thread and the touch reader) is taken down in order, within a
// bound.
void quitOnSignals(QApplication &app)
{
    if (pipe(g_quitPipe) < 0)
        return;
    struct sigaction sa = {};
    sa.sa_handler = onQuitTimer;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGALRM, &sa, nullptr);
    struct sigevent sev = {};
    sev.sigev_notify = SIGEV_SIGNAL;
    sev.sigev_signo = SIGALRM;
    g_haveQuitTimer = timer_create(CLOCK_MONOTONIC, &sev, &g_quitTimer) == 0;
    sa.sa_handler = onTerm;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    auto *n = new QSocketNotifier(g_quitPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(n, &QSocketNotifier::activated, &app, &QApplication::quit);
}

} // namespace

int main(int argc, char **argv)
{
    setvbuf(stdout, nullptr, _IOLBF, 0);
    // Before anyone can find this process: a grab asked for while the window
    // is still being built waits for it instead of ending the program.
    plat_grab_fd();
    if (!board_root().empty())
        plat_register_process("dashgui");
    OSKE_LOG("Run Gui Application argc=%d\n", argc);
    if (selectLcdSize(argc, argv))
        OSKE_LOG("g_lcdWidth=%d %d\n\n", g_lcdWidth, g_lcdHeight);
    QApplication app(argc, argv);
    quitOnSignals(app);
    GetConfig();
    // The video plane is keyed on one exact colour: text edges blended with
    // it would show as coloured fringes over the picture.
    QFont appFont(gFont.Family, -1, -1, false);
    appFont.setStyleStrategy(QFont::NoAntialias);
    QApplication::setFont(appFont);
    FirstPreviewMd = 1;
    int rc;
    {
        MainWindow w;
        // On the simulated board's window the mouse plays the finger.
        MouseTouch mouse(&w);
        if (MouseTouch::wanted())
            app.installEventFilter(&mouse);
        w.show();
        rc = app.exec();
    }
    return rc;
}
