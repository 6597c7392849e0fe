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
#include <span>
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
    passed_over left_out() const;
    std::uint64_t states_counted(table_kind table) const;

    /// The reals the chosen tables' axes read.
    unsigned reals_used() const { return reals_used_; }
    bool counts(table_kind table) const { return (tables_ & bit_of(table)) != 0; }
    /// A table's counters, one per cell in row order.
    std::vector<std::int64_t> counters(table_kind table) const;

    std::uint64_t state_of(const body_record& body) const override;
    void block(const block_header& header) override;
    void body(std::uint64_t state) override;
    void bodies(std::span<const std::uint64_t> states) override;

private:
    static constexpr std::size_t index_of(table_kind table) { return static_cast<std::size_t>(table); }
    static constexpr unsigned bit_of(table_kind table) { return 1u << index_of(table); }

    /// The counters of one grid over every axis, each with its cells and
    /// one more for the values without a cell there, and past them one for
    /// the states the identifier filter passes over (table_counting.cpp).
    struct counter_set {
        std::vector<std::int64_t> counters;
        std::uint64_t outside_time = 0;
    };
    void count_into(std::span<const std::uint64_t> states, counter_set& into) const;

    // What `state_of` reads on the workers, apart from the cache lines that
    // the counting writes.
    unsigned tables_;
    unsigned reals_used_;
    bool perihelion_, reciprocal_, inclination_;  // the axes the chosen tables have

    alignas(64) counter_set counted_;
    bool time_span_ = false;
    double first_time_ = 0.0, last_time_ = 0.0;
    bool counting_block_ = true;
    bool whole_blocks_ = false;
    // The block held apart: its first states as they are, and what goes past
    // them counted into a set of its own, made on first need.
    std::vector<std::uint64_t> block_states_;
    counter_set block_counted_;
    bool block_spilled_ = false;
};

}  // namespace estados
