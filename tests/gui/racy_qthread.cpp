// A deliberate data race for the ThreadSanitizer build: a QThread's run()
// and the GUI thread count on one plain int at the same time. Run by
// tsan_detection.cpp, which expects the report.
#include <QCoreApplication>
#include <QThread>

#include <cstdio>

namespace {

int g_counter = 0; // deliberately unguarded

class RacyThread : public QThread {
protected:
    void run() override
    {
        for (int i = 0; i < 100000; ++i)
            ++g_counter;
    }
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    RacyThread t;
    t.start();
    for (int i = 0; i < 100000; ++i)
        ++g_counter;
    t.wait();
    printf("%d\n", g_counter);
    return 0;
}
