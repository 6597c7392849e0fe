#include "table_export.h"

#include <cstdint>

namespace estados::mapa {
namespace {

/// A count written as asterisks is above 9,999,999,999 by an unknown amount.
void refuse_counts_beyond_field(const count_table& table)
{
    for (std::size_t cell = 0; cell < table.counts.size(); ++cell)
        if (table.counts[cell] == count_beyond_field)
            throw table_error(table.file + ":" + std::to_string(cell + 2) +
                              ": a count shown as asterisks (above 9,999,999,999) cannot be exported exactly");
}

std::string_view trimmed(std::string_view field)
{
    while (!field.empty() && field.front() == ' ')
        field.remove_prefix(1);
    return field;
}

}  // namespace

std::string npy_of_table(const count_table& table, const table_layout& layout)
{
    refuse_counts_beyond_field(table);

    std::string header = "{'descr': '<i8', 'fortran_order': False, 'shape': (";
    for (const table_axis& axis : layout.axes())
        header += std::to_string(axis.axis.cell_count) + ", ";
    header.resize(header.size() - 2);  // "(61, 18)": every table has two axes or three
    header += "), }";
    // NumPy pads the header with blanks and ends it with a line feed so that
    // the data start on a multiple of 64 bytes: magic, version and length take 10.
    constexpr std::size_t preamble = 10, alignment = 64;
    const std::size_t padded = (preamble + header.size() + 1 + alignment - 1) / alignment * alignment - preamble;
    header.append(padded - header.size() - 1, ' ');
    header += '\n';

    std::string bytes = "\x93NUMPY";
    bytes += '\x01';
    bytes += '\x00';
    bytes += static_cast<char>(header.size() & 0xFF);
    bytes += static_cast<char>(header.size() >> 8);
    bytes += header;
    bytes.reserve(bytes.size() + table.counts.size() * 8);
    for (const std::int64_t count : table.counts) {
        auto value = static_cast<std::uint64_t>(count);
        for (int k = 0; k < 8; ++k, value >>= 8)
            bytes += static_cast<char>(value & 0xFF);
    }
    return bytes;
}

std::string csv_of_table(const count_table& table, const table_layout& layout)
{
    refuse_counts_beyond_field(table);

    std::string out;
    for (const table_axis& axis : layout.axes())
        out.append(axis.name).append(",");
    out += "N\n";
    constexpr std::size_t width = table_layout::field_width;
    for (std::size_t cell = 0; cell < table.counts.size(); ++cell) {
        const std::string_view centres = layout.centres_text(cell);
        for (std::size_t at = 0; at < centres.size(); at += width)
            out.append(trimmed(centres.substr(at, width))).append(",");
        out += std::to_string(table.counts[cell]);
        out += '\n';
    }
    return out;
}

}  // namespace estados::mapa
