/*
 * Builds and grows the pyramid described in the header, either all at once from a full list of y
 * values or one point at a time. Append keeps every existing level current and adds a level
 * whenever the top one reaches two cells, so the top ends with one cell. Rebuild reaches the same
 * shape by pairing cells upward.
 */
#include "chart/MinMaxPyramid.h"

#include <algorithm>

void TMinMaxPyramid::Clear() {
    FLevels.clear();
    FCount = 0;
}

// Index i falls in cell i / CellSize(level) at each level, and a new cell starts when that index
// equals the cell count. With kBaseCell 8, index 8 opens cell 1 of level 0; that second cell then
// adds level 1, whose one 16-point cell covers both.
void TMinMaxPyramid::Append(double Y) {
    const std::size_t index = FCount++;
    if (FLevels.empty())
        FLevels.emplace_back();
    for (int level = 0; level < Levels(); ++level) {
        auto& cells = FLevels[level];
        const std::size_t cell = index / CellSize(level);
        if (cell == cells.size())
            cells.push_back({Y, Y});
        else {
            cells[cell].Min = std::min(cells[cell].Min, Y);
            cells[cell].Max = std::max(cells[cell].Max, Y);
        }
    }
    // The top level keeps one cell: when it gets a second, a level above covers both.
    if (FLevels.back().size() > 1) {
        const TCell a = FLevels.back()[0];
        const TCell b = FLevels.back()[1];
        FLevels.push_back({TCell{std::min(a.Min, b.Min), std::max(a.Max, b.Max)}});
    }
}

void TMinMaxPyramid::Rebuild(const std::vector<double>& Y) {
    Clear();
    if (Y.empty())
        return;
    FCount = Y.size();
    std::vector<TCell> base((FCount + kBaseCell - 1) / kBaseCell);
    for (std::size_t c = 0; c < base.size(); ++c) {
        const std::size_t from = c * kBaseCell;
        const std::size_t to = std::min(FCount, from + kBaseCell);
        const auto [lo, hi] = std::minmax_element(Y.begin() + from, Y.begin() + to);
        base[c] = {*lo, *hi};
    }
    FLevels.push_back(std::move(base));
    while (FLevels.back().size() > 1) {
        const auto& below = FLevels.back();
        std::vector<TCell> level((below.size() + 1) / 2);
        for (std::size_t c = 0; c < level.size(); ++c) {
            level[c] = below[2 * c];
            if (2 * c + 1 < below.size()) {
                level[c].Min = std::min(level[c].Min, below[2 * c + 1].Min);
                level[c].Max = std::max(level[c].Max, below[2 * c + 1].Max);
            }
        }
        FLevels.push_back(std::move(level));
    }
}

// Tries levels from the finest up. For 1000 points in 50 cells, level 0 needs 125 cells, level 1
// needs 63 and level 2 needs 32, so it returns 2. With no levels at all it returns Levels() - 1,
// which is -1.
int TMinMaxPyramid::LevelFor(std::size_t Points, std::size_t Cells) const {
    for (int level = 0; level < Levels(); ++level) {
        if ((Points + CellSize(level) - 1) / CellSize(level) <= Cells)
            return level;
    }
    return Levels() - 1;
}

std::size_t TMinMaxPyramid::MemoryBytes() const {
    std::size_t bytes = sizeof(*this);
    for (const auto& level : FLevels)
        bytes += level.capacity() * sizeof(TCell);
    return bytes;
}
