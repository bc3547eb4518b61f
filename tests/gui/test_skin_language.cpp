// The language overlays: the overlay table against the base loaders, the
// loaders on a small skin file, and the skin chosen for a language index.
#include "config.h"
#include "skin_language.h"
#include "skin_table.h"
#include "skin_test_util.h"

#include <map>
#include <set>
#include <sstream>

namespace {

// The cut is at the last dot, so "setupaudio/Main.Title.img" has the element
// "setupaudio/Main.Title": the dots inside an element's name stay.
struct BaseField {
    std::string key;
    std::string element; // key less its last ".attribute"
};

// Every text member the base loaders fill, by address.
std::map<const QString *, BaseField> baseTextFields()
{
    // Keyed by address because both tables point at the same global members, so an overlay entry
    // finds its base field without comparing names.
    std::map<const QString *, BaseField> out;
    size_t n = 0;
    const SkinLoader *l = skinLoaders(&n);
    for (size_t i = 0; i < n; ++i)
        for (size_t k = 0; k < l[i].count; ++k)
            if (l[i].fields[k].text) {
                std::string key = l[i].fields[k].key;
                // A key without a dot is its own element: rfind gives npos and substr then keeps
                // the whole key.
                out[l[i].fields[k].text] = {key, key.substr(0, key.rfind('.'))};
            }
    return out;
}

// The attributes the base loaders read for one element, sorted: tells the
// element's record type.
std::string attributesOf(const std::string &element)
{
    // The set sorts and drops repeats, so the order of the loader tables has no effect on the
    // string kindOf compares. Capitals sort before small letters, hence "X,Y,img,".
    std::set<std::string> attrs;
    size_t n = 0;
    const SkinLoader *l = skinLoaders(&n);
    for (size_t i = 0; i < n; ++i)
        for (size_t k = 0; k < l[i].count; ++k) {
            const char *key = l[i].fields[k].key;
            // A field without a key becomes "", which fails the length test below.
            std::string s = key ? key : "";
            // For the element "popup/RecStart", "popup/RecStart.img" counts. A longer name such as
            // "popup/RecStartX.img" fails the dot test, and "popup/RecStart.Sub.img" fails the
            // last one, as it belongs to a nested element.
            if (s.size() > element.size() && s.compare(0, element.size(), element) == 0 && s[element.size()] == '.' &&
                s.find('.', element.size() + 1) == std::string::npos)
                attrs.insert(s.substr(element.size() + 1));
        }
    std::string out;
    // Each name ends in a comma, the last one too; the strings in kindOf are spelled that way.
    for (const std::string &a : attrs)
        out += a + ",";
    return out;
}

// Two members are settled by address first, so the attributes beside their keys have no say. The
// rest go by their exact attribute set.
std::string kindOf(const QString *member, const std::string &element)
{
    if (member == &gPlayListMd.Bg)
        return "path";
    if (member == &gSetupFunc.Main.MenuTovi.img) // an IMAGE_Config drawn at Menu's place
        return "IMAGE";
    const std::string a = attributesOf(element);
    if (a == "img,")
        return "Img";
    if (a == "X,Y,img,")
        return "IMAGE";
    if (a == "HEI,WID,X,Y,img,")
        return "ICON";
    if (a == "HEI,WID,X,Y,imgdown,imgup,")
        return "DUALICON";
    if (a == "HEI,WID,X,Y,imgamdis,imgamen,imgpmdis,imgpmen,")
        return "AMPM";
    // An unlisted set is named in the result, so the kinds comparison in the table test fails and
    // prints it.
    return "other:" + a;
}

// Every text and number the loaders fill, by member, as text.
std::map<const void *, std::string> state()
{
    // Untyped addresses let texts and numbers share one map, so a single comparison also shows a
    // number that an overlay changed.
    std::map<const void *, std::string> out;
    size_t n = 0;
    const SkinLoader *l = skinLoaders(&n);
    for (size_t i = 0; i < n; ++i)
        for (size_t k = 0; k < l[i].count; ++k) {
            const SkinField &f = l[i].fields[k];
            // A null string is kept apart from an empty one: the overlay tests expect exactly
            // "<null>" when a group or the file is missing.
            if (f.text)
                out[f.text] = f.text->isNull() ? "<null>" : f.text->toStdString();
            else if (f.number)
                out[f.number] = std::to_string(*f.number);
        }
    return out;
}

// A skin whose base keys hold "base:<key>" and numbers 7, and whose language
// groups (those asked for) hold "<lang>:<key>".
std::string smallSkin(const std::vector<std::string> &langs, const std::string &skipKey = "",
                      const std::string &emptyKey = "")
{
    // One stream for each group gathers fields that several loaders read from the same group, so
    // each section header is written once.
    std::map<std::string, std::ostringstream> groups;
    size_t n = 0;
    const SkinLoader *l = skinLoaders(&n);
    for (size_t i = 0; i < n; ++i)
        for (size_t k = 0; k < l[i].count; ++k) {
            const SkinField &f = l[i].fields[k];
            if (!f.key)
                continue;
            std::string key = f.key;
            // "popup/RecStart.img" splits into the section "popup" and the line key
            // "RecStart.img".
            std::string group = key.substr(0, key.find('/')), rest = key.substr(key.find('/') + 1);
            groups[group] << rest << "=" << (f.text ? "base:" + key : "7") << "\n";
        }
    size_t ne = 0;
    const SkinOverlayEntry *e = skinOverlayEntries(&ne);
    for (const std::string &lang : langs)
        for (size_t i = 0; i < ne; ++i) {
            // skipKey and emptyKey are matched against this full form, language included, as in
            // "popup_eng/RecStart.img".
            std::string key = std::string(e[i].group) + "_" + lang + "/" + e[i].key;
            if (key == skipKey)
                continue;
            // An emptied key keeps its line with nothing after "=", unlike a skipped one. Overlay
            // values leave out the group ("eng:RecStart.img"), while base values carry it
            // ("base:popup/RecStart.img").
            groups[std::string(e[i].group) + "_" + lang]
                << e[i].key << "=" << (key == emptyKey ? "" : lang + ":" + e[i].key) << "\n";
        }
    std::string out;
    for (auto &g : groups)
        out += "[" + g.first + "]\n" + g.second.str() + "\n";
    return out;
}

// lang is both the group suffix and the value prefix in smallSkin, so it must belong to the loader
// beside it.
struct Overlay {
    const char *lang;
    void (*load)();
};
const Overlay kOverlays[] = {{"eng", GetEnglishConfig}, {"jap", GetJapaneseConfig}, {"chi", GetMandarinChineseConfig}};

} // namespace

