#pragma once

// Which of the names on a command line name one file, however they are
// spelt: an output must never be a table read, and a table read twice
// would be counted twice.

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace estados::mapa {

/// Whether `output` names the same file as one of the tables read.
bool is_an_input(const std::string& output, const std::vector<std::string>& tables);

/// The first pair of `tables` (earlier, later) that name the same file, if any.
std::optional<std::pair<std::string, std::string>> table_named_twice(const std::vector<std::string>& tables);

}  // namespace estados::mapa
