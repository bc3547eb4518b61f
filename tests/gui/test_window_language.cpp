// The skin language MainWindow applies: at start-up from the saved settings
// under the boot language, and when the web server changes the language.
#include "config.h"
#include "window_fixture.h"

namespace {

class WindowLanguageTest : public WindowTest {
protected:
    void startWith(int bootLang, unsigned lang)
    {
        SysInitStruct sys = sysInit();
        sys.g_bootarg_lang = bootLang;
        setSysInit(sys);
        CONFIG_DATA cfg{};
        cfg.Brightness1 = lang;
        setConfig(cfg);
        GetConfig(); // as main does before it builds the window
        start();
    }
    void notice(int ev)
    {
        win_->recvEvent(ev);
        takeRequests();
    }
    static std::string menu() { return gHomeMenu.Bg.img.toStdString(); }
};

} // namespace

TEST_F(WindowLanguageTest, StartUpAppliesTheSavedLanguageUnderABootLanguage)
{
    const struct {
        int boot;
        unsigned lang;
        const char *group;
    } cases[] = {{2, 7, "homemenu_jap/"}, {2, 5, "homemenu_chi/"}, {1, 5, "homemenu_eng/"},
                 {2, 1, "homemenu_eng/"}, {2, 0, "homemenu/"},     {0, 7, "homemenu/"}};
    for (const auto &c : cases) {
        SCOPED_TRACE("boot " + std::to_string(c.boot) + " lang " + std::to_string(c.lang));
        startWith(c.boot, c.lang);
        EXPECT_NE(menu().find(std::string("/skin/") + c.group), std::string::npos) << menu();
        win_.reset();
    }
}

TEST_F(WindowLanguageTest, ANewLanguageFromTheWebServerReloadsTheSkin)
{
    startWith(2, 0);
    zvSetupConfig_WEB = zvSetupConfig;
    const std::pair<unsigned, const char *> steps[] = {
        {7, "homemenu_jap/"}, {5, "homemenu_chi/"}, {3, "homemenu_eng/"}, {0, "homemenu/"}};
    for (const auto &s : steps) {
        zvSetupConfig_WEB.Brightness1 = s.first;
        notice(RECV_ZV_SET_SETUPCONFIG);
        EXPECT_NE(menu().find(std::string("/skin/") + s.second), std::string::npos) << s.first << " " << menu();
    }
    // The same language again leaves the skin alone.
    gHomeMenu.Bg.img = "untouched";
    notice(RECV_ZV_SET_SETUPCONFIG);
    EXPECT_EQ(menu(), "untouched");
}
