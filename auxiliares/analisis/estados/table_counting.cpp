#include "table_counting.h"

#include "tool_configs.h"

#include <algorithm>

namespace estados {
namespace {

// The states are counted once, in one grid over all three axes, each axis
// with its cells and one more for the values without a cell there; every
// table is a sum of that grid over the axes it does not have, and what was
// left out is read off it too. A state thus raises one counter, whichever
// tables are written.
constexpr std::size_t q_cells = perihelion_axis::cell_count;
constexpr std::size_t r_cells = reciprocal_axis::cell_count;
constexpr std::size_t i_cells = inclination_axis::cell_count;
constexpr std::size_t q_span = q_cells + 1, r_span = r_cells + 1, i_span = i_cells + 1;
constexpr std::size_t extended_cells = r_span * q_span * i_span;  // 1/a outermost, as recperinc orders them
/// The counter of the states the identifier filter passes over, past the grid.
constexpr std::size_t filtered_counter = extended_cells;

constexpr std::size_t counter_at(std::size_t r, std::size_t q, std::size_t i) { return (r * q_span + q) * i_span + i; }

/// Each table's axes, outer to inner, as its tool orders them (0: q, 1: 1/a, 2: i).
struct table_axes {
    std::size_t count;
    std::size_t axis[3];
};
constexpr table_axes axes_of[4] = {{2, {0, 2}}, {2, {1, 2}}, {2, {1, 0}}, {3, {1, 0, 2}}};
constexpr std::size_t cells_on[3] = {q_cells, r_cells, i_cells};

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
{
    for (table_kind table : every_table)
        if (counts(table))
            reals_used_ |= config_of(table).reals_used;
    counted_.counters.assign(extended_cells + 1, 0);
}

std::uint64_t table_counting::state_of(const body_record& body) const
{
    if (!passes_body_filter(body.body_identifier))
        return filtered_counter;
    // Each axis looks at its own reals only, as its tool does: a real that no
    // chosen axis reads is not converted and holds nothing to look at. An
    // axis that is not read puts every state in its first index, which the
    // tables without it sum over.
    const int q = perihelion_ ? perihelion_axis::index_of(body.a, body.e, body.i) : 0;
    const int r = reciprocal_ ? reciprocal_axis::index_of(body.a, body.e, body.i) : 0;
    const int i = inclination_ ? inclination_axis::index_of(body.a, body.e, body.i) : 0;
    return counter_at(r != no_cell ? static_cast<std::size_t>(r) : r_cells,
                      q != no_cell ? static_cast<std::size_t>(q) : q_cells,
                      i != no_cell ? static_cast<std::size_t>(i) : i_cells);
}

void table_counting::count_into(std::span<const std::uint64_t> states, counter_set& into) const
{
    if (!counting_block_) {
        into.outside_time += states.size();
        return;
    }
    std::int64_t* const counters = into.counters.data();
    for (const std::uint64_t state : states)
        ++counters[state];
}

void table_counting::bodies(std::span<const std::uint64_t> states)
{
    if (!whole_blocks_) {
        count_into(states, counted_);
        return;
    }
    if (block_states_.size() + states.size() > block_states_held) {
        if (!block_spilled_) {
            block_counted_.counters.assign(counted_.counters.size(), 0);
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
    std::transform(counted_.counters.begin(), counted_.counters.end(), block_counted_.counters.begin(),
                   counted_.counters.begin(), std::plus<>());
    counted_.outside_time += block_counted_.outside_time;
    drop_block();
}

void table_counting::drop_block()
{
    block_states_.clear();
    if (!block_spilled_)
        return;
    std::fill(block_counted_.counters.begin(), block_counted_.counters.end(), 0);
    block_counted_.outside_time = 0;
}

void table_counting::block(const block_header& header)
{
    if (whole_blocks_)
        finish_block();
    // A block value that is not a number lies in no span.
    counting_block_ = !time_span_ || (header.block_value >= first_time_ && header.block_value <= last_time_);
}

std::vector<std::int64_t> table_counting::counters(table_kind table) const
{
    // A cell of the table: its index on each of its axes, every index on
    // the others, the one for no cell included.
    const table_axes& axes = axes_of[index_of(table)];
    std::vector<std::int64_t> cells(config_of(table).cell_total, 0);
    for (std::size_t r = 0; r < r_span; ++r)
        for (std::size_t q = 0; q < q_span; ++q)
            for (std::size_t i = 0; i < i_span; ++i) {
                const std::size_t index[3] = {q, r, i};
                std::size_t cell = 0;
                bool inside = true;
                for (std::size_t k = 0; k < axes.count; ++k) {
                    const std::size_t axis = axes.axis[k];
                    inside = inside && index[axis] < cells_on[axis];
                    cell = cell * cells_on[axis] + index[axis];
                }
                if (inside)
                    cells[cell] += counted_.counters[counter_at(r, q, i)];
            }
    return cells;
}

std::uint64_t table_counting::states_counted(table_kind table) const
{
    std::int64_t states = 0;
    for (const std::int64_t counter : counters(table))
        states += counter;
    return static_cast<std::uint64_t>(states);
}

table_counting::passed_over table_counting::left_out() const
{
    passed_over left;
    left.by_filter = static_cast<std::uint64_t>(counted_.counters[filtered_counter]);
    left.outside_time = counted_.outside_time;
    const bool read[3] = {perihelion_, reciprocal_, inclination_};
    for (std::size_t r = 0; r < r_span; ++r)
        for (std::size_t q = 0; q < q_span; ++q)
            for (std::size_t i = 0; i < i_span; ++i) {
                const std::size_t index[3] = {q, r, i};
                for (std::size_t axis = 0; axis < 3; ++axis)
                    if (read[axis] && index[axis] == cells_on[axis])
                        left.off_axis[axis] += static_cast<std::uint64_t>(counted_.counters[counter_at(r, q, i)]);
            }
    return left;
}

}  // namespace estados
