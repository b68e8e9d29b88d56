#include "actions/composite_actions.h"

#include <algorithm>
#include <random>
#include <typeinfo>

#include "actions/appearance_actions.h"
#include "fmt/format.h"

namespace olvex {
namespace {

std::mt19937& Rng() {
    static std::mt19937 rng{std::random_device{}()};
    return rng;
}

int DefaultIntBelow(int n) {
    return std::uniform_int_distribution<int>(0, n - 1)(Rng());
}

float DefaultFloatBetween(float lo, float hi) {
    if (hi < lo) std::swap(lo, hi);
    if (lo == hi) return lo;
    // nextafter makes the upper end reachable, as the range includes it.
    return std::uniform_real_distribution<float>(lo, std::nextafter(hi, hi + 1.0f))(Rng());
}

ActionList CloneAll(const ActionList& list) {
    ActionList out;
    out.reserve(list.size());
    for (const auto& a : list) out.push_back(a ? a->Clone() : nullptr);
    return out;
}

ActionList ReverseAll(const ActionList& list) {
    ActionList out;
    out.reserve(list.size());
    for (const auto& a : list) out.push_back(a ? a->Reverse() : nullptr);
    return out;
}

std::shared_ptr<ActionInterval> AsInterval(const ActionPtr& a) {
    auto i = std::dynamic_pointer_cast<ActionInterval>(a);
    if (!i) throw ActionError("ActionRepeat: the repeated action must be a timed action");
    return i;
}

// The owner's class name is only asked for on the way to the error, not on every step.
ActionInstant& Child(const ActionList& list, std::size_t i, const ActionInstant& owner) {
    // A composite without children (or stepped before its start) has no slot to read.
    if (i >= list.size()) [[unlikely]]
        throw ActionError(fmt::format("{}: there is no child action in slot {} ({} children)", owner.ClassName(), i,
                                      list.size()));
    if (!list[i]) ThrowMissingChild(owner.ClassName(), i);
    return *list[i];
}

}  // namespace

std::function<int(int)> ActionRandomSource::intBelow = DefaultIntBelow;
std::function<float(float, float)> ActionRandomSource::floatBetween = DefaultFloatBetween;

void ActionRandomSource::Reset() {
    intBelow = DefaultIntBelow;
    floatBetween = DefaultFloatBetween;
}

void ThrowMissingChild(const char* owner, std::size_t slot) {
    throw ActionError(fmt::format("{}: the child action in slot {} is missing", owner, slot));
}

// ---- StepPath ----

bool StepPath::PassesOn(const ActionInstant& a) {
    // Exact classes only: a class derived from these may step in its own way. The type records
    // are compared by address (one per class here; a class without one merely steps as itself).
    const std::type_info* t = &typeid(a);
    return t == &typeid(ActionSequence) || t == &typeid(ActionRepeat) || t == &typeid(ActionBlink);
}

bool StepPath::Take(ActionInstant& owner) {
    ActionInstant* c = owner.StepLink();
    if (!c || !c->running()) return false;
    int n = 0;
    for (;;) {
        links_[n++] = c;
        if (n == kLevels || !PassesOn(*c)) break;
        ActionInstant* next = c->StepLink();
        // A level whose link does not run steps as itself, the general way.
        if (!next || !next->running()) break;
        scales_[n - 1] = c->timeScale;
        c = next;
    }
    depth_ = n;
    work_ = links_[n - 1];
    version_ = ActionInstant::stepWayVersion_;
    return true;
}

bool StepPath::Step(ActionInstant& owner, float dt) {
    if (version_ != ActionInstant::stepWayVersion_ && !Take(owner)) return false;
    // The scaled time each level would hand on, multiplied in the same order.
    float d = owner.timeScale * dt;
    const int depth = depth_;
    for (int i = 0; i + 1 < depth; ++i) d = scales_[i] * d;
    work_->StepTimer(d);
    // Nothing on the way changed: every level's step would end here, its link running on.
    if (version_ != ActionInstant::stepWayVersion_) [[unlikely]]
        Finish(owner);
    return true;
}

void StepPath::Finish(ActionInstant& owner) {
    // Something on the way changed (a run ended, a callback stopped or started actions): each
    // level finishes as its own step would, the deepest first. Every level stays alive as it
    // does for nested calls (each is held by the one above it, the owner by its caller); the
    // path is copied first, as finishing may take a new one.
    const int depth = depth_;
    ActionInstant* links[kLevels];
    std::copy(links_, links_ + depth, links);
    for (int i = depth - 2; i >= 0; --i) links[i]->AfterLinkStep(*links[i + 1]);
    owner.AfterLinkStep(*links[0]);
}

// ---- ActionSequence ----

ActionSequence::ActionSequence(ActionPtr action1, ActionPtr action2)
    : ActionSequence(ActionList{std::move(action1), std::move(action2)}) {}

ActionSequence::ActionSequence(ActionList actionsList) : ActionInterval(0), actions(std::move(actionsList)) {}

ActionPtr ActionSequence::Clone() {
    return MakeAction<ActionSequence>(CloneAll(actions));
}

ActionPtr ActionSequence::Reverse() {
    ActionList rev = ReverseAll(actions);
    std::reverse(rev.begin(), rev.end());
    return MakeAction<ActionSequence>(std::move(rev));
}

ActionInstant& ActionSequence::ChildAt(int i) {
    return Child(actions, static_cast<std::size_t>(i), *this);
}

void ActionSequence::StartChild(int i) {
    // Taken before the slot's check: an empty slot leaves none, so the next step fails there
    // again instead of stepping the child before it.
    current_ = actions[static_cast<std::size_t>(i)];
    SetStepLink(current_.get());
    ActionInstant& c = ChildAt(i);
    c.SetActor(actor());
    c.Start();
}

void ActionSequence::Start() {
    if (actions.empty()) throw ActionError("Can start a sequence only when it has child actions");
    ActionInterval::Start();
    index = 0;
    StartChild(0);
    const int last = static_cast<int>(actions.size()) - 1;
    // A child that stops this sequence (a stop action) ends the walk at once.
    while (running() && !actions[index]->running() && index < last) {
        ++index;
        StartChild(index);
    }
}

void ActionSequence::StepTimer(float dt) {
    if (path_.Step(*this, dt)) [[likely]]
        return;
    StepGeneral(dt);
}

void ActionSequence::StepGeneral(float dt) {
    ActionInstant& cur = Current();
    if (!cur.running()) {
        StepOn(0);
        return;
    }
    cur.StepTimer(timeScale * dt);
    AfterLinkStep(cur);
}

void ActionSequence::AfterLinkStep(ActionInstant& cur) {
    if (Current().running()) return;
    StepOn(cur.running() ? 0.0f : cur.dtr());
}

void ActionSequence::StepOn(float carry) {
    const int last = static_cast<int>(actions.size()) - 1;
    while (running() && !actions[index]->running() && index < last) {
        ++index;
        StartChild(index);
        ActionInstant& next = *actions[index];
        if (carry > 0 && next.running()) {
            next.StepTimer(carry);
            if (!next.running()) carry = next.dtr();
        }
    }
    if (!running()) return;  // stopped from inside (a stop action)
    if (!actions[index]->running()) {
        Stop();
        SetDtr(carry);
    }
}

void ActionSequence::Stop() {
    ActionInterval::Stop();
    if (!actions.empty() && actions[index] && actions[index]->running()) actions[index]->Stop();
}

// ---- ActionParallel ----

ActionParallel::ActionParallel(ActionPtr action1, ActionPtr action2)
    : ActionParallel(ActionList{std::move(action1), std::move(action2)}) {}

ActionParallel::ActionParallel(ActionList actionsList) : ActionInterval(0), actions(std::move(actionsList)) {}

ActionPtr ActionParallel::Clone() {
    return MakeAction<ActionParallel>(CloneAll(actions));
}

ActionPtr ActionParallel::Reverse() {
    return MakeAction<ActionParallel>(ReverseAll(actions));
}

void ActionParallel::Start() {
    ActionInterval::Start();
    for (std::size_t i = 0; i < actions.size(); ++i) {
        ActionInstant& c = Child(actions, i, *this);
        c.SetActor(actor());
        c.Start();
    }
}

void ActionParallel::StepTimer(float dt) {
    bool any = false;
    for (std::size_t i = 0; i < actions.size(); ++i) {
        ActionInstant& c = Child(actions, i, *this);
        if (c.running()) c.StepTimer(timeScale * dt);
        any = any || c.running();
    }
    if (!any && running()) {
        Stop();
        SetDtr(0);
    }
}

void ActionParallel::Stop() {
    ActionInterval::Stop();
    for (auto& c : actions)
        if (c && c->running()) c->Stop();
}

// ---- ActionRandom ----

ActionRandom::ActionRandom(ActionPtr action1, ActionPtr action2)
    : ActionRandom(ActionList{std::move(action1), std::move(action2)}) {}

ActionRandom::ActionRandom(ActionList actionsList) : ActionInterval(0), actions(std::move(actionsList)) {}

ActionPtr ActionRandom::Clone() {
    return MakeAction<ActionRandom>(CloneAll(actions));
}

ActionPtr ActionRandom::Reverse() {
    return MakeAction<ActionRandom>(ReverseAll(actions));
}

void ActionRandom::Start() {
    if (actions.empty()) throw ActionError("Can start a random action only when it has child actions");
    ActionInterval::Start();
    index = ActionRandomSource::intBelow(static_cast<int>(actions.size()));
    ActionInstant& c = Child(actions, static_cast<std::size_t>(index), *this);
    c.SetActor(actor());
    c.Start();
}

void ActionRandom::StepTimer(float dt) {
    ActionInstant& c = Child(actions, static_cast<std::size_t>(index), *this);
    if (c.running()) {
        c.StepTimer(timeScale * dt);
        if (c.running()) return;
    }
    if (!running()) return;
    Stop();
    SetDtr(c.dtr());
}

void ActionRandom::Stop() {
    ActionInterval::Stop();
    if (!actions.empty() && actions[index]) actions[index]->Stop();
}

// ---- ActionRepeat ----

ActionRepeat::ActionRepeat(std::shared_ptr<ActionInterval> targetAction, int targetCount)
    : ActionInterval(0), action(std::move(targetAction)), count(targetCount) {}

ActionRepeat::ActionRepeat(std::shared_ptr<ActionInterval> targetAction)
    : ActionInterval(0), action(std::move(targetAction)), forever(true) {}

ActionPtr ActionRepeat::Clone() {
    auto child = AsInterval(action ? action->Clone() : nullptr);
    return forever ? MakeAction<ActionRepeat>(child) : MakeAction<ActionRepeat>(child, count);
}

ActionPtr ActionRepeat::Reverse() {
    auto child = AsInterval(action ? action->Reverse() : nullptr);
    return forever ? MakeAction<ActionRepeat>(child) : MakeAction<ActionRepeat>(child, count);
}

void ActionRepeat::Start() {
    if (!action) ThrowMissingChild(ClassName(), 0);
    // `action` is set by the constructors (a derived one's included) before any start.
    SetStepLink(action.get());
    ActionInterval::Start();
    action->SetActor(actor());
    action->Start();
    counter = 0;
}

void ActionRepeat::StepTimer(float dt) {
    // The link is `action` from the first start on; before it, a step has nothing to run.
    if (path_.Step(*this, dt)) [[likely]]
        return;
    StepOn();
}

void ActionRepeat::AfterLinkStep(ActionInstant& stepped) {
    if (stepped.running()) return;
    StepOn();
}

void ActionRepeat::StepOn() {
    if (!action) ThrowMissingChild(ClassName(), 0);
    if (!running()) return;
    if (!forever && counter >= count - 1) {
        float carry = action->dtr();
        Stop();
        SetDtr(carry);
        return;
    }
    float carry = action->dtr();
    action->SetActor(actor());
    action->Start();
    if (carry > 0) action->StepTimer(carry);
    ++counter;
}

void ActionRepeat::Stop() {
    ActionInterval::Stop();
    if (action && action->running()) action->Stop();
}

// ---- ActionDelay ----

ActionDelay::ActionDelay(float targetDuration)
    : ActionInterval(targetDuration), durationMin(targetDuration), durationMax(targetDuration) {}

ActionDelay::ActionDelay(float targetDuration, float targetDurationMax)
    : ActionInterval(targetDuration), durationMin(targetDuration), durationMax(targetDurationMax) {}

ActionPtr ActionDelay::Clone() {
    return MakeAction<ActionDelay>(durationMin, durationMax);
}

ActionPtr ActionDelay::Reverse() {
    throw ActionError(errors::kNotReversable);
}

void ActionDelay::Start() {
    ActionInterval::Start();
    if (durationMax != 0) SetDuration(ActionRandomSource::floatBetween(durationMin, durationMax));
}

// ---- ActionBlink ----

namespace {

std::shared_ptr<ActionDelay> BlinkWait(int blinks, float lo, float hi, bool ranged) {
    float b = static_cast<float>(blinks);
    return ranged ? std::make_shared<ActionDelay>(lo / b, hi / b) : std::make_shared<ActionDelay>(lo / b);
}

}  // namespace

ActionBlink::ActionBlink(int targetBlinks, float targetDuration)
    : ActionRepeat(nullptr, 2 * targetBlinks), durationMin(targetDuration), durationMax(targetDuration) {
    delay = std::make_shared<ActionDelay>(0.0f);
    blinkSeq = {std::make_shared<ActionToggleVisibility>(),
                BlinkWait(targetBlinks, targetDuration, 0, false)};
    action = std::make_shared<ActionSequence>(blinkSeq);
}

ActionBlink::ActionBlink(int targetBlinks, float targetDurationMin, float targetDurationMax)
    : ActionRepeat(nullptr, 2 * targetBlinks),
      durationMin(targetDurationMin),
      durationMax(targetDurationMax) {
    delay = std::make_shared<ActionDelay>(0.0f);
    blinkSeq = {std::make_shared<ActionToggleVisibility>(),
                BlinkWait(targetBlinks, targetDurationMin, targetDurationMax, true)};
    action = std::make_shared<ActionSequence>(blinkSeq);
}

ActionPtr ActionBlink::Clone() {
    if (durationMin == durationMax) return MakeAction<ActionBlink>(count / 2, durationMin);
    return MakeAction<ActionBlink>(count / 2, durationMin, durationMax);
}

ActionPtr ActionBlink::Reverse() {
    return Clone();
}

}  // namespace olvex
