/*
 * Caches one answer: whether the processor has every instruction set that the vector paths are
 * built for.
 */
#include "build_features.h"

namespace estados {
namespace {

const bool vector_instructions = [] {
#if defined(ESTADOS_VECTOR_PATHS)
    __builtin_cpu_init();
    return __builtin_cpu_supports("popcnt") && __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2") &&
           __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}();

}  // namespace

// A static initialiser in another file may call this too early and get the zero-initialised false.
bool processor_has_vector_instructions() { return vector_instructions; }

}  // namespace estados
