#pragma once

#include <string>

namespace estados::mapa {

/// Writes `bytes` to `path` whole or not at all: written aside under a
/// temporary name first, then linked in under `path` (which fails if
/// anything has that name) or, with `force`, renamed over it, so that a run
/// stopped half way leaves no half-written output under `path`. "-" is
/// standard output. A refusal ends the run with status 1.
void write_output(const std::string& path, const std::string& bytes, bool force);

}  // namespace estados::mapa
