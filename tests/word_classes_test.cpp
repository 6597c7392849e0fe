#include "byte_classes.h"
#include "line_ends.h"
#include "word_classes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>

using namespace estados;
using namespace estados::word_class;

namespace {

std::uint64_t word_of(const unsigned char (&bytes)[8])
{
    char text[8];
    std::memcpy(text, bytes, 8);
    return load_word(text);
}

}  // namespace

// Every byte value in every place of a word, beside neighbours that push the
// additions' carries both ways: each class must mark exactly that byte.
TEST(WordClasses, MarkEveryByteValueInEveryPlaceExactly)
{
    for (const int neighbour : {0x00, 0x2F, 0x30, 0x39, 0x3A, 0x7F, 0x80, 0xFF}) {
        for (int place = 0; place < 8; ++place) {
            for (int value = 0; value < 256; ++value) {
                unsigned char bytes[8];
                std::memset(bytes, neighbour, sizeof bytes);
                bytes[place] = static_cast<unsigned char>(value);
                const std::uint64_t word = word_of(bytes);
                std::uint64_t zeros = 0, digits = 0, blanks = 0, line_ends = 0;
                for (int k = 0; k < 8; ++k) {
                    zeros |= std::uint64_t{bytes[k] == 0} << k;
                    digits |= std::uint64_t{bytes[k] >= '0' && bytes[k] <= '9'} << k;
                    blanks |= std::uint64_t{bytes[k] == ' '} << k;
                    line_ends |= std::uint64_t{bytes[k] == '\n'} << k;
                }
                SCOPED_TRACE(testing::Message() << "byte " << value << " at " << place << " among " << neighbour);
                EXPECT_EQ(byte_bits(zero_bytes(word)), zeros);
                EXPECT_EQ(byte_bits(digit_bytes(word)), digits);
                EXPECT_EQ(byte_bits(equal_bytes(word, ' ')), blanks);
                EXPECT_EQ(byte_bits(equal_bytes(word, '\n')), line_ends);
            }
        }
    }
}

// The check made after each record read value by value, against the plain
// reading of its rule, for records of every length up to and past a word's
// end, with the bytes just past the record (which it must not look at)
// holding what it looks for.
TEST(WordClasses, FindsLineEndsAndCommasOnlyWithinTheRecord)
{
    std::mt19937 random(7);
    const std::string alphabet = "0123456789. -+E\n,;\r\t";
    for (int round = 0; round < 20000; ++round) {
        const int length = static_cast<int>(random() % 70);
        std::string text(static_cast<std::size_t>(length) + 16, '\n');
        for (int k = 0; k < length; ++k) {
            // Mostly record bytes, now and then one the check looks for.
            const std::size_t pick = random() % 100 < 97 ? random() % 15 : random() % alphabet.size();
            text[static_cast<std::size_t>(k)] = alphabet[pick];
        }
        const bool expected = text.find_first_of("\n,;") >= static_cast<std::size_t>(length);
        SCOPED_TRACE(text.substr(0, static_cast<std::size_t>(length)));
        EXPECT_EQ(suits_short_line_path(text.data(), text.data() + length), expected);
    }
}

// Runs long enough that the byte lanes are summed more than once (past 255
// rounds of 8 and of 16 bytes, and 63 rounds of 128), at every start within a
// vector, with every byte an LF in one run and bytes that differ from an LF by
// one bit beside them.
TEST(LineEnds, CountEveryLineFeedAtEveryStartAndLength)
{
    std::mt19937 random(12);
    const unsigned char near_line_feed[] = {'\n', '\n', 0x0B, 0x08, 0x8A, 0x0E, 0x00, 0xFF, ' ', '\r'};
    std::string bytes(40000, '\n');
    for (std::size_t k = 20000; k < bytes.size(); ++k)
        bytes[k] = static_cast<char>(near_line_feed[random() % sizeof near_line_feed]);
    for (const std::size_t from : {0u, 1u, 7u, 15u, 31u, 20000u, 20003u})
        for (const std::size_t length : {0u,    1u,    8u,    15u,   16u,   17u,   2039u,  2040u,  2041u,  4080u,
                                         4095u, 4096u, 4497u, 8063u, 8064u, 8065u, 8160u, 16128u, 16200u, 19969u}) {
            const char* const first = bytes.data() + from;
            const auto expected = static_cast<std::uint64_t>(std::count(first, first + length, '\n'));
            EXPECT_EQ(count_line_ends(first, first + length), expected) << from << " " << length;
        }
}
