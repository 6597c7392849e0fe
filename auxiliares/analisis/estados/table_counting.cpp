#include "table_counting.h"

#include "tool_configs.h"

namespace estados {
namespace {

// A state packed in 32 bits: each axis's cell plus one (0: no cell), and
// whether the body passes the identifier filter.
constexpr unsigned perihelion_shift = 0;
constexpr unsigned reciprocal_shift = 8;
constexpr unsigned inclination_shift = 16;
constexpr std::uint64_t passes_filter = std::uint64_t{1} << 24;

constexpr unsigned cell_at(std::uint64_t state, unsigned shift) { return (state >> shift) & 0xFF; }

}  // namespace

const tool_config& config_of(table_kind table)
{
    switch (table) {
    case table_kind::perinc: return perinc_config;
    case table_kind::recinc: return recinc_config;
    case table_kind::recper: return recper_config;
    case table_kind::recperinc: break;
    }
    return recperinc_config;
}

table_counting::table_counting(unsigned tables)
    : tables_(tables)
    , reals_used_(0)
    , perihelion_((tables & (bit_of(table_kind::perinc) | bit_of(table_kind::recper) |
                             bit_of(table_kind::recperinc))) != 0)
    , reciprocal_((tables & (bit_of(table_kind::recinc) | bit_of(table_kind::recper) |
                             bit_of(table_kind::recperinc))) != 0)
    , inclination_((tables & (bit_of(table_kind::perinc) | bit_of(table_kind::recinc) |
                              bit_of(table_kind::recperinc))) != 0)
    , grids_{count_grid(counts(table_kind::perinc) ? perinc_config.cell_total : 0),
             count_grid(counts(table_kind::recinc) ? recinc_config.cell_total : 0),
             count_grid(counts(table_kind::recper) ? recper_config.cell_total : 0),
             count_grid(counts(table_kind::recperinc) ? recperinc_config.cell_total : 0)}
{
    for (table_kind table : every_table)
        if (counts(table))
            reals_used_ |= config_of(table).reals_used;
}

std::uint64_t table_counting::state_of(const body_record& body) const
{
    // Each axis looks at its own reals only, as its tool does: a real that no
    // chosen axis reads is not converted and holds nothing to look at.
    std::uint64_t state = passes_body_filter(body.body_identifier) ? passes_filter : 0;
    if (perihelion_)
        state |= static_cast<std::uint64_t>(perihelion_axis::index_of(body.a, body.e, body.i) + 1) << perihelion_shift;
    if (reciprocal_)
        state |= static_cast<std::uint64_t>(reciprocal_axis::index_of(body.a, body.e, body.i) + 1) << reciprocal_shift;
    if (inclination_)
        state |= static_cast<std::uint64_t>(inclination_axis::index_of(body.a, body.e, body.i) + 1)
                 << inclination_shift;
    return state;
}

void table_counting::count_blocks_between(double first, double last)
{
    time_span_ = true;
    first_time_ = first;
    last_time_ = last;
    reals_used_ |= convert_block_value;
}

void table_counting::finish_block()
{
    for (const std::uint32_t entry : block_counts_) {
        const std::size_t table = entry >> 30;
        ++grids_[table].counters()[entry & ((1u << 30) - 1)];
        ++counted_[table];
    }
    block_counts_.clear();
    left_out_.by_filter += block_left_out_.by_filter;
    left_out_.outside_time += block_left_out_.outside_time;
    for (int k = 0; k < 3; ++k)
        left_out_.off_axis[k] += block_left_out_.off_axis[k];
    block_left_out_ = {};
}

void table_counting::drop_block()
{
    block_counts_.clear();
    block_left_out_ = {};
}

void table_counting::block(const block_header& header)
{
    if (whole_blocks_)
        finish_block();
    // A block value that is not a number lies in no span.
    counting_block_ = !time_span_ || (header.block_value >= first_time_ && header.block_value <= last_time_);
}

void table_counting::body(std::uint64_t state)
{
    passed_over& left_out = whole_blocks_ ? block_left_out_ : left_out_;
    if (!counting_block_) {
        ++left_out.outside_time;
        return;
    }
    if ((state & passes_filter) == 0) {
        ++left_out.by_filter;
        return;
    }
    const unsigned q = cell_at(state, perihelion_shift);
    const unsigned r = cell_at(state, reciprocal_shift);
    const unsigned i = cell_at(state, inclination_shift);
    left_out.off_axis[0] += perihelion_ && q == 0 ? 1 : 0;
    left_out.off_axis[1] += reciprocal_ && r == 0 ? 1 : 0;
    left_out.off_axis[2] += inclination_ && i == 0 ? 1 : 0;
    constexpr unsigned q_cells = perihelion_axis::cell_count;
    constexpr unsigned i_cells = inclination_axis::cell_count;
    auto raise = [&](table_kind table, bool inside, unsigned counter) {
        if (!counts(table) || !inside)
            return;
        if (whole_blocks_) {
            block_counts_.push_back(static_cast<std::uint32_t>(index_of(table) << 30) | counter);
            return;
        }
        ++grids_[index_of(table)].counters()[counter];
        ++counted_[index_of(table)];
    };
    raise(table_kind::perinc, q != 0 && i != 0, (q - 1) * i_cells + (i - 1));
    raise(table_kind::recinc, r != 0 && i != 0, (r - 1) * i_cells + (i - 1));
    raise(table_kind::recper, r != 0 && q != 0, (r - 1) * q_cells + (q - 1));
    raise(table_kind::recperinc, r != 0 && q != 0 && i != 0, ((r - 1) * q_cells + (q - 1)) * i_cells + (i - 1));
}

}  // namespace estados
