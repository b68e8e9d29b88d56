#pragma once
// Shared pieces of the action tests: an engine world with one actor, and a probe action that
// records what the timing hands it.

#include <vector>

#include "actions/action.h"
#include "actions/actor.h"
#include "engine/core/game_object.h"
#include "testing/engine_test.h"

namespace actiontest {

class ProbeAction : public olvex::ActionInterval {
  public:
    using ActionInterval::ActionInterval;
    void Start() override {
        ActionInterval::Start();
        ++starts;
    }
    void Step(float dt) override { steps.push_back(dt); }
    void StepRatio(float r) override { ratios.push_back(r); }
    float repeatsLeft() const { return repeatTimes; }

    int starts = 0;
    std::vector<float> steps;
    std::vector<float> ratios;
};

class ActorTest : public qmtest::EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        object = engine::GameObject::Create("actor");
        actor = object->AddComponent<olvex::Actor>();
    }
    // Attaches the action directly (no frame), as composites and the actor do.
    template <class T>
    T& Started(const std::shared_ptr<T>& a) {
        a->SetActor(actor);
        a->Start();
        return *a;
    }

    engine::GameObject* object = nullptr;
    olvex::Actor* actor = nullptr;
};

}  // namespace actiontest
