#pragma once
// A 4x4 float matrix acting on column vectors (p' = M * p), stored column by column.
// Projections follow the GL convention: the camera looks along -z of view space and clip z
// runs from -1 (near) to 1 (far). Plain value type.

#include <array>
#include <iosfwd>

#include "engine/math/quaternion.h"
#include "engine/math/vector4.h"

namespace engine {

struct Matrix4x4 {
    std::array<float, 16> m{};  // column-major: element (row, col) is m[col * 4 + row]

    constexpr Matrix4x4() = default;
    // Builds from four columns.
    constexpr Matrix4x4(Vector4 c0, Vector4 c1, Vector4 c2, Vector4 c3)
        : m{c0.x, c0.y, c0.z, c0.w, c1.x, c1.y, c1.z, c1.w, c2.x, c2.y, c2.z, c2.w, c3.x, c3.y, c3.z, c3.w} {}

    static constexpr Matrix4x4 zero() { return {}; }
    static constexpr Matrix4x4 identity() { return {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}; }

    constexpr float& operator()(int row, int col) { return m[static_cast<std::size_t>(col * 4 + row)]; }
    constexpr float operator()(int row, int col) const { return m[static_cast<std::size_t>(col * 4 + row)]; }
    Vector4 GetColumn(int c) const { return {(*this)(0, c), (*this)(1, c), (*this)(2, c), (*this)(3, c)}; }
    Vector4 GetRow(int r) const { return {(*this)(r, 0), (*this)(r, 1), (*this)(r, 2), (*this)(r, 3)}; }
    void SetColumn(int c, Vector4 v) {
        for (int r = 0; r < 4; ++r) (*this)(r, c) = v[r];
    }
    void SetRow(int r, Vector4 v) {
        for (int c = 0; c < 4; ++c) (*this)(r, c) = v[c];
    }

    static Matrix4x4 Translate(Vector3 t);
    static Matrix4x4 Rotate(Quaternion q);
    static Matrix4x4 Scale(Vector3 s);
    // Translation * rotation * scale: scales first, then rotates, then moves.
    static Matrix4x4 TRS(Vector3 t, Quaternion r, Vector3 s);
    // A placement at from looking at to (the rotation of LookRotation(to - from, up)).
    static Matrix4x4 LookAt(Vector3 from, Vector3 to, Vector3 up);
    static Matrix4x4 Perspective(float fovDeg, float aspect, float zNear, float zFar);
    static Matrix4x4 Ortho(float left, float right, float bottom, float top, float zNear, float zFar);

    float determinant() const;
    // The inverse; zero() for a singular matrix.
    Matrix4x4 inverse() const;
    static Matrix4x4 Inverse(const Matrix4x4& a) { return a.inverse(); }
    Matrix4x4 transpose() const;
    bool isIdentity() const { return *this == identity(); }
    // The rotation of a TRS matrix (scale removed).
    Quaternion rotation() const;
    Vector3 lossyScale() const;
    Vector3 GetPosition() const { return {(*this)(0, 3), (*this)(1, 3), (*this)(2, 3)}; }

    // Full projective transform with the divide by w.
    Vector3 MultiplyPoint(Vector3 p) const;
    // Affine transform (ignores the bottom row; faster for placements).
    Vector3 MultiplyPoint3x4(Vector3 p) const;
    // Direction transform (no translation).
    Vector3 MultiplyVector(Vector3 v) const;

    friend Matrix4x4 operator*(const Matrix4x4& a, const Matrix4x4& b);
    friend Vector4 operator*(const Matrix4x4& a, Vector4 v);
    friend bool operator==(const Matrix4x4& a, const Matrix4x4& b) { return a.m == b.m; }
};

std::ostream& operator<<(std::ostream& os, const Matrix4x4& m);

}  // namespace engine
