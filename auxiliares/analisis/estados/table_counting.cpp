#include "table_counting.h"

#include "tool_configs.h"

#include <algorithm>
#include <numeric>

namespace estados {
namespace {

// A state packed in 64 bits: the counter it raises in each table (the one
// past the cells when it has no cell there, or the table is not counted),
// whether it has no cell on each axis, and whether the identifier filter
// passed it over. So counting a state raises four counters and adds four
// bits, with no branch.
struct state_field {
    unsigned shift;
    unsigned width;
};
constexpr state_field table_fields[4] = {{0, 11}, {11, 9}, {20, 11}, {31, 15}};
constexpr unsigned off_axis_shift = 46;  // q, 1/a, i: three bits
constexpr unsigned filtered_shift = 49;

constexpr std::size_t field_of(std::uint64_t state, std::size_t table)
{
    return static_cast<std::size_t>((state >> table_fields[table].shift) & ((1u << table_fields[table].width) - 1));
}

constexpr std::size_t cells_of(std::size_t table)
{
    constexpr std::size_t q = perihelion_axis::cell_count, r = reciprocal_axis::cell_count,
                          i = inclination_axis::cell_count;
    constexpr std::size_t cells[4] = {q * i, r * i, r * q, r * q * i};
    return cells[table];
}

constexpr bool fields_hold_every_counter()
{
    for (std::size_t table = 0; table < 4; ++table)
        if (cells_of(table) >= std::size_t{1} << table_fields[table].width)
            return false;
    return table_fields[3].shift + table_fields[3].width <= off_axis_shift;
}
static_assert(fields_hold_every_counter());

// Whole blocks: the states of the block held apart, as they are, up to this
// many; beyond, they are counted into the block's own counters.
constexpr std::size_t block_states_held = std::size_t{1} << 15;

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
    , filtered_state_(std::uint64_t{1} << filtered_shift)
{
    // Every table has its counters, counted or not: a state raises one of
    // each with no test of which tables are counted.
    for (table_kind table : every_table) {
        const std::size_t k = index_of(table);
        if (counts(table))
            reals_used_ |= config_of(table).reals_used;
        counted_.tables[k].assign(cells_of(k) + 1, 0);
        filtered_state_ |= std::uint64_t{cells_of(k)} << table_fields[k].shift;
    }
}

std::uint64_t table_counting::state_of(const body_record& body) const
{
    if (!passes_body_filter(body.body_identifier))
        return filtered_state_;
    // Each axis looks at its own reals only, as its tool does: a real that no
    // chosen axis reads is not converted and holds nothing to look at.
    const int q = perihelion_ ? perihelion_axis::index_of(body.a, body.e, body.i) : 0;
    const int r = reciprocal_ ? reciprocal_axis::index_of(body.a, body.e, body.i) : 0;
    const int i = inclination_ ? inclination_axis::index_of(body.a, body.e, body.i) : 0;
    const bool has_q = q != no_cell, has_r = r != no_cell, has_i = i != no_cell;
    constexpr auto q_cells = static_cast<std::uint64_t>(perihelion_axis::cell_count);
    constexpr auto i_cells = static_cast<std::uint64_t>(inclination_axis::cell_count);
    const auto uq = static_cast<std::uint64_t>(q), ur = static_cast<std::uint64_t>(r),
               ui = static_cast<std::uint64_t>(i);
    auto field = [](std::size_t table, bool inside, std::uint64_t counter) {
        return (inside ? counter : std::uint64_t{cells_of(table)}) << table_fields[table].shift;
    };
    return field(0, has_q && has_i, uq * i_cells + ui) | field(1, has_r && has_i, ur * i_cells + ui) |
           field(2, has_r && has_q, ur * q_cells + uq) |
           field(3, has_r && has_q && has_i, (ur * q_cells + uq) * i_cells + ui) |
           std::uint64_t{!has_q} << off_axis_shift | std::uint64_t{!has_r} << (off_axis_shift + 1) |
           std::uint64_t{!has_i} << (off_axis_shift + 2);
}

void table_counting::count_into(std::span<const std::uint64_t> states, counter_set& into) const
{
    passed_over& left_out = into.left_out;
    if (!counting_block_) {
        left_out.outside_time += states.size();
        return;
    }
    std::int64_t* const perinc = into.tables[0].data();
    std::int64_t* const recinc = into.tables[1].data();
    std::int64_t* const recper = into.tables[2].data();
    std::int64_t* const recperinc = into.tables[3].data();
    for (const std::uint64_t state : states) {
        left_out.by_filter += (state >> filtered_shift) & 1;
        left_out.off_axis[0] += (state >> off_axis_shift) & 1;
        left_out.off_axis[1] += (state >> (off_axis_shift + 1)) & 1;
        left_out.off_axis[2] += (state >> (off_axis_shift + 2)) & 1;
        ++perinc[field_of(state, 0)];
        ++recinc[field_of(state, 1)];
        ++recper[field_of(state, 2)];
        ++recperinc[field_of(state, 3)];
    }
}

void table_counting::bodies(std::span<const std::uint64_t> states)
{
    if (!whole_blocks_) {
        count_into(states, counted_);
        return;
    }
    if (block_states_.size() + states.size() > block_states_held) {
        if (!block_spilled_) {
            for (std::size_t k = 0; k < 4; ++k)
                block_counted_.tables[k].assign(counted_.tables[k].size(), 0);
            block_spilled_ = true;
        }
        count_into(block_states_, block_counted_);
        block_states_.clear();
    }
    block_states_.insert(block_states_.end(), states.begin(), states.end());
}

void table_counting::body(std::uint64_t state) { bodies({&state, 1}); }

void table_counting::count_blocks_between(double first, double last)
{
    time_span_ = true;
    first_time_ = first;
    last_time_ = last;
    reals_used_ |= convert_block_value;
}

void table_counting::finish_block()
{
    count_into(block_states_, counted_);
    block_states_.clear();
    if (!block_spilled_)
        return;
    for (std::size_t k = 0; k < 4; ++k)
        std::transform(counted_.tables[k].begin(), counted_.tables[k].end(), block_counted_.tables[k].begin(),
                       counted_.tables[k].begin(), std::plus<>());
    passed_over& total = counted_.left_out;
    const passed_over& block = block_counted_.left_out;
    total.by_filter += block.by_filter;
    total.outside_time += block.outside_time;
    for (std::size_t k = 0; k < 3; ++k)
        total.off_axis[k] += block.off_axis[k];
    drop_block();
}

void table_counting::drop_block()
{
    block_states_.clear();
    if (!block_spilled_)
        return;
    for (auto& table : block_counted_.tables)
        std::fill(table.begin(), table.end(), 0);
    block_counted_.left_out = {};
}

void table_counting::block(const block_header& header)
{
    if (whole_blocks_)
        finish_block();
    // A block value that is not a number lies in no span.
    counting_block_ = !time_span_ || (header.block_value >= first_time_ && header.block_value <= last_time_);
}

std::span<const std::int64_t> table_counting::counters(table_kind table) const
{
    const std::vector<std::int64_t>& counters = counted_.tables[index_of(table)];
    return {counters.data(), counters.size() - 1};
}

std::uint64_t table_counting::states_counted(table_kind table) const
{
    const std::span<const std::int64_t> cells = counters(table);
    return static_cast<std::uint64_t>(std::accumulate(cells.begin(), cells.end(), std::int64_t{0}));
}

}  // namespace estados
