#include "table_counting.h"

#include "tool_configs.h"

#include <algorithm>
#include <numeric>

namespace estados {
namespace {

// The extended axes: each axis's cells, then one for the values without a cell.
constexpr std::size_t q_cells = perihelion_axis::cell_count;
constexpr std::size_t r_cells = reciprocal_axis::cell_count;
constexpr std::size_t i_cells = inclination_axis::cell_count;
constexpr std::size_t q_span = q_cells + 1, r_span = r_cells + 1, i_span = i_cells + 1;

/// Each table's extended axes, outer to inner, as its tool orders them.
struct table_axes {
    std::size_t count;
    std::size_t axis[3];  // 0: q, 1: 1/a, 2: i
};
constexpr table_axes axes_of[4] = {{2, {0, 2}}, {2, {1, 2}}, {2, {1, 0}}, {3, {1, 0, 2}}};
constexpr std::size_t cells_on[3] = {q_cells, r_cells, i_cells};

constexpr std::size_t extended_cells(std::size_t table)
{
    std::size_t cells = 1;
    for (std::size_t k = 0; k < axes_of[table].count; ++k)
        cells *= cells_on[axes_of[table].axis[k]] + 1;
    return cells;
}

// A state packed in 64 bits: the counter it raises in each table.
struct state_field {
    unsigned shift;
    unsigned width;
};
constexpr state_field table_fields[4] = {{0, 11}, {11, 9}, {20, 11}, {31, 15}};

constexpr bool fields_hold_every_counter()
{
    for (std::size_t table = 0; table < 4; ++table)  // the filter's counter included
        if (extended_cells(table) >= std::size_t{1} << table_fields[table].width)
            return false;
    return true;
}
static_assert(fields_hold_every_counter());

constexpr std::size_t field_of(std::uint64_t state, std::size_t table)
{
    return static_cast<std::size_t>((state >> table_fields[table].shift) & ((1u << table_fields[table].width) - 1));
}

/// Calls `visit(counter, index)` for each extended counter of `table`, with
/// its index on each axis (q, 1/a, i; 0 where the table has no such axis).
template <typename visitor>
void for_each_counter(std::size_t table, visitor visit)
{
    const table_axes& axes = axes_of[table];
    for (std::size_t counter = 0; counter < extended_cells(table); ++counter) {
        std::size_t index[3] = {0, 0, 0};
        std::size_t rest = counter;
        for (std::size_t k = axes.count; k-- > 0;) {
            const std::size_t span = cells_on[axes.axis[k]] + 1;
            index[axes.axis[k]] = rest % span;
            rest /= span;
        }
        visit(counter, index);
    }
}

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
    , filtered_state_(0)
{
    // Every table has its counters, counted or not: a state raises one of
    // each with no test of which tables are counted.
    for (table_kind table : every_table) {
        const std::size_t k = index_of(table);
        if (counts(table))
            reals_used_ |= config_of(table).reals_used;
        counted_.tables[k].assign(extended_cells(k) + 1, 0);
        filtered_state_ |= std::uint64_t{extended_cells(k)} << table_fields[k].shift;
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
    const std::uint64_t uq = q != no_cell ? static_cast<std::uint64_t>(q) : q_cells;
    const std::uint64_t ur = r != no_cell ? static_cast<std::uint64_t>(r) : r_cells;
    const std::uint64_t ui = i != no_cell ? static_cast<std::uint64_t>(i) : i_cells;
    const std::uint64_t rq = ur * q_span + uq;
    return (uq * i_span + ui) << table_fields[0].shift | (ur * i_span + ui) << table_fields[1].shift |
           rq << table_fields[2].shift | (rq * i_span + ui) << table_fields[3].shift;
}
static_assert(axes_of[3].axis[0] == 1 && axes_of[3].axis[1] == 0 && axes_of[3].axis[2] == 2,
              "state_of's arithmetic takes recperinc as 1/a, q, i");

void table_counting::count_into(std::span<const std::uint64_t> states, counter_set& into) const
{
    if (!counting_block_) {
        into.outside_time += states.size();
        return;
    }
    std::int64_t* const perinc = into.tables[0].data();
    std::int64_t* const recinc = into.tables[1].data();
    std::int64_t* const recper = into.tables[2].data();
    std::int64_t* const recperinc = into.tables[3].data();
    for (const std::uint64_t state : states) {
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
    counted_.outside_time += block_counted_.outside_time;
    drop_block();
}

void table_counting::drop_block()
{
    block_states_.clear();
    if (!block_spilled_)
        return;
    for (auto& table : block_counted_.tables)
        std::fill(table.begin(), table.end(), 0);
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
    const std::size_t k = index_of(table);
    const std::vector<std::int64_t>& extended = counted_.tables[k];
    std::vector<std::int64_t> cells;
    cells.reserve(config_of(table).cell_total);
    for_each_counter(k, [&](std::size_t counter, const std::size_t (&index)[3]) {
        if (index[0] < q_cells && index[1] < r_cells && index[2] < i_cells)
            cells.push_back(extended[counter]);
    });
    return cells;
}

std::uint64_t table_counting::states_counted(table_kind table) const
{
    const std::vector<std::int64_t> cells = counters(table);
    return static_cast<std::uint64_t>(std::accumulate(cells.begin(), cells.end(), std::int64_t{0}));
}

table_counting::passed_over table_counting::left_out() const
{
    // recperinc's counters have every axis: a state without a cell on a read
    // axis is in that axis's last index there.
    passed_over left;
    const std::size_t recperinc = index_of(table_kind::recperinc);
    left.by_filter = static_cast<std::uint64_t>(counted_.tables[recperinc][extended_cells(recperinc)]);
    left.outside_time = counted_.outside_time;
    const bool read[3] = {perihelion_, reciprocal_, inclination_};
    for_each_counter(recperinc, [&](std::size_t counter, const std::size_t (&index)[3]) {
        for (std::size_t axis = 0; axis < 3; ++axis)
            if (read[axis] && index[axis] == cells_on[axis])
                left.off_axis[axis] += static_cast<std::uint64_t>(counted_.tables[recperinc][counter]);
    });
    return left;
}

}  // namespace estados
