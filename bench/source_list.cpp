/*
 * Collects a text file's lines in file order, duplicates kept.
 */
#include "source_list.h"

#include <fstream>

std::vector<std::string> read_source_list(const char* path) {
    std::vector<std::string> lines;
    std::ifstream file(path);
    // If the file did not open, the first getline fails and the list stays empty.
    for (std::string line; std::getline(file, line);) {
        if (!line.empty()) {
            lines.push_back(line);
        }
    }
    return lines;
}
