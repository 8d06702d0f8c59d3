#include "Interface/Outline/CVRowHeightMap.h"

#include <algorithm>
#include <bit>
using std::size_t;



namespace {

size_t lowBit(size_t i)
{
    return i & (~i + 1);
}

// Nodes 1..n hold the values; each node then passes its sum to its parent.
template <class T>
void buildInPlace(T *tree, size_t n)
{
    for (size_t i = 1; i <= n; ++i) {
        const size_t parent = i + lowBit(i);
        if (parent <= n)
            tree[parent] += tree[i];
    }
}

template <class T>
void add(T *tree, size_t size, size_t index, T delta)
{
    for (size_t i = index + 1; i <= size; i += lowBit(i))
        tree[i] += delta;
}

template <class S, class T>
S prefix(const T *tree, size_t count)
{
    S sum = 0;
    for (size_t i = count; i > 0; i -= lowBit(i))
        sum += tree[i];
    return sum;
}

// One child's value: its node less the nodes that node sums besides it.
// Heights are whole points, so the difference is exact.
template <class S, class T>
S pointValue(const T *tree, size_t index)
{
    const size_t node = index + 1;
    const size_t stop = node - lowBit(node);
    S value = tree[node];
    for (size_t i = node - 1; i > stop; i -= lowBit(i))
        value -= tree[i];
    return value;
}

// The nodes after `kept` go back to their children's own values. Heights are
// whole points, so taking the sums apart is exact. Each node is taken from its
// parent while it still holds its sum, then the nodes up to `kept` that sum
// into a later one are taken off it too.
void takeApartAfter(double *heights, std::int32_t *counts, size_t kept, size_t size)
{
    for (size_t i = size; i > kept; --i) {
        const size_t parent = i + lowBit(i);
        if (parent <= size) {
            heights[parent] -= heights[i];
            counts[parent] -= counts[i];
        }
    }
    for (size_t i = kept; i > 0; i -= lowBit(i)) {
        const size_t parent = i + lowBit(i);
        if (parent > kept && parent <= size) {
            heights[parent] -= heights[i];
            counts[parent] -= counts[i];
        }
    }
}

// Sums made again after `kept`: the nodes up to it that a later one sums,
// then each later node into its parent, in order.
void sumAfter(double *heights, std::int32_t *counts, size_t kept, size_t size)
{
    for (size_t i = kept; i > 0; i -= lowBit(i)) {
        const size_t parent = i + lowBit(i);
        if (parent > kept && parent <= size) {
            heights[parent] += heights[i];
            counts[parent] += counts[i];
        }
    }
    for (size_t i = kept + 1; i <= size; ++i) {
        const size_t parent = i + lowBit(i);
        if (parent <= size) {
            heights[parent] += heights[i];
            counts[parent] += counts[i];
        }
    }
}

} // namespace

void CVRowHeightMap::assign(const std::vector<double> &heights, const std::vector<std::int64_t> &counts)
{
    assign(int(heights.size()), [&](int i) { return heights[size_t(i)]; }, [&](int i) { return counts[size_t(i)]; });
}

double *CVRowHeightMap::resetTrees(int size)
{
    // Room a little larger is kept: an undone Return sums the map again one row
    // shorter, and the next Return would otherwise copy every node into a fresh block.
    if (!m_trees || size > m_capacity || size < m_capacity - m_capacity / 4) {
        const size_t nodes = size_t(size) + 1;
        m_trees.reset();
        m_size = m_capacity = 0;
        m_trees.reset(static_cast<double *>(::operator new(nodes * (sizeof(double) + sizeof(std::int32_t)))));
        m_capacity = size;
    }
    m_size = size;
    heightTree()[0] = 0;
    countTree()[0] = 0;
    return heightTree();
}

void CVRowHeightMap::buildInPlace()
{
    ::buildInPlace(heightTree(), size_t(m_size));
    ::buildInPlace(countTree(), size_t(m_size));
    m_totalHeight = prefix<double>(heightTree(), size_t(m_size));
    m_totalCount = prefix<std::int64_t>(countTree(), size_t(m_size));
}

