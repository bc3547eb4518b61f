// The gallery on the running board (model 19, 480x272): every screen and
// the main popups in the default skin, none of them a single flat colour.
// (The language skins' pictures are checked on their own in the GUI tests.)
#include "sim_board.h"

#include <QDir>
#include <QHash>
#include <QImage>

#include <cstdlib>

namespace {

TEST_F(SimBoardTest, TheGalleryShowsEveryScreen)
{
    ASSERT_TRUE(boot_to_live_view(19));
    set_sim("rfc_clip_ms", "20000");
    const std::string out = root_ + "/gallery";
    const std::string cmd = "CBBSIM='" + bin_dir() + "/cbbsim' '" + CBB_SOURCE_DIR +
                            "/scripts/gallery.sh' --board '" + root_ + "' --langs kor '" + out + "' > '" + root_ +
                            "/sim/gallery.out' 2>&1";
    ASSERT_EQ(system(cmd.c_str()), 0) << read_file(root_ + "/sim/gallery.out");
    EXPECT_NE(read_file(out + "/index.html").find("42-clip-list.png"), std::string::npos);

    {
        const QDir dir(QString::fromStdString(out + "/480x272/kor"));
        const QStringList shots = dir.entryList({"*.png"}, QDir::Files, QDir::Name);
        // 31 screens in 33 pictures, their popups and notices, the list and the player.
        EXPECT_EQ(shots.size(), 44) << shots.join(' ').toStdString();
        for (const QString &name : shots) {
            SCOPED_TRACE(name.toStdString());
            const QImage img(dir.filePath(name));
            ASSERT_EQ(img.size(), QSize(480, 272));
            QHash<QRgb, int> colours;
            for (int y = 0; y < img.height(); y += 2)
                for (int x = 0; x < img.width(); x += 2)
                    ++colours[img.pixel(x, y)];
            int most = 0;
            for (int n : colours)
                most = std::max(most, n);
            EXPECT_GT(colours.size(), 16) << "a single flat colour";
            EXPECT_LT(most, 480 * 272 / 4 * 95 / 100) << "almost all one colour";
        }
    }
    EXPECT_EQ(quit(), 0);
}

} // namespace
