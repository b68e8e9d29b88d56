// Area triggers: one poll of the trigger manager over n registered sphere areas, as a frame of
// the loop runs it (the poll interval is 0, so every frame polls). The player walks along the
// row of areas, so every poll sees an exit and an enter, and the enter handler removes the area
// behind it and registers it again: the walk must skip what a handler removed and still stay
// linear in the number of areas.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/log/log.h"
#include "engine/loop/loop.h"
#include "world/trigger.h"

namespace {

using engine::GameObject;
using engine::Vector3;

void BM_TriggerPoll(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    engine::Loop::Reset(std::make_unique<engine::ManualClock>());
    engine::Log::SetConsoleEnabled(false);
    GameObject* player = GameObject::Create("player");
    auto* mgr = GameObject::Create("triggers")->AddComponent<QM::TriggerManager>();
    mgr->SetMainPlayer(player);
    mgr->SetCheckDistanceDuring(0.0f);
    std::vector<GameObject*> areas;
    areas.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        GameObject* go = GameObject::Create("area" + std::to_string(i));
        go->transform()->SetPosition({static_cast<float>(i) * 2.0f, 0, 0});
        auto* r = go->AddComponent<QM::TriggerReceiver>();
        r->CreateCollider("Sphere", Vector3::zero(), {0.9f, 0, 0});
        areas.push_back(go);
    }
    for (int i = 0; i < n; ++i) {
        auto* r = areas[static_cast<std::size_t>(i)]->GetComponent<QM::TriggerReceiver>();
        GameObject* behind = areas[static_cast<std::size_t>((i + n - 1) % n)];
        r->OnEnterTrigger.Add([mgr, behind](Vector3) {
            mgr->RemoveTrigger(behind);
            mgr->AddTrigger(behind);
        });
        mgr->AddTrigger(areas[static_cast<std::size_t>(i)]);
    }
    engine::Loop::Step(1.0 / 30);  // the manager starts
    int at = 0;
    for (auto _ : state) {
        at = (at + 1) % n;
        player->transform()->SetPosition({static_cast<float>(at) * 2.0f, -1, 0});
        engine::Loop::Step(1.0 / 30);
    }
    engine::Loop::Reset(std::make_unique<engine::ManualClock>());
}

BENCHMARK(BM_TriggerPoll)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace
