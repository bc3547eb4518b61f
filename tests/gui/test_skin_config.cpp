// GetConfig and the loader tables: the keys read and their order, the
// irregular spellings, the conversion rules and the overlay table.
#include "config.h"
#include "skin_table.h"
#include "skin_test_util.h"

#include <QFileInfo>
#include <QSettings>
#include <QTextCodec>

#include <map>
#include <set>

namespace {

// Passes every read on to the skin file and remembers the key.
class RecordingReader : public SkinReader {
public:
    // The key list is borrowed, not owned, so it has to outlive the reader. Each reader opens a
    // skin file of its own.
    explicit RecordingReader(std::vector<std::string> *keys) : keys_(keys), file_(openSkinFile()) {}
    QVariant value(const QString &key) override
    {
        // The key is noted before the read and whatever the read returns, so a key the skin lacks
        // is still listed, at the place where it was asked for.
        keys_->push_back(key.toStdString());
        return file_->value(key);
    }

private:
    std::vector<std::string> *keys_;
    std::unique_ptr<SkinReader> file_;
};

// Runs skinLoadAll with a factory that hands out recording readers. They all append to the same
// vector, so the keys stand in the order of reading however many readers the loaders ask for, and
// a key read twice is listed twice.
std::vector<std::string> keysReadByGetConfig()
{
    std::vector<std::string> keys;
    skinLoadAll([&] { return std::make_unique<RecordingReader>(&keys); });
    return keys;
}

// Every text and number the loaders fill, as one comparable snapshot.
std::vector<std::string> snapshot()
{
    // The order of the entries is that of the loader tables, so two snapshots can be compared
    // element by element.
    std::vector<std::string> out;
    size_t n = 0;
    const SkinLoader *l = skinLoaders(&n);
    for (size_t i = 0; i < n; ++i)
        for (size_t k = 0; k < l[i].count; ++k) {
            const SkinField &f = l[i].fields[k];
            // A field gives its text if it points to one, else its number. A field with neither
            // adds no entry, so the snapshot can be shorter than the tables.
            if (f.text)
                out.push_back(f.text->toStdString());
            else if (f.number)
                out.push_back(std::to_string(*f.number));
        }
    // targetSize is added by hand after the walk over the tables, so that a change in it shows in
    // a comparison too.
    out.push_back(std::to_string(targetSize));
    return out;
}

} // namespace

TEST_F(SkinTest, GetConfigReadsTheLayoutKeysInOrderAndTheGeneratedSkinHasThemAll)
{
    std::vector<std::string> expected = readLines(SKIN_TEST_DATA "/skin_keys.txt");
    // A list cut short or grown by mistake stops the test here, before the long comparison of all
    // keys.
    ASSERT_EQ(expected.size(), 866u);
    // Comparing whole vectors checks the order and the repeats as well as the set of keys, so
    // moving a read inside a loader fails here even if each member still gets its value.
    EXPECT_EQ(keysReadByGetConfig(), expected);

    // The generated skin is opened with QSettings directly, so this half of the test doesn't lean
    // on the reader the loaders use.
    QSettings skin(skinFilePath(), QSettings::IniFormat);
    std::vector<std::string> missing;
    for (const std::string &k : expected)
        if (!skin.contains(QString::fromStdString(k)))
            missing.push_back(k);
    size_t n = 0;
    const SkinOverlayEntry *e = skinOverlayEntries(&n);
    ASSERT_EQ(n, 292u);
    for (const char *suffix : {"_eng", "_jap", "_chi"})
        for (size_t i = 0; i < n; ++i) {
            // The language suffix belongs to the group, not to the key: group popup with key
            // RecStart.img gives popup_eng/RecStart.img for "_eng".
            QString key = QString("%1%2/%3").arg(e[i].group, suffix, e[i].key);
            if (!skin.contains(key))
                missing.push_back(key.toStdString());
        }
    // Google Test builds the message only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(missing.empty()) << missing.size() << " keys missing, first " << missing.front();

    // Each image value names a PNG of its own in the tree.
    std::set<QString> files;
    int images = 0;
    // This walks every key in the file, not just the expected ones, so an image that no loader
    // asks for is caught too: it must pass the same checks and it upsets the count below.
    for (const QString &key : skin.allKeys()) {
        QString value = skin.value(key).toString();
        if (!value.endsWith(".png"))
            continue;
        ++images;
        EXPECT_TRUE(value.startsWith("/opt/cbb/skin/")) << key.toStdString();
        EXPECT_TRUE(QFileInfo(skinUrl(value)).isFile()) << key.toStdString();
        // insert() reports false in second when the path is already in the set, that is, when an
        // earlier key names the same PNG.
        EXPECT_TRUE(files.insert(value).second) << key.toStdString() << " shares its file";
    }
    // That is 676 base images plus 876 overlay images, 1552 in all.
    EXPECT_EQ(images, 676 + 3 * 292);
}

TEST_F(SkinTest, GeneratedSkinFillsTheRecordsWithDrawableImages)
{
    GetConfig();
    EXPECT_EQ(gLcd.Width, 480);
    EXPECT_EQ(gLcd.Height, 272);
    EXPECT_EQ(gColor.Trans.r, 255);
    EXPECT_EQ(gColor.Trans.g, 0);
    EXPECT_EQ(gColor.Trans.b, 8);
    EXPECT_EQ(gFont.Family, "DejaVu Sans");
    // The live view's home button lies in its touch area.
    const ICON_Config &home = gPreviewMd.Home;
    // The button's whole rectangle is checked, not just its corner: X and Y must be at least 1,
    // and X + WID and Y + HEI may reach 99 and 77 at most.
    EXPECT_GE(home.X, 1);
    EXPECT_LE(home.X + home.WID, 99);
    EXPECT_GE(home.Y, 1);
    EXPECT_LE(home.Y + home.HEI, 77);
    QImage img = skinImage(gPreviewMd.Home.img);
    ASSERT_FALSE(img.isNull());
    // The width and height in the record must agree with the PNG itself, or the area the skin
    // announces is not the area that is drawn.
    EXPECT_EQ(img.size(), QSize(home.WID, home.HEI));
    // Every image path names a file of the tree; every placed image lies on screen.
    struct Placed {
        int x = 0, y = 0;
        QSize size;
    };
    // Image and position are separate fields of the tables. They are gathered here by the key
    // without its last part, so that the bounds can be checked once all of them are known,
    // whatever order they come in.
    std::map<std::string, Placed> elements;
    size_t n = 0;
    const SkinLoader *l = skinLoaders(&n);
    for (size_t i = 0; i < n; ++i)
        for (size_t k = 0; k < l[i].count; ++k) {
            const SkinField &f = l[i].fields[k];
            // A field without a key can't be made into a string, and font/family is a text that
            // names no image.
            if (!f.key || f.key == std::string("font/family"))
                continue;
            std::string key = f.key;
            // popup/RecStart.img splits into the element popup/RecStart and the attribute img. A
            // key without a dot, such as preview/viewstatusrear, makes rfind() return npos: the
            // element is then the whole key, and so is the attribute, because npos + 1 wraps to 0.
            std::string element = key.substr(0, key.rfind('.'));
            std::string attr = key.substr(key.rfind('.') + 1);
            if (f.text) {
                EXPECT_TRUE(f.text->startsWith("/opt/cbb/skin/")) << key;
                QImage img = skinImage(*f.text);
                EXPECT_FALSE(img.isNull()) << key;
                // Where several images share one element, the last one in table order sets the
                // size.
                elements[element].size = img.size();
            } else if (attr == "X") {
                elements[element].x = *f.number;
            } else if (attr == "Y") {
                elements[element].y = *f.number;
            }
        }
    // An element without a position stays at 0,0. One without an image keeps the default QSize of
    // -1 by -1, so for it the checks bound little more than the position.
    for (const auto &e : elements) {
        EXPECT_GE(e.second.x, 0) << e.first;
        EXPECT_GE(e.second.y, 0) << e.first;
        EXPECT_LE(e.second.x + e.second.size.width(), 480) << e.first;
        EXPECT_LE(e.second.y + e.second.size.height(), 272) << e.first;
    }
}

// Each row: the key as the skin file spells it, the member's own spelling
// (which must not be read), and the member.
struct Spelling {
    const char *key;
    const char *memberSpelling;
    // Points into the global records that GetConfig fills, so it can be read again after each load
    // without looking the member up.
    QString *member;
};

TEST_F(SkinTest, KeysSpelledApartFromTheirMembersFillThem)
{
    // Some rows differ in nothing but case, such as preview/home.img and preview/Home.img, so the
    // test also shows that case counts in a key.
    const Spelling rows[] = {
        {"popup/InsertMSD.img", "popup/MicroSDinsert.img", &gPopup.MicroSDinsert.img},
        {"setuplcd/Autooff.s15.img", "setuplcd/AutoOff.s15.img", &gSetupLcd.AutoOff.s15.img},
        {"setupvideo/MainPlover.Video_Menu_Plover.img", "setupvideo/MainPlover.Menu_Plover.img",
         &gSetupVideo.MainPlover.Menu_Plover.img},
        {"setupadd/Cutoff.ExPwr10v_DIs.img", "setupadd/Cutoff.ExPwr10v_Dis.img",
         &gSetupAdd.Cutoff.Volt.ExPwr10v_Dis.img},
        {"setupadd/Cutoff.VoltNonused.img", "setupadd/Cutoff.Volt.NoUse_n.img", &gSetupAdd.Cutoff.Volt.NoUse_n.img},
        {"setupadd/Cutoff.TimeNousedS.img", "setupadd/Cutoff.Timer.NoUse_s.img",
         &gSetupAdd.Cutoff.Timer.NoUse_s.img},
        {"setupadd/Cutoff.ExtNoused.img", "setupadd/Cutoff.Ext.NoUsed.img", &gSetupAdd.Cutoff.Ext.NoUsed.img},
        {"setupadd/Cutoff.115v.img", "setupadd/Cutoff.Volt.V115_n.img", &gSetupAdd.Cutoff.Volt.V115_n.img},
        {"setupadd/Cutoff.115vS.img", "setupadd/Cutoff.Volt.V115_s.img", &gSetupAdd.Cutoff.Volt.V115_s.img},
        {"setupadd/Cutoff.3hS.img", "setupadd/Cutoff.Timer.h3_s.img", &gSetupAdd.Cutoff.Timer.h3_s.img},
        {"setupadd/Cutoff.Cable_4v.img", "setupadd/Cutoff.CableLoss.V0_4.img", &gSetupAdd.Cutoff.CableLoss.V0_4.img},
        {"obd/Break_On.img", "obd/Brake_On.img", &gOBDMd.Break_On.img},
        {"tpms/TPMS_FL.img", "tpms/FrontLeft.img", &gTPMS.FrontLeft.img},
        {"tpms/TPMS_Home.img", "tpms/HomeBack.img", &gTPMS.HomeBack.img},
        {"test/VoltCorrectionBG.img", "voltcorrection/Bg.img", &gVoltCorrection.Bg.img},
        {"preview/home.img", "preview/Home.img", &gPreviewMd.Home.img},
        {"preview/viewstatusrear", "preview/viewstatusrear.img", &gPreviewMd.ViewStatus_Rear},
        {"playlist/list.bg", "playlist/list.bg.img", &gPlayListMd.Bg},
        {"playlist/list.always.imgdown", "playlist/list.always.img", &gPlayListMd.Always.imgDown},
        {"playlist/list.selectBar.img", "playlist/list.selectbar.img", &gPlayListMd.SelectBar.img},
        {"menuformat/Menu.img", "menuformat/SelMenu.img", &gMenuFotmat.SelMenu.img},
        {"menuformat/SDBg.img", "menuformat/SD_Bg.img", &gMenuFotmat.SD_Bg.img},
        {"menuformat/accoff.img", "menuformat/AccOff.img", &gMenuFotmat.AccOff.img},
        {"menuformat/AutoFormat16.img", "menuformat/AutoFormat_16.img", &gMenuFotmat.AutoFormat_16.img},
        {"timesetting/bg.img", "timesetting/Bg.img", &gTimeSettimgMd.Bg.img},
        {"timesetting/Popup.img", "timesetting/popup.img", &gTimeSettimgMd.Popup.img},
        {"timesetting/ampm.imgamen", "timesetting/AMPM.imgAmEn", &gTimeSettimgMd.AMPM.imgAmEn},
        {"forcedformat/mSdFormat_Ready.img", "forcedformat/MSdFormat_Ready.img",
         &gForcedFormat.mSdFormat_Ready.img},
        {"setupmain/BackHome.img", "setupmain/backhome.img", &gSetupMain.BackHome.img},
        {"setupfunc/Main.MenuTovi.img", "setupfunc/MenuTovi.img", &gSetupFunc.Main.MenuTovi.img},
        {"setupadas/Main.Car_SUV.img", "setupadas/Main.Car_Suv.img", &gSetupAdas.Main.Car_SUV.img},
    };
    for (const Spelling &r : rows) {
        SCOPED_TRACE(r.key);
        // The two files differ in length: QSettings takes a file of the same
        // size and time for the one it read before.
        auto entry = [](const std::string &key, const char *value) {
            // The first slash divides group from key: popup/InsertMSD.img becomes the section
            // [popup] with the line InsertMSD.img=/x.png. Dots stay part of the key.
            size_t slash = key.find('/');
            return "[" + key.substr(0, slash) + "]\n" + key.substr(slash + 1) + "=" + value + "\n";
        };
        writeSkin(entry(r.memberSpelling, "/member-spelling.png"));
        GetConfig();
        // Had a loader read the member's spelling, the member would now hold /member-spelling.png.
        // Only after this does the second file show that the right spelling fills it.
        EXPECT_TRUE(r.member->isEmpty());
        writeSkin(entry(r.key, "/x.png"));
        GetConfig();
        EXPECT_EQ(*r.member, "/x.png");
    }
}

