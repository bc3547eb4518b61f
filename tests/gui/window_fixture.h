// A MainWindow on a fake recorderd that answers the start-up requests, with
// the window's requests recorded in order.
#pragma once
#include "gui_fixture.h"
#include "mainwindow.h"
#include "pending_screen.h"
#include "screen_table.h"

#include <QStringList>
#include <memory>
#include <mutex>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

class WindowTest : public GuiTest {
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        // Set before a window exists, so that the screens it makes through this hook are
        // PendingScreens; shown() and callsOf() cast to that type.
        screenStandIn = [](QWidget *parent, Md_Mode md) -> QWidget * { return new PendingScreen(parent, md); };
        // sys_ is declared without an initializer, unlike config_, so this zeroed record gives it
        // defined contents before the handler can read it.
        SysInitStruct sys{};
        sys.SD = 1;
        sys.microSD = 1;
        setSysInit(sys);
        server_ = std::make_unique<FakeRecorderd>();
        // startupAnswers() takes the plain pointer out of server_, so the fake has to exist by
        // now.
        server_->set_handler(startupAnswers());
    }
    // Answers the start-up requests with the test's records, the rest plainly.
    FakeRecorderd::Handler startupAnswers()
    {
        FakeRecorderd *srv = server_.get();
        return [this, srv](SYSTEM_MSG_BUF &m) {
            if (m.body.cmd == 708) {
                // config() returns a copy made under the lock, so the reply comes from one whole
                // record even if the test calls setConfig() meanwhile.
                CONFIG_DATA cfg = config();
                srv->put_reply(m, std::string((char *)&cfg, sizeof cfg), FakeRecorderd::WINDOW);
            } else if (m.body.cmd == 715) {
                SysInitStruct sys = sysInit();
                srv->put_reply(m, std::string((char *)&sys, sizeof sys), FakeRecorderd::WINDOW);
            } else if (m.body.cmd == 690) {
                VersionInfoStruct v{};
                strcpy(v.Rootfs, "OB07.1.5");
                srv->put_reply(m, std::string((char *)&v, sizeof v), FakeRecorderd::WINDOW);
            }
            return true;
        };
    }
    void TearDown() override
    {
        // The window goes first, while the fake it talks to and the requests_ its hook writes to
        // still exist.
        win_.reset();
        screenStandIn = nullptr;
        server_.reset();
        SysDrvClose();
        GuiTest::TearDown();
    }
    void start()
    {
        win_ = std::make_unique<MainWindow>();
        // The hook is set after the constructor has returned, so requests_ holds nothing from the
        // construction itself.
        win_->onRequest = [this](Send_Event e, int v) { requests_.push_back({e, v}); };
    }
    // The requests MainWindow made since the last call.
    std::vector<std::pair<Send_Event, int>> takeRequests()
    {
        std::vector<std::pair<Send_Event, int>> out;
        out.swap(requests_);
        return out;
    }
    // A negative v matches every value: after {e, 3}, requested(e) and requested(e, 3) are true
    // and requested(e, 4) is false. Looking removes nothing, but what takeRequests() took is no
    // longer found.
    bool requested(Send_Event e, int v = -1)
    {
        for (const auto &r : requests_)
            if (r.first == e && (v < 0 || r.second == v))
                return true;
        return false;
    }
    // The stand-in screen shown now.
    PendingScreen *shown() const { return qobject_cast<PendingScreen *>(win_->currentScreen()); }
    // A null widget or one that is not a PendingScreen gives an empty list.
    QStringList callsOf(QWidget *s) const
    {
        auto *p = qobject_cast<PendingScreen *>(s);
        return p ? p->calls() : QStringList();
    }
    std::vector<int> commands() const
    {
        std::vector<int> out;
        for (const auto &s : server_->seen())
            out.push_back(s.msg.body.cmd);
        return out;
    }
    // from is an index into commands(), so a test can note commands().size() before a step and
    // look only at what came later. With 708, 715, 690 seen, sent(708, 1) is false.
    bool sent(int cmd, size_t from = 0) const
    {
        std::vector<int> cmds = commands();
        for (size_t i = from; i < cmds.size(); i++)
            if (cmds[i] == cmd)
                return true;
        return false;
    }
    bool exists(const std::string &board) const { return access(bp(board).c_str(), F_OK) == 0; }

    // The record the fake answers 715 with (read in its thread).
    void setSysInit(const SysInitStruct &s)
    {
        std::lock_guard<std::mutex> lock(sysMu_);
        sys_ = s;
    }
    SysInitStruct sysInit()
    {
        std::lock_guard<std::mutex> lock(sysMu_);
        return sys_;
    }

    // The settings record the fake answers 708 with.
    void setConfig(const CONFIG_DATA &c)
    {
        std::lock_guard<std::mutex> lock(sysMu_);
        config_ = c;
    }
    CONFIG_DATA config()
    {
        std::lock_guard<std::mutex> lock(sysMu_);
        return config_;
    }

    // Guards sys_ and config_, which the test writes and the fake's thread reads.
    std::mutex sysMu_;
    SysInitStruct sys_;
    CONFIG_DATA config_{};
    std::unique_ptr<FakeRecorderd> server_;
    std::unique_ptr<MainWindow> win_;
    std::vector<std::pair<Send_Event, int>> requests_;
};

