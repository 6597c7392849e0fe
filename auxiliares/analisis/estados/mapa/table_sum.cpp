#include "table_sum.h"

#include "field_editing.h"

#include <cstdint>
#include <cstring>

namespace estados::mapa {

table_total add_up_tables(const std::vector<std::string>& paths)
{
    table_total total;
    std::vector<std::int64_t>& sums = total.sum.counts;
    std::vector<std::int64_t> counts;
    std::string bytes;
    for (const std::string& path : paths) {
        read_file(path, bytes);
        const std::string_view caption = caption_line_of(bytes);
        if (total.layout == nullptr) {
            total.layout = std::make_unique<table_layout>(caption, path);
            total.sum.file = path;
            total.sum.caption_line = caption;
            sums.assign(total.layout->cell_total(), 0);
        } else if (caption != total.sum.caption_line) {
            const table_layout other(caption, path);  // throws for a file that is no count table at all
            throw table_error(path + ":1: a table of another kind than " + paths.front() + " (caption " +
                              quoted_excerpt(caption) + ")");
        }
        read_counts(path, bytes, *total.layout, counts);
        for (std::size_t cell = 0; cell < sums.size(); ++cell) {
            // A count beyond its field makes a sum beyond it too: asterisks again.
            if (sums[cell] == count_beyond_field || counts[cell] == count_beyond_field)
                sums[cell] = count_beyond_field;
            else if (__builtin_add_overflow(sums[cell], counts[cell], &sums[cell]))
                throw table_error(path + ":" + std::to_string(cell + 2) + ": the sum of this cell passes 64 bits");
        }
    }
    return total;
}

std::string sum_of_tables(const std::vector<std::string>& paths)
{
    const table_total total = add_up_tables(paths);
    const std::vector<std::int64_t>& sums = total.sum.counts;
    const table_layout& layout = *total.layout;
    constexpr std::size_t width = table_layout::field_width;
    std::string out;
    out.reserve(total.sum.caption_line.size() + 2 + sums.size() * (layout.axes().size() * width + width + 2));
    out += total.sum.caption_line;
    out += "\r\n";
    char field[width];
    for (std::size_t cell = 0; cell < sums.size(); ++cell) {
        out += layout.centres_text(cell);
        if (sums[cell] == count_beyond_field)
            std::memset(field, '*', width);
        else
            edit_integer(sums[cell], static_cast<int>(width), field);
        out.append(field, width);
        out += "\r\n";
    }
    return out;
}

}  // namespace estados::mapa
