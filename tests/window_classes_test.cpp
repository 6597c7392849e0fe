#include "plain_line.h"
#include "plain_window.h"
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

/// The value-by-value path's classes of `w`, against the plain reading of each class.
void expect_value_classes(const plain_window_detail::window_classes& values, const window& w)
{
    EXPECT_EQ(values.base, w.data());
    EXPECT_EQ(values.separators, bytes_among(w, " \t\r\n,;/"));
    EXPECT_EQ(values.slashes, bytes_among(w, "/"));
    EXPECT_EQ(values.marks, bytes_among(w, ",;\n/"));
    EXPECT_EQ(values.commas, bytes_among(w, ",;"));
    EXPECT_EQ(values.line_ends, bytes_among(w, "\n"));
    EXPECT_EQ(values.digits, bytes_among(w, digits));
    EXPECT_EQ(values.points, bytes_among(w, "."));
    EXPECT_EQ(values.signs, bytes_among(w, "+-"));
    EXPECT_EQ(values.letters, bytes_among(w, "EeDd"));
}

}  // namespace

// The bit planes hold each bit of each byte in its place, and their classes
// mark exactly the bytes of the class.
TEST(WindowClasses, BitPlanesHoldEveryBitOfEveryByte)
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

// What the short line's path and the value-by-value path read from the
// planes, against the plain reading of each class.
TEST(WindowClasses, ClassifyWindowsFromThePlanesAsByteByByte)
{
    for_each_window([](const window& w) {
        const plain_line_detail::line_window line = plain_line_detail::classify_line_window_words(w.data());
        EXPECT_EQ(line.line_ends, bytes_among(w, "\n"));
        EXPECT_EQ(line.classes.blanks, bytes_among(w, " \t\r"));
        EXPECT_EQ(line.classes.points, bytes_among(w, "."));
        EXPECT_EQ(line.classes.signs, bytes_among(w, "+-"));
        EXPECT_EQ(line.classes.minus, bytes_among(w, "-"));
        EXPECT_EQ(line.classes.plain, bytes_among(w, "0123456789 \t\r.+-"));

        expect_value_classes(plain_window_detail::classify_words(w.data()), w);
    });
}

// The value-by-value path's classes from the vector instructions, where built:
// the half-byte tables class each byte value as the plain reading does.
TEST(WindowClasses, ClassifyWindowsWithVectorInstructionsAsByteByByte)
{
#if defined(ESTADOS_SSE2)
    for_each_window([](const window& w) { expect_value_classes(plain_window_detail::classify_sse2(w.data()), w); });
#endif
#if defined(ESTADOS_VECTOR_PATHS)
    if (!processor_has_vector_instructions())
        GTEST_SKIP() << "this processor lacks AVX2";
    for_each_window([](const window& w) { expect_value_classes(plain_window_detail::classify_avx2(w.data()), w); });
#endif
#if !defined(ESTADOS_SSE2) && !defined(ESTADOS_VECTOR_PATHS)
    GTEST_SKIP() << "built without vector instructions";
#endif
}
