/*
 * Models a half-open span of positions: end() is the first index past it, so an empty range
 * contains no index. Location plus length must fit in qsizetype.
 */
#pragma once

#include <QtGlobal>

#include <algorithm>
#include <limits>

namespace platform {

// A UTF-16 range {location, length}; NotFound marks "no such position".
struct Range {
    static constexpr qsizetype NotFound = std::numeric_limits<qsizetype>::max();

    qsizetype location = 0;
    qsizetype length = 0;

    constexpr Range() = default;
    constexpr Range(qsizetype loc, qsizetype len) : location(loc), length(len) {}

    static constexpr Range notFound() { return Range(NotFound, 0); }

    constexpr qsizetype end() const { return location + length; }
    constexpr bool isNotFound() const { return location == NotFound; }
    constexpr bool contains(qsizetype index) const { return index >= location && index < end(); }
    constexpr bool containsRange(Range r) const { return r.location >= location && r.end() <= end(); }
    constexpr bool operator==(const Range &) const = default;

    constexpr Range intersection(Range r) const
    {
        // {2,5} and {4,10} give start 4 and stop 7, so {4,3}. Ranges that only touch give an empty
        // range at that point; separate ones give {0,0}.
        const qsizetype start = std::max(location, r.location);
        const qsizetype stop = std::min(end(), r.end());
        return stop > start ? Range(start, stop - start) : Range(start <= stop ? start : 0, 0);
    }
    constexpr Range unionWith(Range r) const
    {
        // Any gap is covered too: {0,2} and {5,1} give {0,6}.
        const qsizetype start = std::min(location, r.location);
        return Range(start, std::max(end(), r.end()) - start);
    }
};

} // namespace platform
