/*
 * Samples Bezier curves into point lists, builds move and path tweens from point lists, and draws
 * named debug lines in the active scene. GetBezierPath takes its samples through Lerp, and both
 * DOBezierPath overloads end in a tween over those samples. The class holds no state of its own,
 * so DrawLine finds an earlier line again by its object's name.
 */
#include "actors/anim_extension.h"

#include <cmath>

#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"
#include "engine/log/log.h"
#include "engine/render/line_renderer.h"
#include "resources/resources_manager.h"

namespace QM {

using engine::Vector3;

namespace {
// Ten samples a second: paths of up to about 2.8 hours. A longer time is a caller's mistake, and
// its sample count would not even fit the integer it is counted in.
constexpr long kMaxBezierSteps = 100000;
}  // namespace

std::vector<Vector3> AnimExtension::Lerp(const std::vector<Vector3>& points, float t) {
    if (points.empty()) return {};
    std::vector<Vector3> p = points;
    while (p.size() > 1) {
        // Each pass blends neighbours and drops the last entry: x values 0, 2, 8 at t = 0.5 become
        // 1, 5 and then 3. Going upwards allows work in place, since p[i + 1] still holds its old
        // value when read. Unclamped, so an ease that overshoots 1 runs past the end point.
        for (size_t i = 0; i + 1 < p.size(); ++i) p[i] = Vector3::LerpUnclamped(p[i], p[i + 1], t);
        p.pop_back();
    }
    return p;
}

std::vector<Vector3> AnimExtension::GetBezierPath(const std::vector<Vector3>& points, float time,
                                                  const EaseFunction& ease) {
    std::vector<Vector3> out;
    // The negated test also turns away NaN. Empty points must stop here because front() is taken
    // of each Lerp result below.
    if (points.empty() || !(time > 0) || !std::isfinite(time)) return out;
    // Whole steps of 1 / (10 time): k runs to the last step that does not pass 1 (a time such as
    // 0.7, not exact in single precision, still gets its step onto 1).
    const double perStep = 1.0 / (10.0 * time);
    // A time of 0.7 gives about 6.9999999, which the 1e-4 lifts to 7 steps and so eight samples. A
    // time of 0.05 gives 0 steps and just the sample at s = 0.
    const double wholeSteps = std::floor(10.0 * time + 1e-4);
    if (wholeSteps > kMaxBezierSteps) {
        engine::Log::Error("[AnimExtension] GetBezierPath: a time of " + std::to_string(time) +
                           " s needs more than " + std::to_string(kMaxBezierSteps) + " samples; no path");
        return out;
    }
    const long steps = static_cast<long>(wholeSteps);
    out.reserve(static_cast<size_t>(steps) + 1);
    for (long k = 0; k <= steps; ++k) {
        float s = std::fmin(1.0f, static_cast<float>(k * perStep));
        float e = ease ? ease(s, 1, 1, 1) : s;
        out.push_back(Lerp(points, e).front());
    }
    return out;
}

engine::GameObject* AnimExtension::FindGameObjectInScene(const engine::Scene& scene, const std::string& name) {
    if (!scene.IsValid()) return nullptr;
    for (engine::GameObject* go : engine::World::RootObjects(scene.handle))
        if (go->alive() && go->name() == name) return go;
    return nullptr;
}

void AnimExtension::DrawLine(const std::vector<Vector3>& points, engine::Color color, const std::string& lineName) {
    const std::string name = "debug_line:" + lineName;
    // The lookup covers root objects only, so a line object moved under a parent is not found and
    // a second one is made.
    engine::GameObject* go = FindGameObjectInScene(engine::SceneManager::GetActiveScene(), name);
    if (!go) go = engine::GameObject::Create(name);
    auto* line = go->GetComponent<engine::LineRenderer>();
    if (!line) {
        line = go->AddComponent<engine::LineRenderer>();
        line->startWidth = 0.05f;
        line->endWidth = 0.05f;
        line->material = ABTools::ResourcesManager::Load<engine::Material>(kDebugLineMaterial);
    }
    line->startColor = color;
    line->endColor = color;
    line->SetPositions(points);
}

std::shared_ptr<engine::Sequence> AnimExtension::DOPath(engine::Transform* transform,
                                                        const std::vector<Vector3>& points, TweenCallback callback) {
    auto seq = engine::Tweens::Sequence();
    // points[0] is skipped: the first move starts from wherever the transform is. With fewer than
    // two points the sequence holds just the callback.
    for (size_t i = 1; i < points.size(); ++i) seq->Append(engine::DOLocalMove(transform, points[i], 0.1f, false));
    seq->AppendCallback(std::move(callback));
    return seq;
}

std::shared_ptr<engine::PathTweener> AnimExtension::DOBezierPath(engine::Transform* transform,
                                                                 const std::vector<Vector3>& points, float time) {
    return DOBezierPath(transform, points, time, [](float t, float d, float, float) { return t / d; });
}

std::shared_ptr<engine::PathTweener> AnimExtension::DOBezierPath(engine::Transform* transform,
                                                                 const std::vector<Vector3>& points, float time,
                                                                 const EaseFunction& ease) {
    // time serves twice: it sets the number of samples and the length of the tween. The ease
    // shapes how the samples are spaced.
    auto path = engine::DOLocalPath(transform, GetBezierPath(points, time, ease), time, engine::PathType::CatmullRom,
                                    engine::PathMode::Full3D, 10);
    return path;
}

}  // namespace QM
