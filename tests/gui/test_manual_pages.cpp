// The manual pages the simulated board carries: every page of every manual
// the manual screen can open (and the format-free fallback folders) is a
// readable full-screen picture, and a laid-out board has them on NAND.
#include "board_fixture.h"
#include "manual_books.h"

#include "board_tree.h"

#include <QImage>
#include <QString>

namespace {

class ManualPages : public BoardTest {
protected:
    void expect_pages(const std::string &top, const char *pattern, int pages)
    {
        for (int page = 1; page <= pages; ++page) {
            const QString file = QString::fromStdString(top) + QString::asprintf(pattern, page);
            QImage img(file);
            EXPECT_EQ(img.size(), QSize(480, 272)) << file.toStdString();
        }
        const QString past = QString::fromStdString(top) + QString::asprintf(pattern, pages + 1);
        EXPECT_TRUE(QImage(past).isNull()) << "a page past the end: " << past.toStdString();
    }
};

TEST_F(ManualPages, EveryPageOfEveryManualIsOnTheLaidOutNand)
{
    SimTreeOptions opt;
    opt.model = 19;
    opt.build_dir = MANUAL_BUILD_DIR "/..";
    opt.manuals = true;
    ASSERT_EQ(sim_layout_tree(root_, opt), 0);
    int most = 0;
    for (const ManualBook &b : kManualBooks) {
        expect_pages(root_, b.path, b.pages);
        most = b.pages > most ? b.pages : most;
    }
    expect_pages(root_, kManualFallbackKor, most);
    expect_pages(root_, kManualFallbackEng, most);
}

} // namespace
