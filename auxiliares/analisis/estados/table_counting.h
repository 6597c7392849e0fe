#pragma once

// The counts of any of the four tables from one reading of a snapshot: each
// body state's cell on every axis that a chosen table has, found on the
// reader's workers; the counters raised in file order.

#include "count_grid.h"
#include "parallel_reading.h"
#include "tool_config.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace estados {

enum class table_kind { perinc, recinc, recper, recperinc };

inline constexpr std::array<table_kind, 4> every_table = {table_kind::perinc, table_kind::recinc, table_kind::recper,
                                                          table_kind::recperinc};

/// What tells each table apart: its tool's configuration.
const tool_config& config_of(table_kind table);

class table_counting final : public snapshot_visitor {
public:
    /// Counters for the tables in `tables` (bit k for every_table[k]).
    explicit table_counting(unsigned tables);

    /// Counts only the blocks whose block value lies in [first, last] (the
    /// integration's time); the block value is then read too.
    void count_blocks_between(double first, double last);

    /// Holds each block's counts apart until the next block begins (or
    /// `finish_block` is called), so that a block the snapshot ends inside
    /// can be left out: `drop_block` lets its counts go.
    void count_whole_blocks() { whole_blocks_ = true; }
    void finish_block();
    void drop_block();

    /// What the reading left out, for a summary.
    struct passed_over {
        std::uint64_t by_filter = 0;  // identifiers of the planets
        std::uint64_t outside_time = 0;  // in blocks outside [first, last]
        std::uint64_t off_axis[3] = {};  // without a cell on q, 1/a, i (each counted where an axis is read)
    };
    const passed_over& left_out() const { return left_out_; }
    std::uint64_t states_counted(table_kind table) const { return counted_[index_of(table)]; }

    /// The reals the chosen tables' axes read.
    unsigned reals_used() const { return reals_used_; }
    bool counts(table_kind table) const { return (tables_ & bit_of(table)) != 0; }
    const count_grid& grid(table_kind table) const { return grids_[index_of(table)]; }

    std::uint64_t state_of(const body_record& body) const override;
    void block(const block_header& header) override;
    void body(std::uint64_t state) override;

private:
    static constexpr std::size_t index_of(table_kind table) { return static_cast<std::size_t>(table); }
    static constexpr unsigned bit_of(table_kind table) { return 1u << index_of(table); }

    unsigned tables_;
    unsigned reals_used_;
    bool perihelion_, reciprocal_, inclination_;  // the axes the chosen tables have
    std::array<count_grid, 4> grids_;
    bool time_span_ = false;
    double first_time_ = 0.0, last_time_ = 0.0;
    bool counting_block_ = true;
    passed_over left_out_;
    std::array<std::uint64_t, 4> counted_{};
    bool whole_blocks_ = false;
    std::vector<std::uint32_t> block_counts_;  // table index in the top 2 bits, counter below
    passed_over block_left_out_;  // of the block held apart
};

}  // namespace estados
