// Helpers of the skin tests: a skin file of a few entries on a board tree.
#pragma once

#include "board_fixture.h"

#include <QString>
#include <QStringList>

#include <fstream>
#include <string>
#include <vector>

// A board tree whose skin file the test writes itself.
class SkinTest : public BoardTest {
protected:
    std::string skinFile() const { return bp("/opt/cbb/config.ini"); }
    // Writes an INI text as the board's skin file.
    void writeSkin(const std::string &ini) const { write_file(skinFile(), ini); }
    void removeSkin() const { remove(skinFile().c_str()); }
};

// Lines of a text file, without comments and blank lines.
inline std::vector<std::string> readLines(const std::string &path)
{
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] != '#')
            lines.push_back(line);
    return lines;
}
