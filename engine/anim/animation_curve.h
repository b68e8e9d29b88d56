#pragma once
// Animation curves: keyed float functions of time with cubic Hermite segments, as scenes store
// them for distributions, easing shapes and particle lifetimes.
//
// Contract: a value type, main thread as every asset. Keys stay sorted by time (adding a key
// with a time already present replaces that key's value and tangents). Evaluate allocates
// nothing; before the first key and after the last the curve holds the end value (clamped
// ends); a curve without keys evaluates to 0.

#include <vector>

namespace engine {

struct Keyframe {
    float time = 0.0f;
    float value = 0.0f;
    float inTangent = 0.0f;
    float outTangent = 0.0f;
};

class AnimationCurve {
  public:
    AnimationCurve() = default;
    explicit AnimationCurve(std::vector<Keyframe> keys);

    // A straight line from (t0, v0) to (t1, v1).
    static AnimationCurve Linear(float t0, float v0, float t1, float v1);
    // One value everywhere between t0 and t1 (and, clamped, beyond).
    static AnimationCurve Constant(float t0, float t1, float value);
    // An S-shaped ease from (t0, v0) to (t1, v1) with flat ends.
    static AnimationCurve EaseInOut(float t0, float v0, float t1, float v1);

    float Evaluate(float time) const;

    // Adds a key with flat tangents; returns its index.
    int AddKey(float time, float value);
    int AddKey(const Keyframe& key);
    void RemoveKey(int index);
    int length() const { return static_cast<int>(keys_.size()); }
    const std::vector<Keyframe>& keys() const { return keys_; }
    const Keyframe& operator[](int index) const { return keys_[static_cast<std::size_t>(index)]; }

  private:
    std::vector<Keyframe> keys_;
};

}  // namespace engine