TEST_F(SkinTest, NumbersFollowTheConversionRules)
{
    // The file holds just the keys under test, so what the checks find comes either from these
    // lines or from the rule for a missing key.
    writeSkin("[color]\ntrans.g=300\nbg.r=abc\n[font]\nsize.list=20\n"
              "[setupadas]\nMain.Title.img=/t.png\nMain.Title.X=7\nMain.Title.Y=9\n"
              "[setupfunc]\nMain.MenuTovi.X=5\nMain.Menu.Y=12\n"
              "[popup]\nViewBg.img=/v.png\n");
    GetConfig();
    EXPECT_EQ(gColor.Trans.g, 300); // no clamping
    EXPECT_EQ(gColor.Bg.r, 0);      // not a decimal number
    // A font size gets 4 added to the number read: size.list=20 gives 24. A size missing from the
    // file counts as 0 and ends at 4, as the next two checks show.
    EXPECT_EQ(gFont.Size.List, 24);
    EXPECT_EQ(gFont.Size.Default, 4);
    EXPECT_EQ(targetSize, 4);
    // Positions the loaders never read stay 0.
    EXPECT_EQ(gSetupAdas.Main.Title.img, "/t.png");
    // The file does give X=7 and Y=9 for this title. The zeros show that the loaders pass over
    // those lines, while they do read the Y of setupfunc/Main.Menu below.
    EXPECT_EQ(gSetupAdas.Main.Title.X, 0);
    EXPECT_EQ(gSetupAdas.Main.Title.Y, 0);
    EXPECT_EQ(gSetupFunc.Main.MenuTovi.X, 0);
    EXPECT_EQ(gSetupFunc.Main.Menu.Y, 12);
    EXPECT_EQ(gPopup.ViewBg.img, "/v.png");
    EXPECT_EQ(gPopup.ViewBg.X, 0);
    // A second load gives the same records: the increment is not cumulative.
    std::vector<std::string> first = snapshot();
    // If the 4 were added to the member's old value instead of the number just read, this load
    // would turn the list size from 24 into 28.
    GetConfig();
    EXPECT_EQ(snapshot(), first);
    EXPECT_EQ(gFont.Size.List, 24);
}

