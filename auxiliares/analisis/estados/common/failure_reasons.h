#pragma once

// Every reason a failure report can give, as data: one enumeration and one
// table of texts. A text is a series of fixed pieces with a slot between each
// two, filled when the failure happens (an item number, a file name, a type
// name, the system's description of an error).

#include <array>
#include <cstddef>
#include <string_view>

namespace estados {

enum class failure_reason : unsigned char {
    end_of_file,
    end_of_record,
    bad_integer,
    bad_real,
    zero_repeat_count,
    repeat_count_overflow,
    integer_overflow,
    wrong_repeat_type,
    channel_not_attached,
    write_on_read_only,
    read_on_write_only,
    file_missing,
    file_exists,
    permission_denied,
    is_a_directory,
    already_opened,
    system_error,
};

inline constexpr std::size_t max_reason_pieces = 4;

struct reason_text {
    failure_reason reason;
    /// Fixed pieces; a slot stands between each two.
    std::array<std::string_view, max_reason_pieces> pieces;
    int piece_count;
};

inline constexpr reason_text reason_texts[] = {
    {failure_reason::end_of_file, {"End of file"}, 1},
    {failure_reason::end_of_record, {"End of record"}, 1},
    {failure_reason::bad_integer, {"Bad integer for item ", " in list input"}, 2},
    {failure_reason::bad_real, {"Bad real number in item ", " of list input"}, 2},
    {failure_reason::zero_repeat_count, {"Zero repeat count in item ", " of list input"}, 2},
    {failure_reason::repeat_count_overflow, {"Repeat count overflow in item ", " of list input"}, 2},
    {failure_reason::integer_overflow, {"Integer overflow while reading item ", ""}, 2},
    {failure_reason::wrong_repeat_type, {"Read type ", " where ", " was expected for item ", ""}, 4},
    {failure_reason::channel_not_attached, {"Channel is not attached to a file"}, 1},
    {failure_reason::write_on_read_only, {"Cannot write to file opened for READ"}, 1},
    {failure_reason::read_on_write_only, {"Cannot read from file opened for WRITE"}, 1},
    {failure_reason::file_missing, {"File '", "' does not exist"}, 2},
    {failure_reason::file_exists, {"File '", "' already exists"}, 2},
    {failure_reason::permission_denied, {"Permission denied trying to open file '", "'"}, 2},
    {failure_reason::is_a_directory, {"'", "' is a directory"}, 2},
    {failure_reason::already_opened, {"File already opened in another unit"}, 1},
    {failure_reason::system_error, {"", ""}, 2},  // the system's own description
};

/// The table holds every reason once, in the enumeration's order, and no
/// piece past its count.
consteval bool reason_table_is_whole()
{
    constexpr std::size_t reasons = static_cast<std::size_t>(failure_reason::system_error) + 1;
    if (std::size(reason_texts) != reasons)
        return false;
    for (std::size_t k = 0; k < reasons; ++k) {
        const reason_text& text = reason_texts[k];
        if (static_cast<std::size_t>(text.reason) != k || text.piece_count < 1 ||
            text.piece_count > static_cast<int>(max_reason_pieces))
            return false;
        for (std::size_t piece = static_cast<std::size_t>(text.piece_count); piece < max_reason_pieces; ++piece)
            if (!text.pieces[piece].empty())
                return false;
    }
    return true;
}
static_assert(reason_table_is_whole(), "every failure reason has its text, in order");

constexpr const reason_text& text_of(failure_reason reason) { return reason_texts[static_cast<std::size_t>(reason)]; }

}  // namespace estados
