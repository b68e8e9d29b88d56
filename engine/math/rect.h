/*
 * Stores one corner plus a signed size and works out the edges on demand. Width and height may be
 * negative, so xMin to yMax pick the true lower and upper edge, and min, max, Contains and
 * Overlaps build on them. NormalizedToPoint, center and SetCenter use the raw fields instead.
 */
#pragma once
// An axis-aligned 2D rectangle given by its minimum corner and size (y grows upwards).

#include <iosfwd>

#include "engine/math/vector2.h"

namespace engine {

struct Rect {
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;

    constexpr Rect() = default;
    constexpr Rect(float x_, float y_, float w, float h) : x(x_), y(y_), width(w), height(h) {}
    constexpr Rect(Vector2 position, Vector2 size)
        : x(position.x), y(position.y), width(size.x), height(size.y) {}
    static constexpr Rect MinMaxRect(float xmin, float ymin, float xmax, float ymax) {
        return {xmin, ymin, xmax - xmin, ymax - ymin};
    }
    static constexpr Rect zero() { return {}; }

    constexpr Vector2 position() const { return {x, y}; }
    constexpr Vector2 size() const { return {width, height}; }
    constexpr Vector2 center() const { return {x + width / 2.0f, y + height / 2.0f}; }
    constexpr Vector2 min() const { return {xMin(), yMin()}; }
    constexpr Vector2 max() const { return {xMax(), yMax()}; }
    // A negative width makes x the right edge: x = 10 and width = -4 give xMin 6 and xMax 10.
    constexpr float xMin() const { return width < 0 ? x + width : x; }
    constexpr float yMin() const { return height < 0 ? y + height : y; }
    constexpr float xMax() const { return width < 0 ? x : x + width; }
    constexpr float yMax() const { return height < 0 ? y : y + height; }
    void SetCenter(Vector2 c) {
        x = c.x - width / 2.0f;
        y = c.y - height / 2.0f;
    }

    // Inside, with the minimum edges included and the maximum edges excluded.
    constexpr bool Contains(Vector2 p) const {
        return p.x >= xMin() && p.x < xMax() && p.y >= yMin() && p.y < yMax();
    }
    constexpr bool Overlaps(const Rect& o) const {
        // Strict comparisons mean rectangles that only share an edge do not overlap.
        return o.xMax() > xMin() && o.xMin() < xMax() && o.yMax() > yMin() && o.yMin() < yMax();
    }
    // The point of normalizedCoords (0..1 on each axis) inside the rectangle.
    static constexpr Vector2 NormalizedToPoint(const Rect& r, Vector2 n) {
        // Not clamped, so n outside 0..1 lands outside; with a negative width, n.x = 0 is the
        // right edge.
        return {r.x + r.width * n.x, r.y + r.height * n.y};
    }
    // Compares the four floats exactly, without the tolerance Vector2 uses.
    friend constexpr bool operator==(const Rect& a, const Rect& b) = default;
};

std::ostream& operator<<(std::ostream& os, const Rect& r);

}  // namespace engine
