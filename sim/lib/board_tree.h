// Lays out a simulated board tree: the board's folders, the stand-in tools,
// the firmware programs in the board's working folder, and the simulator's
// own sim/ folder with its inputs at their safe defaults.
#pragma once
#include <string>

struct SimTreeOptions {
    int model = -1;        // model whose straps are set; -1 keeps the defaults
    int card_mb[2] = {4096, 4096}; // simulated card capacities in MB (0 = no card)
    std::string build_dir;  // the build folder (holds bin/ and sim/bin/)
    int http_port = 0;      // zntserver's port on 127.0.0.1 (0 = any free one)
    bool manuals = false;   // copies the generated manual pages onto NAND
};

// The build folder of the running program (the parent of its bin/ folder).
std::string sim_build_dir();
// Creates the tree at root. Returns 0, or -1 with a message on stderr.
int sim_layout_tree(const std::string &root, const SimTreeOptions &opt);
// The board's working folder inside the tree (where recorderd runs).
std::string sim_work_dir(const std::string &root);