TEST(SkinOverlayTable, GroupsKindsAndKeysMatchTheBaseLoaders)
{
    size_t n = 0;
    const SkinOverlayEntry *e = skinOverlayEntries(&n);
    ASSERT_EQ(n, 292u);
    const std::vector<std::pair<std::string, int>> groups = {
        {"forcedformat", 8}, {"common", 8},    {"popup", 18},     {"preview", 8},     {"menuformat", 29},
        {"playlist", 7},     {"obd", 1},       {"setupadd", 61},  {"setupaudio", 11}, {"setupfunc", 29},
        {"setuplcd", 19},    {"setupmain", 3}, {"setupobd", 15},  {"setupvideo", 37}, {"timesetting", 7},
        {"update", 3},       {"homemenu", 8},  {"ks5078", 20}};
    std::vector<std::pair<std::string, int>> runs;
    // Counts neighbouring entries with the same group. A group split over two places gives two
    // runs, so this checks the order and contiguity of the table as well as the sizes, which add
    // up to 292.
    for (size_t i = 0; i < n; ++i) {
        if (runs.empty() || runs.back().first != e[i].group)
            runs.push_back({e[i].group, 0});
        runs.back().second++;
    }
    EXPECT_EQ(runs, groups);

    const auto base = baseTextFields();
    std::map<std::string, int> kinds;
    std::set<const QString *> members;
    for (size_t i = 0; i < n; ++i) {
        const std::string key = std::string(e[i].group) + "/" + e[i].key;
        SCOPED_TRACE(key);
        EXPECT_TRUE(members.insert(e[i].member).second) << "member overlaid twice";
        auto it = base.find(e[i].member);
        // Must stop the test here, since the next lines read through the iterator.
        ASSERT_NE(it, base.end()) << "no base loader fills the member";
        EXPECT_EQ(it->second.key, key);
        kinds[kindOf(e[i].member, it->second.element)]++;
    }
    const std::map<std::string, int> expected = {{"Img", 250}, {"IMAGE", 28}, {"ICON", 3},
                                                 {"DUALICON", 6}, {"AMPM", 4},  {"path", 1}};
    EXPECT_EQ(kinds, expected);
}

