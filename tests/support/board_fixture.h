// A fresh simulated board tree for each test, and helpers to read it.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

class BoardTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Host path of a board path ("/mnt/nand/x" -> <tree>/mnt/nand/x).
    std::string bp(const std::string &board_path) const { return root_ + board_path; }
    std::string read_file(const std::string &host_path) const;
    void write_file(const std::string &host_path, const std::string &data) const;
    // Sets a simulated input (sim/<rel>).
    void set_sim(const std::string &rel, const std::string &value) const;
    // Folder of the build's programs (recorderd, cbbsim ...).
    static std::string bin_dir();
    // Starts a stand-in program of the simulated board (sim/bin/<name>) on
    // this tree and waits for its ready marker when one is given (a board
    // path); it is stopped at the end of the test.
    void start_standin(const std::string &name, const std::string &ready_marker = "");

    std::string root_;
    std::vector<int> standins_;
};

// Removes a folder and everything under it.
void remove_tree(const std::string &path);
