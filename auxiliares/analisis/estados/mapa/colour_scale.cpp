/*
 * Places a count between 0 and 1 on a linear or logarithmic scale and picks the counts its bar is
 * labelled with. bar_labels takes candidates from round_counts_between and measures each one with
 * position_of, so the spacing of labels follows the scale that also places the colours. Nothing is
 * kept between calls.
 */
#include "colour_scale.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace estados::mapa {

double colour_scale::position_of(std::int64_t count) const
{
    if (most <= least)
        return 1.0;
    // Raising the count to 1 keeps a zero away from the logarithm. On a logarithmic scale from 1
    // to 10000, a count of 100 lies at 2/4 = 0.5.
    const double t = linear ? (static_cast<double>(count) - static_cast<double>(least)) /
                                  (static_cast<double>(most) - static_cast<double>(least))
                            : (std::log(static_cast<double>(std::max<std::int64_t>(count, 1))) -
                               std::log(static_cast<double>(least))) /
                                  (std::log(static_cast<double>(most)) - std::log(static_cast<double>(least)));
    return std::clamp(t, 0.0, 1.0);
}

namespace {

/// Round counts strictly between the ends.
std::vector<std::int64_t> round_counts_between(const colour_scale& scale)
{
    std::vector<std::int64_t> counts;
    constexpr std::int64_t largest = std::numeric_limits<std::int64_t>::max();
    if (!scale.linear) {
        // Once another multiplication would overflow, the power jumps to `most`, which ends the
        // loop.
        for (std::int64_t power = 10; power < scale.most; power = power > largest / 10 ? scale.most : power * 10)
            if (power > scale.least)
                counts.push_back(power);
        return counts;
    }
    // About five steps over the span.
    const double rough = (static_cast<double>(scale.most) - static_cast<double>(scale.least)) / 5;
    if (rough < 1)
        return counts;
    // From 0 to 1200 the rough step is 240 and the power 100; 1 and 2 times fall short, so the
    // step is 500 and the labels are 500 and 1000.
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    double step = 10 * power;
    for (const double times : {1.0, 2.0, 5.0})
        if (times * power >= rough) {
            step = times * power;
            break;
        }
    const auto whole_step = static_cast<std::int64_t>(step);
    for (std::int64_t count = (scale.least / whole_step + 1) * whole_step; count < scale.most; count += whole_step)
        counts.push_back(count);
    return counts;
}

}  // namespace

std::vector<std::int64_t> bar_labels(const colour_scale& scale, double height, double least_gap)
{
    std::vector<std::int64_t> labels{scale.least};
    if (scale.most <= scale.least)
        return labels;
    const double top = scale.position_of(scale.most) * height;
    for (const std::int64_t count : round_counts_between(scale)) {
        const double at = scale.position_of(count) * height;
        // The gap is measured from the last label kept, not the last one tried.
        if (at - scale.position_of(labels.back()) * height >= least_gap && top - at >= least_gap)
            labels.push_back(count);
    }
    labels.push_back(scale.most);
    return labels;
}

}  // namespace estados::mapa
