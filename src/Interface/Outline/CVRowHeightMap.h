#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

// The geometry index of one row's loaded children: their total heights and
// visible-row counts in Fenwick trees, so the y of a child, the child at a y
// and the child at a display index are logarithmic, and one child's change
// is a point update. Built in O(k) after the children are re-matched.
//
// Every parent of an outline has one, so only the two trees are kept (a
// child's own value is read back from them), in one block of their exact
// size. Counts are 32 bits: one count per loaded row cannot pass that in memory.
class CVRowHeightMap {
public:
    void assign(const std::vector<double> &heights, const std::vector<std::int64_t> &counts);
    // The same from each child's height and count as asked for, with no
    // lists between (a million rows shown rebuild a map per parent).
    template <class HeightOf, class CountOf>
    void assign(int size, const HeightOf &heightOf, const CountOf &countOf)
    {
        double *heights = resetTrees(size);
        std::int32_t *counts = countTree();
        for (int i = 1; i <= size; ++i) {
            heights[i] = heightOf(i - 1);
            counts[i] = std::int32_t(countOf(i - 1));
        }
        buildInPlace();
    }
    int size() const { return m_size; }
    // Children added at `indexes` (their places once added, ascending) with
    // their heights and counts: the others keep theirs without being asked.
    // Only the nodes from the first place on are made again, in room that
    // grows ahead, so a row added at the end costs what it adds.
    void insert(const std::vector<int> &indexes, const std::vector<double> &heights, const std::vector<std::int64_t> &counts);
    // Children removed from `indexes` (ascending): as for insert, only the
    // nodes from the first place on are made again, in the same room.
    void remove(const std::vector<std::size_t> &indexes);

    double heightAt(int index) const;
    std::int64_t countAt(int index) const;
    // Answers whether anything changed.
    bool setHeight(int index, double height);
    bool setCount(int index, std::int64_t count);

    // Sums over the children before index.
    double heightBefore(int index) const;
    std::int64_t countBefore(int index) const;
    double totalHeight() const { return m_totalHeight; }
    std::int64_t totalCount() const { return m_totalCount; }

    // The first child whose extent ends below y (size() when none).
    int indexEndingAfter(double y) const;
    // The child holding display offset n (0-based) among the counts.
    int indexHoldingCount(std::int64_t n) const;

private:
    // Room for size children, exactly unless the block held has up to a quarter more; zero nodes first.
    double *resetTrees(int size);
    // Makes the trees from the children's own values in their nodes.
    void buildInPlace();

    struct FreeTrees {
        void operator()(double *trees) const { ::operator delete(trees); }
    };
    // capacity + 1 height nodes, then capacity + 1 count nodes; size() of each in use.
    double *heightTree() const { return m_trees.get(); }
    std::int32_t *countTree() const
    {
        return m_trees ? reinterpret_cast<std::int32_t *>(m_trees.get() + m_capacity + 1) : nullptr;
    }

    std::unique_ptr<double, FreeTrees> m_trees;
    double m_totalHeight = 0;
    std::int64_t m_totalCount = 0;
    // The search's first step is worked out from the size: the map stays as small as it was.
    int m_size = 0;
    int m_capacity = 0;
};
