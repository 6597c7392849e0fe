#include "block_classes.h"
#include "build_features.h"
#include "word_classes.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <random>
#include <string_view>

using namespace estados;

namespace {

using window = std::array<char, 64 + 16>;  // the classified bytes, then readable padding

/// The bytes of `w` that are among `members`, one bit each, the first byte lowest.
std::uint64_t bytes_among(const window& w, std::string_view members)
{
    std::uint64_t found = 0;
    for (unsigned k = 0; k < 64; ++k)
        if (members.find(w[k]) != std::string_view::npos)
            found |= std::uint64_t{1} << k;
    return found;
}

constexpr std::string_view digits = "0123456789";

/// Every byte value in every place of a window, among neighbours that are
/// members of the classes or bytes at the edges of the planes' bits (0, 0x7F,
/// 0x80, 0xFF), then random windows of the bytes records are made of.
template <typename check>
void for_each_window(check expect_classes)
{
    const int neighbours[] = {0x00, ' ', '0', '9', 'e', 0x7F, 0x80, 0xFF};
    for (const int neighbour : neighbours) {
        for (unsigned place = 0; place < 64; ++place) {
            for (int value = 0; value < 256; ++value) {
                window w;
                w.fill(static_cast<char>(neighbour));
                w[place] = static_cast<char>(value);
                SCOPED_TRACE(testing::Message() << "byte " << value << " at " << place << " among " << neighbour);
                expect_classes(w);
            }
        }
    }
    std::mt19937 random(11);
    const std::string_view alphabet = "0123456789.+-eEdD \t\r\n,;/*xQ";
    for (int round = 0; round < 2000; ++round) {
        window w;
        for (char& c : w)
            c = random() % 8 == 0 ? static_cast<char>(random()) : alphabet[random() % alphabet.size()];
        SCOPED_TRACE(testing::Message() << "random window " << round);
        expect_classes(w);
    }
}

/// The classes one body gives for `w`, against the table's, byte by byte.
void expect_table_classes(const block_classes& found, const window& w)
{
    const block_classes expected = classify_block_bytes(w.data());
    EXPECT_EQ(found.spaces, expected.spaces);
    EXPECT_EQ(found.blanks, expected.blanks);
    EXPECT_EQ(found.spacing, expected.spacing);
    EXPECT_EQ(found.line_ends, expected.line_ends);
    EXPECT_EQ(found.commas, expected.commas);
    EXPECT_EQ(found.semicolons, expected.semicolons);
    EXPECT_EQ(found.slashes, expected.slashes);
    EXPECT_EQ(found.stars, expected.stars);
    EXPECT_EQ(found.separators, expected.separators);
    EXPECT_EQ(found.digits, expected.digits);
    EXPECT_EQ(found.points, expected.points);
    EXPECT_EQ(found.signs, expected.signs);
    EXPECT_EQ(found.minus, expected.minus);
    EXPECT_EQ(found.letters, expected.letters);
}

#if defined(ESTADOS_VECTOR_PATHS)
template <bool by_table, unsigned halves = 2>
ESTADOS_VECTOR_TARGET block_classes classify_with_avx2(const char* p)
{
    block_classes classes = block_classes_detail::classify_avx2<by_table, halves>(p);
    if constexpr (halves == 1) {
        // The first half alone: its 32 bits, with the table's for the rest.
        const block_classes table = classify_block_bytes(p);
        for (std::uint64_t block_classes::*field :
             {&block_classes::spaces, &block_classes::blanks, &block_classes::spacing, &block_classes::line_ends,
              &block_classes::commas, &block_classes::semicolons, &block_classes::slashes, &block_classes::stars,
              &block_classes::separators, &block_classes::digits, &block_classes::points, &block_classes::signs,
              &block_classes::minus, &block_classes::letters})
            classes.*field = (classes.*field & 0xFFFFFFFF) | (table.*field & ~std::uint64_t{0xFFFFFFFF});
    }
    return classes;
}
#endif

}  // namespace

// The bit planes hold each bit of each byte in its place, and their classes
// mark exactly the bytes of the class.
TEST(BlockClasses, BitPlanesHoldEveryBitOfEveryByte)
{
    for_each_window([](const window& w) {
        const word_class::byte_planes planes = word_class::planes_of(w.data());
        for (unsigned j = 0; j < 8; ++j) {
            std::uint64_t expected = 0;
            for (unsigned k = 0; k < 64; ++k)
                expected |= std::uint64_t{(unsigned{static_cast<unsigned char>(w[k])} >> j) & 1u} << k;
            ASSERT_EQ(planes.bit[j], expected) << "plane " << j;
        }
        EXPECT_EQ(planes.digits(), bytes_among(w, digits));
        const char singles[] = {'\n', ' ', '.', 'e', '\0', '\x80', '\xFF'};
        for (const char c : singles)
            EXPECT_EQ(planes.equal(c), bytes_among(w, std::string_view(&c, 1))) << "byte " << int{c};
    });
}

// The table's classes, as the reading rules name them: the reference the
// bodies are held to below must itself class each byte as the rules do.
TEST(BlockClasses, TheTableClassesEachByteAsTheRulesDo)
{
    for_each_window([](const window& w) {
        const block_classes classes = classify_block_bytes(w.data());
        EXPECT_EQ(classes.spaces, bytes_among(w, " "));
        EXPECT_EQ(classes.blanks, bytes_among(w, " \t"));
        EXPECT_EQ(classes.spacing, bytes_among(w, " \t\r"));
        EXPECT_EQ(classes.line_ends, bytes_among(w, "\n"));
        EXPECT_EQ(classes.commas, bytes_among(w, ",;"));
        EXPECT_EQ(classes.semicolons, bytes_among(w, ";"));
        EXPECT_EQ(classes.slashes, bytes_among(w, "/"));
        EXPECT_EQ(classes.stars, bytes_among(w, "*"));
        EXPECT_EQ(classes.separators, bytes_among(w, " \t\r\n,;/"));
        EXPECT_EQ(classes.digits, bytes_among(w, digits));
        EXPECT_EQ(classes.points, bytes_among(w, "."));
        EXPECT_EQ(classes.signs, bytes_among(w, "+-"));
        EXPECT_EQ(classes.minus, bytes_among(w, "-"));
        EXPECT_EQ(classes.letters, bytes_among(w, "EeDd"));
    });
}

// Every body of the classifier the build has gives the table's classes for
// every byte value in every place.
TEST(BlockClasses, EveryBodyClassesAsTheTable)
{
    for_each_window([](const window& w) { expect_table_classes(block_classes_detail::classify_words(w.data()), w); });
#if defined(ESTADOS_SSE2)
    for_each_window([](const window& w) { expect_table_classes(block_classes_detail::classify_sse2(w.data()), w); });
#endif
#if defined(ESTADOS_NEON)
    for_each_window([](const window& w) { expect_table_classes(block_classes_detail::classify_neon(w.data()), w); });
#endif
#if defined(ESTADOS_VECTOR_PATHS)
    if (!processor_has_vector_instructions())
        GTEST_SKIP() << "this processor lacks AVX2";
    for_each_window([](const window& w) { expect_table_classes(classify_with_avx2<true>(w.data()), w); });
    for_each_window([](const window& w) { expect_table_classes(classify_with_avx2<false>(w.data()), w); });
    for_each_window([](const window& w) { expect_table_classes(classify_with_avx2<false, 1>(w.data()), w); });
#endif
}
