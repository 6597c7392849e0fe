#include "build_features.h"

#if defined(ESTADOS_VECTOR_PATHS)
#include <cpuid.h>
#endif

namespace estados {
namespace {

#if defined(ESTADOS_VECTOR_PATHS)
/// LZCNT, which every processor with BMI2 and AVX2 has too, but which not
/// every compiler's feature test names: bit 5 of ECX in extended leaf 1.
bool has_lzcnt()
{
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    return __get_cpuid(0x80000001, &eax, &ebx, &ecx, &edx) != 0 && (ecx & (1u << 5)) != 0;
}
#endif

const bool vector_instructions = [] {
#if defined(ESTADOS_VECTOR_PATHS)
    __builtin_cpu_init();
    return __builtin_cpu_supports("popcnt") && __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2") &&
           __builtin_cpu_supports("avx2") && has_lzcnt();
#else
    return false;
#endif
}();

}  // namespace

// A static initialiser in another file may call this too early and get the zero-initialised false.
bool processor_has_vector_instructions() { return vector_instructions; }

}  // namespace estados