void CVRowHeightMap::insert(const std::vector<int> &indexes, const std::vector<double> &heights,
                            const std::vector<std::int64_t> &counts)
{
    const size_t oldSize = size_t(m_size);
    const size_t added = indexes.size();
    if (!added)
        return;
    const size_t newSize = oldSize + added;
    // Nodes up to the first place sum children before it only: they stay.
    const size_t kept = std::min(size_t(indexes.front()), oldSize);
    double *oldHeights = heightTree();
    std::int32_t *oldCounts = countTree();
    // The nodes after it go back to their children's own values.
    if (oldHeights)
        takeApartAfter(oldHeights, oldCounts, kept, oldSize);
    std::unique_ptr<double, FreeTrees> old;
    double *newHeights = oldHeights;
    std::int32_t *newCounts = oldCounts;
    if (!oldHeights || newSize > size_t(m_capacity)) {
        // Room for an eighth more, so rows added one by one move the nodes rarely.
        old = std::move(m_trees);
        const size_t capacity = newSize + (oldSize >= 64 ? newSize / 8 : 0);
        m_trees.reset(static_cast<double *>(::operator new((capacity + 1) * (sizeof(double) + sizeof(std::int32_t)))));
        m_capacity = int(capacity);
        newHeights = heightTree();
        newCounts = countTree();
        newHeights[0] = 0;
        newCounts[0] = 0;
        if (oldHeights) {
            std::copy(oldHeights + 1, oldHeights + 1 + kept, newHeights + 1);
            std::copy(oldCounts + 1, oldCounts + 1 + kept, newCounts + 1);
        }
    }
    m_size = int(newSize);
    // Merged from the end, so the same room serves when it is kept.
    size_t from = oldSize, next = added;
    for (size_t to = newSize; to > kept; --to) {
        if (next > 0 && size_t(indexes[next - 1]) == to - 1) {
            --next;
            newHeights[to] = heights[next];
            newCounts[to] = std::int32_t(counts[next]);
        } else {
            newHeights[to] = oldHeights[from];
            newCounts[to] = oldCounts[from];
            --from;
        }
    }
    sumAfter(newHeights, newCounts, kept, newSize);
    m_totalHeight = prefix<double>(newHeights, newSize);
    m_totalCount = prefix<std::int64_t>(newCounts, newSize);
}

void CVRowHeightMap::remove(const std::vector<size_t> &indexes)
{
    const size_t oldSize = size_t(m_size);
    if (indexes.empty() || !m_trees)
        return;
    const size_t kept = std::min(indexes.front(), oldSize);
    double *heights = heightTree();
    std::int32_t *counts = countTree();
    takeApartAfter(heights, counts, kept, oldSize);
    // Node i holds child i - 1: the children left close up over the gone.
    size_t to = kept + 1, next = 0;
    for (size_t from = kept + 1; from <= oldSize; ++from) {
        if (next < indexes.size() && indexes[next] == from - 1) {
            ++next;
            continue;
        }
        heights[to] = heights[from];
        counts[to] = counts[from];
        ++to;
    }
    const size_t newSize = to - 1;
    m_size = int(newSize);
    sumAfter(heights, counts, kept, newSize);
    m_totalHeight = prefix<double>(heights, newSize);
    m_totalCount = prefix<std::int64_t>(counts, newSize);
}

double CVRowHeightMap::heightAt(int index) const
{
    return pointValue<double>(heightTree(), size_t(index));
}

std::int64_t CVRowHeightMap::countAt(int index) const
{
    return pointValue<std::int64_t>(countTree(), size_t(index));
}

bool CVRowHeightMap::setHeight(int index, double height)
{
    const double delta = height - heightAt(index);
    if (delta == 0)
        return false;
    add(heightTree(), size_t(m_size), size_t(index), delta);
    m_totalHeight += delta;
    return true;
}

bool CVRowHeightMap::setCount(int index, std::int64_t count)
{
    const std::int64_t delta = count - countAt(index);
    if (delta == 0)
        return false;
    add(countTree(), size_t(m_size), size_t(index), std::int32_t(delta));
    m_totalCount += delta;
    return true;
}

double CVRowHeightMap::heightBefore(int index) const
{
    return prefix<double>(heightTree(), size_t(index));
}

std::int64_t CVRowHeightMap::countBefore(int index) const
{
    return prefix<std::int64_t>(countTree(), size_t(index));
}

int CVRowHeightMap::indexEndingAfter(double y) const
{
    // Descend the tree: the longest run of children that ends at or above y.
    size_t pos = 0;
    double rest = y;
    for (size_t step = std::bit_floor(size_t(m_size)); step > 0; step >>= 1) {
        const size_t next = pos + step;
        if (next <= size_t(m_size) && heightTree()[next] <= rest) {
            pos = next;
            rest -= heightTree()[next];
        }
    }
    return int(pos);
}

int CVRowHeightMap::indexHoldingCount(std::int64_t n) const
{
    size_t pos = 0;
    std::int64_t rest = n;
    for (size_t step = std::bit_floor(size_t(m_size)); step > 0; step >>= 1) {
        const size_t next = pos + step;
        if (next <= size_t(m_size) && countTree()[next] <= rest) {
            pos = next;
            rest -= countTree()[next];
        }
    }
    return int(pos);
}
