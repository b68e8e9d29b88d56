/*
 * Stores light as spherical-harmonic coefficients and blends those of scattered points by
 * position. Adding a directional light and evaluating both go through Basis, so they agree on the
 * order of coefficients. The probe list and the cell count are process-wide; each is made on first
 * use, together with the reset hook that empties it. SetProbes zeroes the cell count, so a new
 * count has to be set after the probes.
 */
#include "engine/render/light_probes.h"

#include "engine/loop/loop.h"
#include "engine/render/light.h"

namespace engine {

namespace {
constexpr float kY0 = 0.282095f;
constexpr float kY1 = 0.488603f;
constexpr float kY2 = 1.092548f;
constexpr float kY3 = 0.315392f;
constexpr float kY4 = 0.546274f;

// The quadratic terms hold for a unit vector, so d is divided by its length first; a zero vector
// has no direction and gets the constant term alone.
std::array<float, SphericalHarmonicsL2::kCoefficients> Basis(Vector3 d) {
    const float m = d.magnitude();
    if (m <= 0.0f) return {kY0, 0, 0, 0, 0, 0, 0, 0, 0};
    d = d / m;
    return {kY0,
            kY1 * d.y,
            kY1 * d.z,
            kY1 * d.x,
            kY2 * d.x * d.y,
            kY2 * d.y * d.z,
            kY3 * (3.0f * d.z * d.z - 1.0f),
            kY2 * d.x * d.z,
            kY4 * (d.x * d.x - d.y * d.y)};
}

// The vector is allocated once and not freed, so the pointer held by the reset hook stays valid.
std::vector<LightProbes::Probe>& Probes() {
    static auto* probes = [] {
        auto* made = new std::vector<LightProbes::Probe>();
        Loop::AddResetHook([made] { made->clear(); });
        return made;
    }();
    return *probes;
}
}  // namespace

void SphericalHarmonicsL2::AddAmbientLight(const Color& c) {
    // Evaluate multiplies coefficient 0 by kY0, and the division cancels that: 0.5 is stored as
    // about 1.772 and evaluates to 0.5 again.
    for (int ch = 0; ch < 3; ++ch) (*this)(ch, 0) += c[ch] / kY0;
}

// Weights the light by the basis at its own direction. With colour and intensity 1, Evaluate gains
// about 0.716 along the direction, 0.239 opposite it and -0.119 at right angles, so results can be
// negative.
void SphericalHarmonicsL2::AddDirectionalLight(const Vector3& direction, const Color& c, float intensity) {
    const auto basis = Basis(direction);
    for (int ch = 0; ch < 3; ++ch)
        for (int i = 0; i < kCoefficients; ++i)
            (*this)(ch, i) += c[ch] * intensity * basis[static_cast<std::size_t>(i)];
}

Color SphericalHarmonicsL2::Evaluate(const Vector3& direction) const {
    const auto basis = Basis(direction);
    Color out(0, 0, 0, 1);
    for (int ch = 0; ch < 3; ++ch) {
        float sum = 0.0f;
        for (int i = 0; i < kCoefficients; ++i) sum += (*this)(ch, i) * basis[static_cast<std::size_t>(i)];
        out[ch] = sum;
    }
    return out;
}

void SphericalHarmonicsL2::Evaluate(std::span<const Vector3> directions, std::span<Color> results) const {
    const std::size_t n = std::min(directions.size(), results.size());
    for (std::size_t i = 0; i < n; ++i) results[i] = Evaluate(directions[i]);
}

SphericalHarmonicsL2 operator+(const SphericalHarmonicsL2& a, const SphericalHarmonicsL2& b) {
    SphericalHarmonicsL2 r = a;
    for (std::size_t i = 0; i < r.c_.size(); ++i) r.c_[i] += b.c_[i];
    return r;
}

SphericalHarmonicsL2 operator*(const SphericalHarmonicsL2& a, float s) {
    SphericalHarmonicsL2 r = a;
    for (float& v : r.c_) v *= s;
    return r;
}

void LightProbes::SetProbes(std::vector<Probe> probes) {
    Probes() = std::move(probes);
    SetCellCount(0);
}
const std::vector<LightProbes::Probe>& LightProbes::probes() {
    return Probes();
}

namespace {
double SquaredDistance(const Vector3& a, const Vector3& b) {
    const double x = static_cast<double>(a.x) - b.x, y = static_cast<double>(a.y) - b.y,
                 z = static_cast<double>(a.z) - b.z;
    return x * x + y * y + z * z;
}
}  // namespace

void LightProbes::GetInterpolatedProbe(const Vector3& position, SphericalHarmonicsL2& out) {
    out.Clear();
    const auto& probes = Probes();
    if (probes.empty()) {
        out.AddAmbientLight(RenderSettings::ambientLight());
        return;
    }
    // The weights are taken in double: in float, 1/d^2 overflows for a position within about
    // 1e-19 of a probe and d^2 itself for one about 1e19 from every probe, and either gives a
    // light that is not a number. In double both stay finite for every float position.
    double total = 0.0;
    // The first pass sums the inverse squares and returns early on a probe's own position, so the
    // second pass does not divide by zero. Of several probes at that spot the first wins.
    for (const auto& p : probes) {
        const double d2 = SquaredDistance(p.position, position);
        if (d2 <= 0.0) {
            out = p.sh;
            return;
        }
        total += 1.0 / d2;
    }
    // Dividing by total makes the weights sum to 1: distances 1 and 2 give 1 and 0.25, total 1.25,
    // hence weights 0.8 and 0.2.
    for (const auto& p : probes)
        out = out + p.sh * static_cast<float>(1.0 / SquaredDistance(p.position, position) / total);
}

namespace {
int& Cells() {
    static int* cells = [] {
        auto* made = new int(0);
        Loop::AddResetHook([made] { *made = 0; });
        return made;
    }();
    return *cells;
}
}  // namespace

int LightProbes::cellCount() {
    return Cells();
}

void LightProbes::SetCellCount(int cells) {
    Cells() = cells;
}

}  // namespace engine
