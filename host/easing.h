#pragma once
// The table of 32 named easing curves. Settings and scripts name a curve by text; the lookup
// hands out one callback object per name, created once, so holders may keep it for ever.
// Main thread only (the lazy build is not guarded).

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace QM {

class Easing {
  public:
    using EasingFunc = std::function<float(float)>;

    // The curve of that name (exact match), or the Linear curve for any other name. Never empty;
    // the same name always gives the same object.
    static const EasingFunc& GetEasingFunc(std::string_view name);

    // Names in the table's insertion order (32 entries).
    static const std::vector<std::string>& Names();

    static float Linear(float x);
    static float BounceOut(float x);
    static float EaseInQuad(float x);
    static float EaseOutQuad(float x);
    static float EaseInOutQuad(float x);
    static float EaseInCubic(float x);
    static float EaseOutCubic(float x);
    static float EaseInOutCubic(float x);
    static float EaseInQuart(float x);
    static float EaseOutQuart(float x);
    static float EaseInOutQuart(float x);
    static float EaseInQuint(float x);
    static float EaseOutQuint(float x);
    static float EaseInOutQuint(float x);
    static float EaseInSine(float x);
    static float EaseOutSine(float x);
    static float EaseInOutSine(float x);
    static float EaseInExpo(float x);
    static float EaseOutExpo(float x);
    static float EaseInOutExpo(float x);
    static float EaseInCirc(float x);
    static float EaseOutCirc(float x);
    static float EaseInOutCirc(float x);
    static float EaseInElastic(float x);
    static float EaseOutElastic(float x);
    static float EaseInOutElastic(float x);
    static float EaseInBack(float x);
    static float EaseOutBack(float x);
    static float EaseInOutBack(float x);
    static float EaseInBounce(float x);
    static float EaseOutBounce(float x);
    static float EaseInOutBounce(float x);

  private:
    static void BuildEasingFuncLib();
    static std::map<std::string, EasingFunc, std::less<>>* funcLib;
    static std::vector<std::string>* names;
    static EasingFunc* linearFallback;
};

}  // namespace QM
