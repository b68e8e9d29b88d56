/*
 * Easing curves map a progress value, nominally 0 to 1, to an eased value, and a lookup hands them
 * out by name. The curves are stateless and built from small power and bounce helpers. The first
 * lookup or name listing fills a shared map and a parallel name list, and later calls reuse both.
 * A name missing from the map resolves to a linear curve rather than an error.
 */
#include "host/easing.h"

#include <cmath>
#include <vector>

namespace QM {
namespace {

constexpr float kPi = 3.1415927f;
constexpr float c1 = 1.70158f;
constexpr float c2 = 2.5949094f;
// Must stay c1 + 1: EaseInBack and EaseOutBack reach their end values because c3 - c1 is 1.
constexpr float c3 = 2.70158f;
// This is 2π/3, so in the elastic curves an offset of 0.75 becomes a quarter turn, where the sine
// is ±1.
constexpr float c4 = 2.0943952f;
constexpr float c5 = 1.3962635f;

float Pow2(float e) {
    return std::pow(2.0f, e);
}

// Four parabolas share one steepness and meet at height 1. At x = 4/11 the first gives 7.5625 *
// 16/121 = 1, and the second, with y = -2/11, gives 0.25 + 0.75 = 1. Changing a threshold, centre
// or offset alone opens a jump.
float Bounce(float x) {
    constexpr float k = 7.5625f;
    if (x < 0.36363637f) return k * x * x;
    if (x < 0.72727275f) {
        float y = x - 0.54545456f;
        return k * y * y + 0.75f;
    }
    // This one threshold is compared in double precision.
    if (static_cast<double>(x) < 0.9090909090909091) {
        float y = x - 0.8181818f;
        return k * y * y + 0.9375f;
    }
    float y = x - 0.95454544f;
    return k * y * y + 0.984375f;
}

float Sq(float v) {
    return v * v;
}
float Cube(float v) {
    return v * v * v;
}

}  // namespace

std::map<std::string, Easing::EasingFunc, std::less<>>* Easing::funcLib = nullptr;
std::vector<std::string>* Easing::names = nullptr;
Easing::EasingFunc* Easing::linearFallback = nullptr;

float Easing::Linear(float x) {
    return x;
}
float Easing::BounceOut(float x) {
    return Bounce(x);
}
float Easing::EaseInQuad(float x) {
    return x * x;
}
float Easing::EaseOutQuad(float x) {
    return 1.0f - Sq(1.0f - x);
}
float Easing::EaseInOutQuad(float x) {
    // The halves meet at 0.5: the left gives 2 * 0.25 and the right 1 - 1/2. The cubic, quartic
    // and quintic versions follow the same scheme, with the left factor doubling per power.
    return x < 0.5f ? 2.0f * x * x : 1.0f - Sq(2.0f - 2.0f * x) / 2.0f;
}
float Easing::EaseInCubic(float x) {
    return Cube(x);
}
float Easing::EaseOutCubic(float x) {
    return 1.0f - Cube(1.0f - x);
}
float Easing::EaseInOutCubic(float x) {
    return x < 0.5f ? 4.0f * Cube(x) : 1.0f - Cube(2.0f - 2.0f * x) / 2.0f;
}
float Easing::EaseInQuart(float x) {
    return Sq(Sq(x));
}
float Easing::EaseOutQuart(float x) {
    return 1.0f - Sq(Sq(1.0f - x));
}
float Easing::EaseInOutQuart(float x) {
    return x < 0.5f ? 8.0f * Sq(Sq(x)) : 1.0f - Sq(Sq(2.0f - 2.0f * x)) / 2.0f;
}
float Easing::EaseInQuint(float x) {
    return Sq(Sq(x)) * x;
}
float Easing::EaseOutQuint(float x) {
    float v = 1.0f - x;
    return 1.0f - Sq(Sq(v)) * v;
}
float Easing::EaseInOutQuint(float x) {
    if (x < 0.5f) return 16.0f * Sq(Sq(x)) * x;
    float v = 2.0f - 2.0f * x;
    return 1.0f - Sq(Sq(v)) * v / 2.0f;
}
float Easing::EaseInSine(float x) {
    return 1.0f - std::cos(x * kPi / 2.0f);
}
float Easing::EaseOutSine(float x) {
    return std::sin(x * kPi / 2.0f);
}
float Easing::EaseInOutSine(float x) {
    return -(std::cos(kPi * x) - 1.0f) / 2.0f;
}
float Easing::EaseInExpo(float x) {
    // Zero is special-cased because the formula would leave 2^-10, about 0.001, instead of 0.
    return x == 0.0f ? 0.0f : Pow2(10.0f * x - 10.0f);
}
float Easing::EaseOutExpo(float x) {
    return x == 1.0f ? 1.0f : 1.0f - Pow2(-10.0f * x);
}
float Easing::EaseInOutExpo(float x) {
    if (x == 0.0f) return 0.0f;
    if (x == 1.0f) return 1.0f;
    return x < 0.5f ? Pow2(20.0f * x - 10.0f) / 2.0f : (2.0f - Pow2(-20.0f * x + 10.0f)) / 2.0f;
}
float Easing::EaseInCirc(float x) {
    // Past x = 1 the root's argument turns negative and the result is NaN, so callers must keep x
    // in range.
    return 1.0f - std::sqrt(1.0f - x * x);
}
float Easing::EaseOutCirc(float x) {
    return std::sqrt(1.0f - Sq(x - 1.0f));
}
float Easing::EaseInOutCirc(float x) {
    return x < 0.5f ? (1.0f - std::sqrt(1.0f - Sq(2.0f * x))) / 2.0f
                    : (std::sqrt(1.0f - Sq(2.0f - 2.0f * x)) + 1.0f) / 2.0f;
}
float Easing::EaseInElastic(float x) {
    // The exact endpoint tests matter here: at 0 the formula would give about -0.0005.
    if (x == 0.0f) return 0.0f;
    if (x == 1.0f) return 1.0f;
    return -Pow2(10.0f * x - 10.0f) * std::sin((10.0f * x - 10.75f) * c4);
}
float Easing::EaseOutElastic(float x) {
    if (x == 0.0f) return 0.0f;
    if (x == 1.0f) return 1.0f;
    return Pow2(-10.0f * x) * std::sin((10.0f * x - 0.75f) * c4) + 1.0f;
}
float Easing::EaseInOutElastic(float x) {
    if (x == 0.0f) return 0.0f;
    if (x == 1.0f) return 1.0f;
    if (x < 0.5f) return -(Pow2(20.0f * x - 10.0f) * std::sin((20.0f * x - 11.125f) * c5)) / 2.0f;
    return Pow2(-20.0f * x + 10.0f) * std::sin((20.0f * x - 11.125f) * c5) / 2.0f + 1.0f;
}
float Easing::EaseInBack(float x) {
    // The result dips below 0 early on, about -0.088 at x = 0.5, so users of the value must accept
    // results outside 0 to 1.
    return c3 * Cube(x) - c1 * x * x;
}
float Easing::EaseOutBack(float x) {
    return 1.0f + c3 * Cube(x - 1.0f) + c1 * Sq(x - 1.0f);
}
float Easing::EaseInOutBack(float x) {
    if (x < 0.5f) return Sq(2.0f * x) * ((c2 + 1.0f) * 2.0f * x - c2) / 2.0f;
    // Shifts the second half to run from -1 to 0; at x = 0.5, u = -1 gives (-1 + 2) / 2 = 0.5,
    // matching the first half.
    float u = 2.0f * x - 2.0f;
    return (Sq(u) * ((c2 + 1.0f) * u + c2) + 2.0f) / 2.0f;
}
float Easing::EaseInBounce(float x) {
    return 1.0f - Bounce(1.0f - x);
}
float Easing::EaseOutBounce(float x) {
    return Bounce(x);
}
float Easing::EaseInOutBounce(float x) {
    // Each half is a bounce at double speed and half height. For x = 0.25, Bounce(0.5) is
    // 0.765625, giving about 0.117.
    return x < 0.5f ? (1.0f - Bounce(1.0f - 2.0f * x)) / 2.0f : (1.0f + Bounce(2.0f * x - 1.0f)) / 2.0f;
}

void Easing::BuildEasingFuncLib() {
    funcLib = new std::map<std::string, EasingFunc, std::less<>>();
    names = new std::vector<std::string>();
    auto add = [](std::string name, float (*f)(float)) {
        // The copy into the list must come before the move below, which may leave name empty. The
        // list keeps registration order, while the map sorts by name.
        names->push_back(name);
        funcLib->emplace(std::move(name), EasingFunc(f));
    };
    add("Linear", &Linear);
    add("BounceOut", &BounceOut);
    add("EaseInQuad", &EaseInQuad);
    add("EaseOutQuad", &EaseOutQuad);
    add("EaseInOutQuad", &EaseInOutQuad);
    add("EaseInCubic", &EaseInCubic);
    add("EaseOutCubic", &EaseOutCubic);
    add("EaseInOutCubic", &EaseInOutCubic);
    add("EaseInQuart", &EaseInQuart);
    add("EaseOutQuart", &EaseOutQuart);
    add("EaseInOutQuart", &EaseInOutQuart);
    add("EaseInQuint", &EaseInQuint);
    add("EaseOutQuint", &EaseOutQuint);
    add("EaseInOutQuint", &EaseInOutQuint);
    add("EaseInSine", &EaseInSine);
    add("EaseOutSine", &EaseOutSine);
    add("EaseInOutSine", &EaseInOutSine);
    add("EaseInExpo", &EaseInExpo);
    add("EaseOutExpo", &EaseOutExpo);
    add("EaseInOutExpo", &EaseInOutExpo);
    add("EaseInCirc", &EaseInCirc);
    add("EaseOutCirc", &EaseOutCirc);
    add("EaseInOutCirc", &EaseInOutCirc);
    add("EaseInElastic", &EaseInElastic);
    add("EaseOutElastic", &EaseOutElastic);
    add("EaseInOutElastic", &EaseInOutElastic);
    add("EaseInBack", &EaseInBack);
    add("EaseOutBack", &EaseOutBack);
    add("EaseInOutBack", &EaseInOutBack);
    add("EaseInBounce", &EaseInBounce);
    add("EaseOutBounce", &EaseOutBounce);
    add("EaseInOutBounce", &EaseInOutBounce);
}

const Easing::EasingFunc& Easing::GetEasingFunc(std::string_view name) {
    if (!funcLib) BuildEasingFuncLib();
    // The transparent comparator std::less<> lets a string_view be searched without building a
    // std::string. Matching is case-sensitive, so "linear" is not found and takes the fallback.
    auto it = funcLib->find(name);
    if (it != funcLib->end()) return it->second;
    // The fallback is created once and kept, so the returned reference does not point at a
    // temporary.
    if (!linearFallback) linearFallback = new EasingFunc(&Linear);
    return *linearFallback;
}

const std::vector<std::string>& Easing::Names() {
    // Testing funcLib is enough for names too, since both are created together.
    if (!funcLib) BuildEasingFuncLib();
    return *names;
}

}  // namespace QM
