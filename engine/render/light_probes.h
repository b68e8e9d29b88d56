#pragma once
// Light probes: the scene's baked lighting sampled at points, each as order-2 spherical
// harmonics (nine coefficients per colour channel), interpolated at a position and evaluated in
// given directions. Main thread only; the probe set is reset with the engine world.
//
// The basis is the real spherical-harmonic basis in the order
//   Y0 = 0.282095, Y1 = 0.488603 y, Y2 = 0.488603 z, Y3 = 0.488603 x,
//   Y4 = 1.092548 xy, Y5 = 1.092548 yz, Y6 = 0.315392 (3z^2 - 1), Y7 = 1.092548 xz,
//   Y8 = 0.546274 (x^2 - y^2),
// and Evaluate(d) = sum_i c_i * Y_i(d) per channel, d normalised first (the zero direction
// evaluates the constant term only).

#include <array>
#include <span>
#include <vector>

#include "engine/math/color.h"
#include "engine/math/vector3.h"

namespace engine {

class SphericalHarmonicsL2 {
  public:
    static constexpr int kCoefficients = 9;

    float& operator()(int channel, int coefficient) { return c_[Index(channel, coefficient)]; }
    float operator()(int channel, int coefficient) const { return c_[Index(channel, coefficient)]; }

    // Adds light that is the same from every direction: Evaluate then grows by c everywhere.
    void AddAmbientLight(const Color& c);
    // Adds a light arriving from direction (towards the light) with colour c: the evaluation is
    // largest along that direction.
    void AddDirectionalLight(const Vector3& direction, const Color& c, float intensity);
    void Clear() { c_.fill(0.0f); }

    // One colour per direction (alpha 1); results must hold directions.size() entries.
    void Evaluate(std::span<const Vector3> directions, std::span<Color> results) const;
    Color Evaluate(const Vector3& direction) const;

    friend SphericalHarmonicsL2 operator+(const SphericalHarmonicsL2& a, const SphericalHarmonicsL2& b);
    friend SphericalHarmonicsL2 operator*(const SphericalHarmonicsL2& a, float s);
    friend bool operator==(const SphericalHarmonicsL2& a, const SphericalHarmonicsL2& b) {
        return a.c_ == b.c_;
    }

  private:
    static int Index(int channel, int coefficient) { return channel * kCoefficients + coefficient; }
    std::array<float, 3 * kCoefficients> c_{};
};

class LightProbes {
  public:
    struct Probe {
        Vector3 position;
        SphericalHarmonicsL2 sh;
    };
    // Replaces the scene's probes (an empty set falls back to the flat ambient colour).
    static void SetProbes(std::vector<Probe> probes);
    static const std::vector<Probe>& probes();
    static int count() { return static_cast<int>(probes().size()); }
    // Cells of the baked arrangement (the volumes between probes), as the bake recorded them;
    // SetProbes and the engine's reset put it back to 0.
    static int cellCount();
    static void SetCellCount(int cells);
    // The lighting at position: a probe's own harmonics when position lies on it, otherwise the
    // probes blended by inverse squared distance; without probes the ambient colour of
    // RenderSettings as a constant term. The renderer hint of engines that have one is not taken:
    // nothing here guides the interpolation.
    static void GetInterpolatedProbe(const Vector3& position, SphericalHarmonicsL2& out);
};

}  // namespace engine