TEST_F(SkinTest, MissingEmptyOrGarbledSkinGivesEmptyRecords)
{
    GetConfig(); // the generated skin first, so every member holds something
    const std::string files[] = {"", "\x01\x02garbage[[[\n=\n\xff\xfe", "[popup\nBg.img\n"};
    // Variant 0 has no skin file at all. Variants 1 to 3 write files[variant - 1], which is why
    // the index is one less.
    for (int variant = 0; variant < 4; ++variant) {
        SCOPED_TRACE(variant);
        if (variant == 0)
            removeSkin();
        else
            writeSkin(files[variant - 1]);
        GetConfig();
        EXPECT_TRUE(gFont.Family.isEmpty());
        // With no usable number the size is 0 + 4, so the font sizes are the numbers that don't
        // fall back to 0.
        EXPECT_EQ(gFont.Size.Default, 4);
        EXPECT_EQ(gFont.Size.PreviewUser, 4);
        EXPECT_EQ(gFont.Size.PreviewDebug, 4);
        EXPECT_EQ(gFont.Size.List, 4);
        EXPECT_EQ(gLcd.Width, 0);
        EXPECT_EQ(gLcd.Height, 0);
        size_t n = 0;
        const SkinLoader *l = skinLoaders(&n);
        for (size_t i = 0; i < n; ++i)
            for (size_t k = 0; k < l[i].count; ++k) {
                const SkinField &f = l[i].fields[k];
                if (f.text) {
                    EXPECT_TRUE(f.text->isEmpty()) << f.key;
                }
                // The check for 0 is limited to fields of kind Number, since a font size rightly
                // ends at 4 here.
                if (f.kind == SkinKind::Number) {
                    EXPECT_EQ(*f.number, 0) << f.key;
                }
            }
    }
    // Nothing outside the tree was read: the real board path is not the file.
    EXPECT_EQ(skinFilePath().toStdString(), skinFile());
}

TEST_F(SkinTest, OverlayEntriesNameTheBaseLoadersMembersAndGetConfigRestoresThem)
{
    // Maps the address of each text member to the key that the base loaders read into it. The
    // overlay entries carry the same addresses, so the two tables can be matched without comparing
    // names.
    std::map<const QString *, std::string> baseKey;
    size_t n = 0;
    const SkinLoader *l = skinLoaders(&n);
    for (size_t i = 0; i < n; ++i)
        for (size_t k = 0; k < l[i].count; ++k)
            if (l[i].fields[k].text)
                baseKey[l[i].fields[k].text] = l[i].fields[k].key;
    size_t ne = 0;
    const SkinOverlayEntry *e = skinOverlayEntries(&ne);
    std::set<const QString *> members;
    for (size_t i = 0; i < ne; ++i) {
        std::string key = std::string(e[i].group) + "/" + e[i].key;
        // This has to come before the lookup below, because operator[] on a missing address would
        // quietly insert an empty key.
        ASSERT_TRUE(baseKey.count(e[i].member)) << key;
        EXPECT_EQ(baseKey[e[i].member], key);
        EXPECT_TRUE(members.insert(e[i].member).second) << key << " overlaid twice";
    }

    GetConfig();
    std::vector<std::string> base = snapshot();
    auto reader = openSkinFile();
    // The overlay goes on top of the loaded base records and changes only the members it lists.
    // SetupBg is one it leaves alone, so its path keeps the plain group.
    skinOverlay("_eng", *reader);
    EXPECT_TRUE(gPopup.RecStart.img.contains("popup_eng/")) << gPopup.RecStart.img.toStdString();
    EXPECT_TRUE(gHomeMenu.BgTovi.img.contains("homemenu_eng/")) << gHomeMenu.BgTovi.img.toStdString();
    EXPECT_FALSE(gCommonIcon.SetupBg.img.contains("_eng/"));
    EXPECT_NE(snapshot(), base);
    GetConfig();
    // A full load must wipe out every trace of the overlay; otherwise, switching languages would
    // leave pictures of the previous one behind.
    EXPECT_EQ(snapshot(), base);
}

TEST(SkinText, ToUniStringDecodesEucKrBytes)
{
    // Checked on its own so that a Qt without this codec fails here and isn't mistaken for a
    // decoding error below.
    ASSERT_NE(QTextCodec::codecForName("eucKR"), nullptr);
    // "한국어" in EUC-KR, held one byte per character.
    const char bytes[] = "\xc7\xd1\xb1\xb9\xbe\xee";
    // fromLatin1 turns each byte into the character of the same number, 0xc7 into U+00C7, so the
    // string has six characters. Decoding joins them in pairs into three syllables.
    QString held = QString::fromLatin1(bytes);
    EXPECT_EQ(toUniString(held), QString::fromUtf8("한국어"));
    EXPECT_EQ(toUniString(QString("plain ascii")), QString("plain ascii"));
    // Characters above U+00FF become '?' before decoding.
    EXPECT_EQ(toUniString(QString::fromUtf8("a\u4e00b")), QString("a?b"));
}
