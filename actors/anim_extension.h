#pragma once
// AnimExtension: path helpers for scripts and characters: Bezier sampling, path tweens, scene
// lookups and debug lines. Static, main thread only.

#include <memory>
#include <string>
#include <vector>

#include "engine/math/math.h"
#include "engine/scenes/scene_manager.h"
#include "engine/tween/tween.h"

namespace engine {
class GameObject;
class Transform;
}  // namespace engine

namespace QM {

class AnimExtension {
  public:
    // (time, duration, overshoot, period) to the eased time; the helpers pass (t, 1, 1, 1).
    using EaseFunction = engine::EaseFunction;
    using TweenCallback = std::function<void()>;

    // The point of the Bezier curve of points at t, as a one-element array (de Casteljau). One
    // point gives that point; no points give an empty array.
    static std::vector<engine::Vector3> Lerp(const std::vector<engine::Vector3>& points, float t);
    // Samples of the curve about ten per second of time: s = k / (10 * time) for k = 0, 1, ... while
    // s <= 1, counted in whole steps so that the sample at s = 1 is never lost to rounding; each
    // taken at ease(s, 1, 1, 1) (s itself without an ease).
    static std::vector<engine::Vector3> GetBezierPath(const std::vector<engine::Vector3>& points, float time,
                                                      const EaseFunction& ease);
    // The first root object of the scene with exactly this name, or null.
    static engine::GameObject* FindGameObjectInScene(const engine::Scene& scene, const std::string& name);
    // The line "debug_line:" + lineName in the active scene (made on first use) through points.
    static void DrawLine(const std::vector<engine::Vector3>& points, engine::Color color, const std::string& lineName);
    // A sequence of 0.1 s local moves to points[1], points[2], ... then callback.
    static std::shared_ptr<engine::Sequence> DOPath(engine::Transform* transform,
                                                    const std::vector<engine::Vector3>& points,
                                                    TweenCallback callback);
    // A local Catmull-Rom path tween through the curve's samples, lasting time.
    static std::shared_ptr<engine::PathTweener> DOBezierPath(engine::Transform* transform,
                                                             const std::vector<engine::Vector3>& points, float time);
    static std::shared_ptr<engine::PathTweener> DOBezierPath(engine::Transform* transform,
                                                             const std::vector<engine::Vector3>& points, float time,
                                                             const EaseFunction& ease);

    static constexpr const char* kDebugLineMaterial = "Assets/Resources/Common/Materials/k7_debug_line.mat";
};

}  // namespace QM
