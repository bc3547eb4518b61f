// The shared library as dashgui loads it: it opens with dlopen and exports
// exactly the client's functions and the IPC utilities its users call.
#include "fake_recorderd.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <elf.h>
#include <fstream>
#include <iterator>
#include <set>

namespace {

// Compares the names that the built library exports with those the client is meant to offer, and
// tries a few of its functions. The exported names are read straight from the ELF file's dynamic
// symbol table and reduced to bare function names; the expected ones come from a fixed list and
// the request macros. Both are sorted sets, so a difference taken each way gives the surplus and
// the missing names. The last tests call the GUI channel and device manager functions directly.
std::string demangled_name(const char *sym)
{
    int status = 0;
    char *d = abi::__cxa_demangle(sym, nullptr, nullptr, &status);
    // A name with C linkage is not a mangled one, so demangling fails and the symbol is taken as
    // it stands. The string holds its own copy, which lets the buffer from __cxa_demangle be freed
    // next.
    std::string name = (status == 0 && d) ? d : sym;
    free(d);
    // Drops the parameter list: ShareMemReadByMid(int, int, void*, int) becomes ShareMemReadByMid.
    // Without a parenthesis find gives npos and the whole name stays.
    return name.substr(0, name.find('('));
}

// Names of the functions and objects that the file's dynamic symbol table
// defines.
std::set<std::string> exported_names(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    std::string img((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    std::set<std::string> names;
    // A file that could not be opened ends here too, as an empty image; every listed name is then
    // reported missing.
    if (img.size() < sizeof(Elf64_Ehdr))
        return names;
    auto eh = reinterpret_cast<const Elf64_Ehdr *>(img.data());
    auto sh = reinterpret_cast<const Elf64_Shdr *>(img.data() + eh->e_shoff);
    for (int i = 0; i < eh->e_shnum; ++i) {
        if (sh[i].sh_type != SHT_DYNSYM)
            continue;
        // For a symbol table, sh_link is the index of the section that holds its names.
        const char *strtab = img.data() + sh[sh[i].sh_link].sh_offset;
        auto sym = reinterpret_cast<const Elf64_Sym *>(img.data() + sh[i].sh_offset);
        size_t n = sh[i].sh_size / sizeof(Elf64_Sym);
        // Entry 0 of an ELF symbol table is reserved and names nothing.
        for (size_t k = 1; k < n; ++k) {
            int bind = ELF64_ST_BIND(sym[k].st_info);
            // Undefined entries are what the library imports, and local ones cannot be linked to
            // from outside.
            if (sym[k].st_shndx == SHN_UNDEF || (bind != STB_GLOBAL && bind != STB_WEAK))
                continue;
            names.insert(demangled_name(strtab + sym[k].st_name));
        }
    }
    return names;
}

std::set<std::string> listed_names()
{
    std::set<std::string> s = {
        "SysDrvInit", "SysDrvClose", "SysDrvSetClientId", "SysDrvSetQueueId", "SysDrvSetReplyTimeout", "ControlSystemData",
        "SysMsgSetCmd", "SysMsgQuit", "ShmInitGlobal", "ShareMemRead", "ShareMemWrite", "ShareMemReadByMid",
        "ShareMemWriteByMid", "Msg_Init", "MakeSem", "SemWait", "SemRelease", "DestroySem", "Gui_InitMessage",
        "Gui_InitSharedMemory", "DevMgr_RegClient", "DevMgr_Control",
    };
#define GENERIC(cmd, form) add_generic(s, cmd, #form);
    auto add_generic = [](std::set<std::string> &out, int cmd, std::string form) {
        form.erase(form.find_last_not_of(' ') + 1);
        // The form decides the prefix; a command with any other form adds no name, so it must not
        // be exported either.
        if (form == "G0" || form == "V" || form == "V0")
            out.insert("SysMsgGet_" + std::to_string(cmd));
        else if (form == "W" || form == "WN" || form == "WR" || form == "WORD")
            out.insert("SysMsgSet_" + std::to_string(cmd));
    };
    MSGQ_GENERIC_REQUESTS(GENERIC)
#undef GENERIC
#define NAMED(name, cmd, form, log, kind) s.insert(#name);
    MSGQ_NAMED_REQUESTS(NAMED)
#undef NAMED
    return s;
}

TEST(MsgqLibrary, LoadsAndExportsExactlyTheListedNames)
{
    // RTLD_NOW resolves every function at load, so an unresolved one fails here and not at its
    // first call.
    void *lib = dlopen(MSGQ_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    for (const char *name : {"SysDrvInit", "ControlSystemData", "Gui_InitMessage", "Gui_InitSharedMemory",
                             "DevMgr_RegClient", "DevMgr_Control", "SysMsgSet_631", "ZntserverGetConfig"})
        EXPECT_NE(dlsym(lib, name), nullptr) << name;
    EXPECT_NE(dlsym(lib, "_Z17ShareMemReadByMidiiPvi"), nullptr);
    dlclose(lib);

    std::set<std::string> listed = listed_names();
    // The sum of 719 holds only if no name occurs twice among the fixed, generic and named ones,
    // since the set would merge them.
    EXPECT_EQ(listed.size(), 22u + 596u + 101u);
    std::set<std::string> exported = exported_names(MSGQ_LIBRARY_PATH);
    std::vector<std::string> extra, missing;
    std::set_difference(exported.begin(), exported.end(), listed.begin(), listed.end(), std::back_inserter(extra));
    std::set_difference(listed.begin(), listed.end(), exported.begin(), exported.end(), std::back_inserter(missing));
    EXPECT_TRUE(extra.empty()) << "exported but not listed: " << testing::PrintToString(extra);
    EXPECT_TRUE(missing.empty()) << "listed but not exported: " << testing::PrintToString(missing);
}

TEST(MsgqLibrary, GuiChannelOpensTheQueueAndAreaOfItsKey)
{
    int q = Gui_InitMessage();
    int a = Gui_InitSharedMemory();
    EXPECT_GE(q, 0);
    EXPECT_EQ(q, msgget(0x2468FF, 0));
    EXPECT_GE(a, 0);
    EXPECT_EQ(a, shmget(0x2468FF, 0, 0));
    EXPECT_EQ(Gui_InitSharedMemory(), a);
    // While the key still has an area, the shmget below would not create the small one.
    sim_remove_all_ipc();

    // An area of the key that is not the channel's is not taken.
    ASSERT_GE(shmget(0x2468FF, 4096, IPC_CREAT | 0660), 0);
    testing::internal::CaptureStdout();
    EXPECT_EQ(Gui_InitSharedMemory(), -1);
    fflush(stdout);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Error : Shared Memory Init Fail"), std::string::npos);
    sim_remove_all_ipc();
}

TEST(MsgqLibrary, DeviceManagerCallsOfDashguiAreAccepted)
{
    int threshold[4] = {10, 20, 30, 0};
    int monitoring[4] = {200000, 200000, 300000, 500000};
    EXPECT_EQ(DevMgr_RegClient(2), 0);
    EXPECT_EQ(DevMgr_Control(DEV_SET_GSENSOR_THRESHOLD, threshold, 16), 0);
    EXPECT_EQ(DevMgr_Control(DEV_START_MONITORING, monitoring, 16), 0);
    // The same buffer and size were accepted above, so the command alone causes the refusal.
    EXPECT_EQ(DevMgr_Control(DEV_MAX, monitoring, 16), -1);
}

} // namespace