TEST_F(SkinTest, EachOverlayWritesExactlyItsMembersFromItsGroup)
{
    writeSkin(smallSkin({"eng", "jap", "chi"}));
    size_t n = 0;
    const SkinOverlayEntry *e = skinOverlayEntries(&n);
    for (const Overlay &o : kOverlays) {
        SCOPED_TRACE(o.lang);
        GetConfig();
        const auto before = state();
        o.load();
        // Starting from the full base state means a write to a member outside the overlay table
        // shows up as a difference.
        auto expected = before;
        for (size_t i = 0; i < n; ++i)
            expected[e[i].member] = std::string(o.lang) + ":" + e[i].key;
        EXPECT_EQ(state(), expected);
        o.load(); // twice equals once
        EXPECT_EQ(state(), expected);
        GetConfig(); // the way back restores every path
        EXPECT_EQ(state(), before);
    }
    // English then Japanese equals Japanese alone.
    GetConfig();
    // Leaves no English value behind, because each overlay writes the same 292 members.
    GetJapaneseConfig();
    const auto japaneseAlone = state();
    GetConfig();
    GetEnglishConfig();
    GetJapaneseConfig();
    EXPECT_EQ(state(), japaneseAlone);
    EXPECT_EQ(gHomeMenu.BgTovi.img, "jap:BgTovi.img");
    EXPECT_EQ(gCommonIcon.SetupBg.img, "base:common/SetupBg.img");
}

TEST_F(SkinTest, MissingGroupsKeysAndEmptyValuesEmptyTheMembers)
{
    size_t n = 0;
    const SkinOverlayEntry *e = skinOverlayEntries(&n);
    // Takes the state by value, so the same base state serves both comparisons.
    auto emptied = [&](std::map<const void *, std::string> s) {
        for (size_t i = 0; i < n; ++i)
            s[e[i].member] = "<null>";
        return s;
    };
    // No language group at all, then no file at all: the 292 go empty, nothing else moves.
    writeSkin(smallSkin({"eng"}));
    GetConfig();
    auto before = state();
    GetMandarinChineseConfig();
    EXPECT_EQ(state(), emptied(before));
    GetConfig();
    // Removed only after GetConfig has filled the members, so the values outside the overlay must
    // survive a load without a file.
    removeSkin();
    GetEnglishConfig();
    EXPECT_EQ(state(), emptied(before));

    // One missing key and one empty value: those two members empty, the rest English.
    writeSkin(smallSkin({"eng"}, "popup_eng/RecStart.img", "setupaudio_eng/Main.Title.img"));
    GetConfig();
    GetEnglishConfig();
    EXPECT_TRUE(gPopup.RecStart.img.isEmpty());
    EXPECT_TRUE(gSetupAudio.Main.Title.img.isEmpty());
    EXPECT_EQ(gPopup.RecStop.img, "eng:RecStop.img");
}

TEST_F(SkinTest, AmPmDisabledImageIsReadWithoutImgSuffix)
{
    writeSkin("[timesetting_eng]\nampm.imgamdis.img=wrong\nampm.imgamdis=right\n");
    GetEnglishConfig();
    EXPECT_EQ(gTimeSettimgMd.AMPM.imgAmDis, "right");
    // The member still holds "right" from the load before; the missing key must clear it, and the
    // ".img" key must not stand in for it.
    writeSkin("[timesetting_eng]\nampm.imgamdis.img=wrong\n");
    GetEnglishConfig();
    EXPECT_TRUE(gTimeSettimgMd.AMPM.imgAmDis.isEmpty());
    // Values pass unaltered: a relative path stays relative.
    writeSkin("[popup_eng]\nRecStart.img=rel/x.png\n");
    GetEnglishConfig();
    EXPECT_EQ(gPopup.RecStart.img, "rel/x.png");
}

TEST(SkinChoice, LanguageIndexAndBootLanguageGiveTheSkin)
{
    using S = SkinLanguage;
    // Only index 5 depends on the boot language: with boot 2 it gives Chinese, with 0 or 1
    // English. Indexes without a case of their own, such as 6, give English.
    for (int boot : {0, 1, 2})
        for (unsigned lang = 0; lang <= 21; ++lang) {
            SCOPED_TRACE("boot " + std::to_string(boot) + " lang " + std::to_string(lang));
            S want = S::English;
            if (lang == 0)
                want = S::Default;
            else if (lang == 5)
                want = boot == 2 ? S::Chinese : S::English;
            else if (lang == 7)
                want = S::Japanese;
            EXPECT_EQ(skinForLanguage(lang, boot), want);
        }
}

TEST_F(SkinTest, ApplyingAChoiceLoadsThatSkin)
{
    writeSkin(smallSkin({"eng", "jap", "chi"}));
    const std::pair<SkinLanguage, const char *> cases[] = {{SkinLanguage::English, "eng:RecStart.img"},
                                                           {SkinLanguage::Japanese, "jap:RecStart.img"},
                                                           {SkinLanguage::Chinese, "chi:RecStart.img"},
                                                           {SkinLanguage::Default, "base:popup/RecStart.img"}};
    // Each choice is applied over the one before. Default comes last, so it has to replace the
    // Chinese path with the base one.
    for (const auto &c : cases) {
        applySkinLanguage(c.first);
        EXPECT_EQ(gPopup.RecStart.img, c.second);
    }
}
