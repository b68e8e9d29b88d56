// 100 characters with one 8-bone chain each and two colliders per chain (a capsule and a plate),
// stepped at 60 Hz inside 30 Hz frames (two steps a frame) while the characters walk in circles:
// the cost of a whole frame and the allocations per frame (bench/alloc_counter.h counts every
// allocation; the goal is none).

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "actors/bone_chain.h"
#include "actors/bone_colliders.h"
#include "bench/alloc_counter.h"
#include "engine/anim/animator.h"
#include "engine/core/game_object.h"
#include "engine/loop/clock.h"
#include "engine/loop/loop.h"

namespace {

using engine::Vector3;

// Builds a grid of walking models, each with a hanging chain of nested bones and two colliders,
// then measures the whole frame loop over them. The constructor resets the loop, wires each chain
// to its root bone and colliders, and runs the warm-up frames. After that, Step() is the single
// entry point: it moves the models and then advances the loop, so the chains are driven from
// inside the loop and not called directly. The models live in the global loop, which a new crowd
// resets.
struct SwingingCrowd {
    std::vector<engine::GameObject*> models;
    std::vector<QM::BoneChain*> chains;
    int frame = 0;

    SwingingCrowd(int count, int bones) {
        engine::Loop::Reset(std::make_unique<engine::ManualClock>());
        for (int i = 0; i < count; ++i) {
            auto* model = engine::GameObject::Create("model");
            // Rows of ten, 3 units apart: model 37 starts at x = 21, z = 9.
            model->transform()->SetPosition({static_cast<float>(i % 10) * 3.0f, 0, static_cast<float>(i / 10) * 3.0f});
            model->AddComponent<engine::Animator>()->Play("run");
            engine::Transform* parent = model->transform();
            Vector3 local{0, 1.6f, -0.1f};
            engine::Transform* root = nullptr;
            for (int b = 0; b < bones; ++b) {
                auto* bone = engine::GameObject::Create("bone" + std::to_string(b))->transform();
                bone->SetParent(parent, false);
                bone->SetLocalPosition(local);
                // The first bone becomes the chain's root; each later bone is parented to the one
                // before it, giving a single unbranched line.
                if (!root) root = bone;
                parent = bone;
                // The first offset is from the model, the rest are from the previous bone. With 8
                // bones the last one rests at y = 1.6 - 7 * 0.12 = 0.76, z = -0.24.
                local = {0, -0.12f, -0.02f};
            }
            auto* body = engine::GameObject::Create("body")->transform();
            body->SetParent(model->transform(), false);
            body->SetLocalPosition({0, 1.0f, 0});
            auto* capsule = body->gameObject()->AddComponent<QM::BoneCapsuleCollider>();
            capsule->m_Radius = 0.2f;
            capsule->m_Height = 1.2f;
            auto* back = engine::GameObject::Create("back")->transform();
            back->SetParent(model->transform(), false);
            back->SetLocalPosition({0, 1.0f, -0.15f});
            auto* plate = back->gameObject()->AddComponent<QM::BonePlaneCollider>();
            plate->planeDirection = QM::BoneColliderBase::Direction::Z;
            plate->m_Height = 1.0f;
            plate->m_Weight = 0.6f;
            plate->reverse = true;
            auto* chain = model->AddComponent<QM::BoneChain>();
            chain->m_Root = root;
            chain->m_Radius = 0.03f;
            chain->m_Gravity = {0, -0.002f, 0};
            chain->m_Inert = 0.2f;
            chain->m_Colliders = {capsule, plate};
            models.push_back(model);
            chains.push_back(chain);
        }
        for (int i = 0; i < 60; ++i) Step();  // warm up: every list has grown
    }
    void Step() {
        // Four degrees a frame, so a lap takes 90 frames. The 0.1 steps cancel out over a lap and
        // the models do not drift away from their places in the grid.
        const float a = static_cast<float>(++frame) * 4.0f * 3.14159265f / 180.0f;
        for (auto* m : models) {
            m->transform()->SetPosition(m->transform()->position() + Vector3(std::cos(a), 0, std::sin(a)) * 0.1f);
            m->transform()->SetEulerAngles({0, static_cast<float>(frame) * 4.0f, 0});
        }
        // Runs after the models have moved, so this frame's simulation sees the new poses.
        engine::Loop::Step(1.0 / 30);
    }
};

void BM_BoneChainsOneFrame(benchmark::State& state) {
    SwingingCrowd crowd(static_cast<int>(state.range(0)), 8);
    long frames = 0;
    // Read after the crowd is built, which keeps setup and warm-up allocations out of the count.
    const long before = qmbench::Allocations();
    for (auto _ : state) {
        crowd.Step();
        ++frames;
    }
    const long allocs = qmbench::Allocations() - before;
    state.counters["allocs_per_frame"] = static_cast<double>(allocs) / static_cast<double>(frames);
    // Taken from the first chain, as all chains share the same frame times; needs a crowd of at
    // least one.
    state.counters["steps_per_frame"] = crowd.chains.front()->lastSteps();
}
BENCHMARK(BM_BoneChainsOneFrame)->Arg(100)->Unit(benchmark::kMicrosecond);

}  // namespace
