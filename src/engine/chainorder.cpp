#include "chainorder.h"

namespace ChainOrder {

QList<Step> order(const std::vector<int> &next, const std::vector<bool> &process)
{
    const int n = int(next.size());
    enum : std::uint8_t { Unseen, OnPath, Placed };
    std::vector<std::uint8_t> state(size_t(n), Unseen);
    std::vector<int> position(size_t(n), -1);
    QList<Step> steps;
    steps.reserve(n + 2);
    QList<int> path;
    const auto place = [&](int row, Step::Kind kind) {
        steps.append(Step{row, kind});
        state[size_t(row)] = Placed;
    };
    for (int start = 0; start < n; ++start) {
        if (!process[size_t(start)] || state[size_t(start)] != Unseen)
            continue;
        // Follow the rows each one waits for until one is free or already placed.
        path.clear();
        int j = start;
        while (j >= 0 && process[size_t(j)] && state[size_t(j)] == Unseen) {
            state[size_t(j)] = OnPath;
            position[size_t(j)] = int(path.size());
            path.append(j);
            j = next[size_t(j)];
        }
        if (j >= 0 && process[size_t(j)] && state[size_t(j)] == OnPath) {
            // A ring from j: j steps aside, the rest of the ring is a chain, then j finishes.
            const int from = position[size_t(j)];
            steps.append(Step{j, Step::Kind::ToTemporary});
            for (int k = int(path.size()) - 1; k > from; --k)
                place(path[k], Step::Kind::Direct);
            place(j, Step::Kind::FromTemporary);
            path.resize(from);
        }
        for (int k = int(path.size()) - 1; k >= 0; --k)
            place(path[k], Step::Kind::Direct);
    }
    return steps;
}

} // namespace ChainOrder
