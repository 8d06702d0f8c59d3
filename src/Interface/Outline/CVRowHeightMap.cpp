#include "Interface/Outline/CVRowHeightMap.h"
using std::size_t;



namespace {

template <class T>
void build(const std::vector<T> &values, std::vector<T> &tree)
{
    const size_t n = values.size();
    tree.assign(n + 1, T(0));
    for (size_t i = 1; i <= n; ++i) {
        tree[i] += values[i - 1];
        const size_t parent = i + (i & (~i + 1));
        if (parent <= n)
            tree[parent] += tree[i];
    }
}

template <class T>
void add(std::vector<T> &tree, size_t index, T delta)
{
    for (size_t i = index + 1; i < tree.size(); i += i & (~i + 1))
        tree[i] += delta;
}

template <class T>
T prefix(const std::vector<T> &tree, size_t count)
{
    T sum = 0;
    for (size_t i = count; i > 0; i -= i & (~i + 1))
        sum += tree[i];
    return sum;
}

} // namespace

void CVRowHeightMap::assign(const std::vector<double> &heights, const std::vector<std::int64_t> &counts)
{
    m_height = heights;
    m_count = counts;
    build(m_height, m_heightTree);
    build(m_count, m_countTree);
    m_totalHeight = prefix(m_heightTree, m_height.size());
    m_totalCount = prefix(m_countTree, m_count.size());
    m_topBit = 1;
    while (size_t(m_topBit) * 2 <= m_height.size())
        m_topBit *= 2;
}

bool CVRowHeightMap::setHeight(int index, double height)
{
    const double delta = height - m_height[size_t(index)];
    if (delta == 0)
        return false;
    m_height[size_t(index)] = height;
    add(m_heightTree, size_t(index), delta);
    m_totalHeight += delta;
    return true;
}

bool CVRowHeightMap::setCount(int index, std::int64_t count)
{
    const std::int64_t delta = count - m_count[size_t(index)];
    if (delta == 0)
        return false;
    m_count[size_t(index)] = count;
    add(m_countTree, size_t(index), delta);
    m_totalCount += delta;
    return true;
}

double CVRowHeightMap::heightBefore(int index) const
{
    return prefix(m_heightTree, size_t(index));
}

std::int64_t CVRowHeightMap::countBefore(int index) const
{
    return prefix(m_countTree, size_t(index));
}

int CVRowHeightMap::indexEndingAfter(double y) const
{
    // Descend the tree: the largest prefix whose sum stays at or above... below y.
    size_t pos = 0;
    double rest = y;
    for (size_t step = size_t(m_topBit); step > 0 && !m_height.empty(); step >>= 1) {
        const size_t next = pos + step;
        if (next < m_heightTree.size() && m_heightTree[next] <= rest) {
            pos = next;
            rest -= m_heightTree[next];
        }
    }
    return int(pos);
}

int CVRowHeightMap::indexHoldingCount(std::int64_t n) const
{
    size_t pos = 0;
    std::int64_t rest = n;
    for (size_t step = size_t(m_topBit); step > 0 && !m_count.empty(); step >>= 1) {
        const size_t next = pos + step;
        if (next < m_countTree.size() && m_countTree[next] <= rest) {
            pos = next;
            rest -= m_countTree[next];
        }
    }
    return int(pos);
}
