#pragma once

// The build's switches for processor-specific code, in one place.
//
// ESTADOS_VECTOR_PATHS: the reading paths built for x86-64 processors with
// AVX2 and the bit-manipulation instructions (BMI1, BMI2, POPCNT, LZCNT) are built
// too, beside the portable ones; which of them runs is decided once, by
// `processor_has_vector_instructions`. Off for other processors and compilers,
// and with the option ESTADOS_PORTABLE_ONLY.
//
// ESTADOS_VECTOR_TARGET: the attribute that builds one function for those
// instructions (empty where the vector paths are not built).
//
// ESTADOS_SSE2: SSE2 instructions, which every x86-64 processor has, are used
// directly (16-byte windows, the reciprocal estimate); off with the option
// ESTADOS_PORTABLE_ONLY.
//
// ESTADOS_NEON: the Advanced SIMD instructions that every 64-bit ARM
// processor has classify the bytes, 16 at a time; off with the option
// ESTADOS_PORTABLE_ONLY.

#if defined(__x86_64__) && defined(__GNUC__) && !defined(ESTADOS_PORTABLE_ONLY)
#define ESTADOS_VECTOR_PATHS 1
#define ESTADOS_VECTOR_TARGET [[gnu::target("popcnt,lzcnt,bmi,bmi2,avx2")]]
#else
#define ESTADOS_VECTOR_TARGET
#endif

#if defined(__SSE2__) && !defined(ESTADOS_PORTABLE_ONLY)
#define ESTADOS_SSE2 1
#endif

#if defined(__aarch64__) && defined(__ARM_NEON) && !defined(ESTADOS_PORTABLE_ONLY)
#define ESTADOS_NEON 1
#endif

namespace estados {

/// Whether this processor runs the vector paths (always false where they are
/// not built). Decided once, when the program starts.
bool processor_has_vector_instructions();

}  // namespace estados
