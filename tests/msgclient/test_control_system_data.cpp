// ControlSystemData and its field-id table.
#include "fake_recorderd.h"

#include <cstdio>
#include <map>
#include <set>
#include <sstream>

namespace {

using ControlSystemDataTest = MsgqClientTest;

// Drives ControlSystemData against the fake server and checks which command each field id leads
// to, so that a wrong table entry shows as a wrong, missing or repeated command. An id counts as
// mapped when the server's request count grows during the call, and its command is read from the
// last request seen. The other tests cover calls that must end before a message is sent, and how
// the form of the chosen request decides the result and what is left in the caller's buffer.
struct Block {
    unsigned first;
    unsigned last;
};
// Both ends are inclusive, so the blocks hold 30 + 217 + 485 + 19 ids, the 751 expected below.
const Block kBlocks[] = {{0x0000, 0x001D}, {0x1000, 0x10D8}, {0x2000, 0x21E4}, {0x3000, 0x3012}};

// Every field id of the four blocks, driven through ControlSystemData: which
// reach a command (and which one) and which have none.
TEST_F(ControlSystemDataTest, TableCoversEveryFieldIdButSevenAndNoCommandTwice)
{
    std::map<unsigned, int> command_of;
    std::set<unsigned> unmapped;
    int ids = 0;
    testing::internal::CaptureStdout();
    for (const Block &b : kBlocks) {
        for (unsigned id = b.first; id <= b.last; ++id, ++ids) {
            char buf[4] = {};
            size_t before = server().count();
            int r = ControlSystemData(id, buf, 4);
            // The server records a request before it answers and a mapped call returns after the
            // answer, so this count already includes the request just made.
            size_t after = server().count();
            if (after == before) {
                unmapped.insert(id);
                EXPECT_EQ(r, -1);
            } else {
                EXPECT_EQ(after, before + 1) << id;
                command_of[id] = server().last().msg.body.cmd;
            }
        }
    }
    fflush(stdout);
    std::string log;
    std::istringstream lines(testing::internal::GetCapturedStdout());
    // The requests print log lines of their own, so only the lines about unmapped ids are kept.
    // They come in ascending id order and in decimal: 0x1001 gives 4097.
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("unknown", 0) == 0)
            log += line + "\n";
    EXPECT_EQ(ids, 751);
    EXPECT_EQ(command_of.size(), 744u);
    EXPECT_EQ(unmapped, (std::set<unsigned>{0x1001, 0x2005, 0x2006, 0x2010, 0x2014, 0x201B, 0x219F}));
    EXPECT_EQ(log, "unknown filed id=4097\nunknown filed id=8197\nunknown filed id=8198\n"
                   "unknown filed id=8208\nunknown filed id=8212\nunknown filed id=8219\n"
                   "unknown filed id=8607\n");

    std::set<int> commands;
    for (const auto &e : command_of)
        EXPECT_TRUE(commands.insert(e.second).second) << "command " << e.second << " twice";
    std::set<int> without;
    for (int cmd = 0; cmd < 750; ++cmd)
        if (!commands.count(cmd))
            without.insert(cmd);
    // Six of the 750 commands are reached by no field id, which leaves 744, one for each mapped
    // id.
    EXPECT_EQ(without, (std::set<int>{254, 260, 263, 633, 660, 732}));

    // The seams between runs and the pairs whose commands run the other way.
    const std::pair<unsigned, int> spots[] = {
        {0x0001, 1},     {0x001B, 51},    {0x001D, 259},   {0x1000, 2},     {0x1002, 29},    {0x10A4, 193},
        {0x10D0, 238},   {0x10D1, 237},   {0x2000, 57},    {0x200B, 246},   {0x2028, 274},   {0x2029, 285},
        {8279, 331},     {8280, 332},     {8579, 631},     {0x2184, 632},   {0x2185, 634},   {0x21B7, 685},
        {0x21B8, 684},   {0x21BE, 692},   {0x21C7, 699},   {0x21E4, 729},   {0x3001, 731},   {0x3002, 733},
        {0x3012, 749},
    };
    // An id that reached no command would read as 0 here, which none of the spots expects.
    for (const auto &s : spots)
        EXPECT_EQ(command_of[s.first], s.second) << std::hex << s.first;
}

TEST_F(ControlSystemDataTest, RefusedHereWithoutLogOrMessage)
{
    char buf[4] = {};
    testing::internal::CaptureStdout();
    EXPECT_EQ(ControlSystemData(0x2184, nullptr, 4), -1);
    // This id has no command, yet nothing may be logged: the null buffer has to be refused before
    // the id is looked up.
    EXPECT_EQ(ControlSystemData(0x1001, nullptr, 4), -1);
    EXPECT_EQ(ControlSystemData(0x2184, buf, 0), -1);
    // A negative length reaches the request, which sends nothing with it.
    EXPECT_EQ(ControlSystemData(0x2184, buf, -1), -1);
    fflush(stdout);
    std::string out = testing::internal::GetCapturedStdout();
    // The call with the negative length gets as far as RegClient, which prints lines of its own,
    // so the output need not be empty.
    EXPECT_EQ(out.find("unknown"), std::string::npos);
    EXPECT_EQ(server().count(), 0u);
}

TEST_F(ControlSystemDataTest, IdsOutsideTheBlocksAreUnknown)
{
    char buf[4] = {};
    testing::internal::CaptureStdout();
    EXPECT_EQ(ControlSystemData(0x001E, buf, 4), -1);
    EXPECT_EQ(ControlSystemData(0x2FFF, buf, 4), -1);
    EXPECT_EQ(ControlSystemData(0xFFFFFFFFu, buf, 4), -1);
    fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "unknown filed id=30\nunknown filed id=12287\nunknown filed id=-1\n");
    EXPECT_EQ(server().count(), 0u);
}

// The field id leads to the request of its command, with that request's form.
TEST_F(ControlSystemDataTest, FieldIdRunsTheRequestOfItsCommand)
{
    char buf[16] = "0123456789abcde";
    EXPECT_EQ(ControlSystemData(0x10D0, buf, 4), 4);  // set by command 238
    auto s = server().last();
    EXPECT_EQ(s.msg.body.cmd, 238);
    EXPECT_EQ(s.msg.body.offset, 0xF000);
    EXPECT_EQ(s.window.substr(0, 4), "0123");

    EXPECT_EQ(ControlSystemData(SFIELD_DO_LOGIN, buf, 8), 0);  // confirmed set
    server().set_handler(refuse());
    EXPECT_EQ(ControlSystemData(SFIELD_DO_LOGIN, buf, 8), -1);
    EXPECT_EQ(ControlSystemData(SFIELD_GET_HTTPPORT, buf, 2), -1);  // command 1, not served
    EXPECT_EQ(std::string(buf, 4), "0123");

    server().set_handler(answer(server(), "INFO"));
    EXPECT_EQ(ControlSystemData(SFIELD_ZV_GET_ACC_STATUS, buf, 4), 0);
    EXPECT_EQ(std::string(buf, 4), "INFO");
    EXPECT_EQ(server().last().msg.body.cmd, 722);
    // The server copied the message before the handler shaped it, so these are the bytes the
    // caller sent inline, while INFO came back through the window.
    EXPECT_EQ(std::string(server().last().msg.body.data, 4), "0123");
}

} // namespace
