// dashgui: the touch-screen program.
#include "config.h"
#include "platform/board_path.h"
#include "platform/procs.h"
#include "mainwindow.h"
#include "runtime.h"

#include <QApplication>
#include <QFont>
#include <QSocketNotifier>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

int g_quitPipe[2] = {-1, -1};

void onTerm(int)
{
    requestGuiQuit();
    char c = 1;
    ssize_t n = write(g_quitPipe[1], &c, 1);
    (void)n;
}

// SIGTERM and SIGINT end the event loop, so the window (and with it the
// message thread and the touch reader) is taken down in order.
void quitOnSignals(QApplication &app)
{
    if (pipe(g_quitPipe) < 0)
        return;
    struct sigaction sa = {};
    sa.sa_handler = onTerm;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    auto *n = new QSocketNotifier(g_quitPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(n, &QSocketNotifier::activated, &app, &QApplication::quit);
}

} // namespace

int main(int argc, char **argv)
{
    setvbuf(stdout, nullptr, _IOLBF, 0);
    if (!board_root().empty())
        plat_register_process("dashgui");
    OSKE_LOG("Run Gui Application argc=%d\n", argc);
    if (selectLcdSize(argc, argv))
        OSKE_LOG("g_lcdWidth=%d %d\n\n", g_lcdWidth, g_lcdHeight);
    QApplication app(argc, argv);
    quitOnSignals(app);
    GetConfig();
    QApplication::setFont(QFont(gFont.Family, -1, -1, false));
    FirstPreviewMd = 1;
    int rc;
    {
        MainWindow w;
        w.show();
        rc = app.exec();
    }
    return rc;
}
