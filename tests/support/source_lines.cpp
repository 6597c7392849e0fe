/*
 * Looks up the line number of a marker in a source file while the test runs, so expected locations
 * follow edits to that file.
 */
#include "support/source_lines.h"

#include <fstream>
#include <stdexcept>

namespace estados::testing {

int line_of(std::string_view relative_path, std::string_view marker, int occurrence)
{
    const std::string path = std::string(ESTADOS_SOURCE_ROOT) + std::string(relative_path);
    std::ifstream in(path);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    std::string line;
    int number = 0;
    int seen = 0;
    while (std::getline(in, line)) {
        ++number;
        // A line counts once however often it holds the marker. The match is by substring, so a
        // marker also finds longer ones that begin with it.
        if (line.find(marker) != std::string::npos && ++seen == occurrence)
            return number;
    }
    throw std::runtime_error("marker not found in " + path + ": " + std::string(marker));
}

}  // namespace estados::testing
