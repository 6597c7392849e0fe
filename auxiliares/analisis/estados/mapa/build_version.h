#pragma once

namespace estados::mapa {

/// This build's version, as --version prints it: a release ("1.0.0") or a
/// development build ("1.1.0~dev.20261231105916+git.abc1234").
const char* build_version();

}  // namespace estados::mapa
