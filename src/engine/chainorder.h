#pragma once

#include <QList>

#include <cstdint>
#include <vector>

/// The order in which rows that take each other's names can run without meeting one another:
/// every chain tail first, each ring opened by parking one of its rows under a temporary name.
namespace ChainOrder {

struct Step
{
    enum class Kind : std::uint8_t {
        Direct,        // the row to its new name
        ToTemporary,   // the row out of the way, to a temporary name
        FromTemporary, // the parked row to its new name
    };
    int row = -1;
    Kind kind = Kind::Direct;
};

/// next[i]: the row whose current name row i takes and which moves away itself, or -1. Rows
/// not taking part (process false) keep their place and get no step. Independent rows keep
/// the display order; a chain runs when its first row in display order is met.
QList<Step> order(const std::vector<int> &next, const std::vector<bool> &process);

} // namespace ChainOrder
