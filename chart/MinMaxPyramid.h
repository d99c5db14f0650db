// A min/max pyramid over the y values of a long series sorted by x: level 0 holds the least and
// greatest y of each cell of kBaseCell points, every level above of two cells of the level
// below. A trend of weeks then draws from the level that gives about one cell per pixel column
// instead of visiting every point. Appending a point updates one cell per level.
#pragma once

#include <cstddef>
#include <vector>

class TMinMaxPyramid {
public:
    static constexpr std::size_t kBaseCell = 8;

    void Clear();
    // The point with index Count() before the call.
    void Append(double Y);
    // Rebuilds from all y values.
    void Rebuild(const std::vector<double>& Y);
    std::size_t Count() const { return FCount; }

    int Levels() const { return static_cast<int>(FLevels.size()); }
    // Points covered by one cell of `Level`.
    std::size_t CellSize(int Level) const { return kBaseCell << Level; }
    std::size_t CellCount(int Level) const { return FLevels[Level].size(); }
    double CellMin(int Level, std::size_t Cell) const { return FLevels[Level][Cell].Min; }
    double CellMax(int Level, std::size_t Cell) const { return FLevels[Level][Cell].Max; }
    // The lowest level whose cells cover `Points` points in at most `Cells` cells, or -1 when
    // level 0 already is coarser than needed.
    int LevelFor(std::size_t Points, std::size_t Cells) const;

    std::size_t MemoryBytes() const;

private:
    struct TCell {
        double Min;
        double Max;
    };
    std::vector<std::vector<TCell>> FLevels;
    std::size_t FCount = 0;
};
