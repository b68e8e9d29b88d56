/*
 * Does componentwise arithmetic on a pair of floats and builds lengths, interpolation and angles
 * on top of it. The compound operators and Normalize go through the value-returning versions, so
 * each rule sits in one place. Nothing is shared between calls; SmoothDamp has its caller hold the
 * velocity. Division is unguarded, while normalized and MoveTowards check the length before
 * dividing by it.
 */
#pragma once
// A 2D vector of floats (screen and texture space). Plain value type.

#include <cmath>
#include <iosfwd>

#include "engine/math/mathf.h"

namespace engine {

struct Vector2 {
    float x = 0.0f;
    float y = 0.0f;

    constexpr Vector2() = default;
    constexpr Vector2(float x_, float y_) : x(x_), y(y_) {}

    static constexpr Vector2 zero() { return {0.0f, 0.0f}; }
    static constexpr Vector2 one() { return {1.0f, 1.0f}; }
    static constexpr Vector2 up() { return {0.0f, 1.0f}; }
    static constexpr Vector2 down() { return {0.0f, -1.0f}; }
    static constexpr Vector2 left() { return {-1.0f, 0.0f}; }
    static constexpr Vector2 right() { return {1.0f, 0.0f}; }

    // Any index other than 0 gives y; there is no range check.
    float& operator[](int i) { return i == 0 ? x : y; }
    float operator[](int i) const { return i == 0 ? x : y; }

    constexpr float sqrMagnitude() const { return x * x + y * y; }
    float magnitude() const { return std::sqrt(sqrMagnitude()); }
    Vector2 normalized() const {
        float m = magnitude();
        // Vectors of length 1e-5 or less become zero rather than being divided by a tiny number,
        // so the result is not always of unit length.
        return m > 1e-5f ? Vector2(x / m, y / m) : zero();
    }
    void Normalize() { *this = normalized(); }

    friend constexpr Vector2 operator+(Vector2 a, Vector2 b) { return {a.x + b.x, a.y + b.y}; }
    friend constexpr Vector2 operator-(Vector2 a, Vector2 b) { return {a.x - b.x, a.y - b.y}; }
    friend constexpr Vector2 operator-(Vector2 a) { return {-a.x, -a.y}; }
    friend constexpr Vector2 operator*(Vector2 a, float d) { return {a.x * d, a.y * d}; }
    friend constexpr Vector2 operator*(float d, Vector2 a) { return {a.x * d, a.y * d}; }
    friend constexpr Vector2 operator*(Vector2 a, Vector2 b) { return {a.x * b.x, a.y * b.y}; }
    friend constexpr Vector2 operator/(Vector2 a, float d) { return {a.x / d, a.y / d}; }
    friend constexpr Vector2 operator/(Vector2 a, Vector2 b) { return {a.x / b.x, a.y / b.y}; }
    Vector2& operator+=(Vector2 b) { return *this = *this + b; }
    Vector2& operator-=(Vector2 b) { return *this = *this - b; }
    Vector2& operator*=(float d) { return *this = *this * d; }
    Vector2& operator/=(float d) { return *this = *this / d; }
    // Equal when closer than 1e-5, as game code compares positions.
    friend constexpr bool operator==(Vector2 a, Vector2 b) {
        // Compares squared lengths to save a square root. The tolerance makes equality
        // non-transitive: x values 0, 0.000006 and 0.000012 match their neighbours, but the first
        // and last differ.
        return (a - b).sqrMagnitude() < 9.99999944e-11f;
    }

    static constexpr float Dot(Vector2 a, Vector2 b) { return a.x * b.x + a.y * b.y; }
    static float Distance(Vector2 a, Vector2 b) { return (a - b).magnitude(); }
    static constexpr Vector2 Lerp(Vector2 a, Vector2 b, float t) {
        return LerpUnclamped(a, b, Mathf::Clamp01(t));
    }
    static constexpr Vector2 LerpUnclamped(Vector2 a, Vector2 b, float t) { return a + (b - a) * t; }
    static Vector2 MoveTowards(Vector2 current, Vector2 target, float maxDistanceDelta) {
        Vector2 d = target - current;
        float m = d.magnitude();
        // Returning the target itself avoids overshoot and rounding drift. The zero test matters
        // when maxDistanceDelta is negative, where the first test fails and d / m would divide by
        // zero. Otherwise a negative delta moves away from the target.
        if (m <= maxDistanceDelta || m == 0.0f) return target;
        return current + d / m * maxDistanceDelta;
    }
    static constexpr Vector2 Scale(Vector2 a, Vector2 b) { return a * b; }
    static Vector2 Min(Vector2 a, Vector2 b) { return {std::fmin(a.x, b.x), std::fmin(a.y, b.y)}; }
    static Vector2 Max(Vector2 a, Vector2 b) { return {std::fmax(a.x, b.x), std::fmax(a.y, b.y)}; }
    static Vector2 ClampMagnitude(Vector2 v, float maxLength) {
        float sq = v.sqrMagnitude();
        // The square root is taken only when the vector is too long: (3, 4) with maxLength 2 has
        // sq 25 > 4 and becomes (1.2, 1.6).
        return sq > maxLength * maxLength ? v / std::sqrt(sq) * maxLength : v;
    }
    // A quarter turn counter-clockwise with y up: (1, 0) becomes (0, 1).
    static constexpr Vector2 Perpendicular(Vector2 d) { return {-d.y, d.x}; }
    static constexpr Vector2 Reflect(Vector2 dir, Vector2 normal) {
        // The normal must have unit length, or the result is scaled wrongly. For dir (1, -1) and
        // normal (0, 1) the dot is -1, giving (1, 1).
        return dir - 2.0f * Dot(normal, dir) * normal;
    }
    // Unsigned angle in degrees, 0 when either vector is zero.
    static float Angle(Vector2 from, Vector2 to);
    // Signed angle in degrees, positive counter-clockwise.
    static float SignedAngle(Vector2 from, Vector2 to) {
        // The sign comes from the 2D cross product. Sign(0) is 1, so parallel and opposite vectors
        // keep the unsigned angle.
        return Angle(from, to) * Mathf::Sign(from.x * to.y - from.y * to.x);
    }
    static Vector2 SmoothDamp(Vector2 current, Vector2 target, Vector2& velocity, float smoothTime,
                              float maxSpeed, float deltaTime);
};

std::ostream& operator<<(std::ostream& os, const Vector2& v);

}  // namespace engine
