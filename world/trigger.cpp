#include "world/trigger.h"

#include <algorithm>
#include <cmath>

#include "engine/core/game_object.h"
#include "engine/log/log.h"

namespace QM {
namespace {

template <class C>
C* TakeOrAdd(engine::GameObject* go) {
    if (C* c = go->GetComponent<C>()) return c;
    return go->AddComponent<C>();
}

// The collider's box in world space: its eight corners carried through the full transform.
engine::Bounds WorldBounds(const engine::Transform* t, engine::Vector3 center, engine::Vector3 size) {
    engine::Vector3 h = size * 0.5f;
    engine::Bounds b(t->TransformPoint(center - h), engine::Vector3::zero());
    for (int i = 1; i < 8; ++i) {
        engine::Vector3 corner(i & 1 ? h.x : -h.x, i & 2 ? h.y : -h.y, i & 4 ? h.z : -h.z);
        b.Encapsulate(t->TransformPoint(center + corner));
    }
    return b;
}

bool InsideCapsule(const engine::Transform* t, const engine::CapsuleCollider& c, engine::Vector3 p) {
    const engine::Vector3 scale = t->lossyScale();
    const int axis = c.direction();
    float side = 0;
    for (int i = 0; i < 3; ++i)
        if (i != axis) side = std::max(side, std::fabs(scale[i]));
    const float r = std::fabs(c.radius()) * side;
    const float halfStraight = std::max(0.0f, std::fabs(c.height()) * std::fabs(scale[axis]) - 2.0f * r) * 0.5f;
    engine::Vector3 local = engine::Vector3::zero();
    local[axis] = 1.0f;
    const engine::Vector3 dir = engine::Vector3::Normalize(t->TransformDirection(local));
    const engine::Vector3 centre = t->TransformPoint(c.center());
    // Nearest point of the capsule's inner segment.
    const float along = std::clamp(engine::Vector3::Dot(p - centre, dir), -halfStraight, halfStraight);
    const engine::Vector3 nearest = centre + dir * along;
    return (p - nearest).sqrMagnitude() <= r * r;
}

}  // namespace

TriggerType TriggerTypeFromText(const std::string& text) {
    if (text == "Box") return TriggerType::Box;
    if (text == "Sphere") return TriggerType::Sphere;
    return TriggerType::Capsule;
}

engine::Collider* SetUpShapeCollider(engine::GameObject* go, TriggerType type, engine::Vector3 center,
                                     engine::Vector3 boxSize, float radius, float height) {
    engine::Collider* made = nullptr;
    switch (type) {
        case TriggerType::Box:
            if (auto* box = TakeOrAdd<engine::BoxCollider>(go)) {
                box->SetSize(boxSize);
                made = box;
            }
            break;
        case TriggerType::Sphere:
            if (auto* sphere = TakeOrAdd<engine::SphereCollider>(go)) {
                sphere->SetRadius(radius);
                made = sphere;
            }
            break;
        case TriggerType::Capsule:
            if (auto* capsule = TakeOrAdd<engine::CapsuleCollider>(go)) {
                capsule->SetRadius(radius);
                capsule->SetHeight(height);
                made = capsule;
            }
            break;
    }
    if (!made) return nullptr;
    made->SetCenter(center);
    made->SetIsTrigger(true);
    return made;
}

void TriggerReceiver::CreateCollider(const std::string& type, engine::Vector3 center, engine::Vector3 size) {
    Type = TriggerTypeFromText(type);
    SetUpShapeCollider(gameObject(), Type, center, size, size.x, size.y);
}

bool TriggerReceiver::Contains(engine::Vector3 p) const {
    const engine::Transform* t = transform();
    switch (Type) {
        case TriggerType::Sphere: {
            auto* s = GetComponent<engine::SphereCollider>();
            if (!s) return false;
            engine::Vector3 c = t->position() + s->center();
            return (p - c).sqrMagnitude() < s->radius() * s->radius();
        }
        case TriggerType::Box: {
            auto* b = GetComponent<engine::BoxCollider>();
            if (!b) return false;
            if (!IsRotate) return WorldBounds(t, b->center(), b->size()).Contains(p);
            engine::Vector3 q = t->InverseTransformPoint(p);
            engine::Vector3 size = b->size();
            engine::Vector3 v = q + size * 0.5f - b->center();
            return v.x >= 0 && v.y >= 0 && v.z >= 0 && v.x <= size.x && v.y <= size.y && v.z <= size.z;
        }
        case TriggerType::Capsule: {
            auto* c = GetComponent<engine::CapsuleCollider>();
            return c && InsideCapsule(t, *c, p);
        }
    }
    return false;
}

// ---- TriggerManager ----

bool TriggerManager::AddTrigger(engine::GameObject* go) {
    if (!engine::IsAlive(go)) {
        engine::Log::Error("Trigger doesn't have TriggerReceiver.");
        return false;
    }
    auto* receiver = go->GetComponent<TriggerReceiver>();
    if (!receiver) {
        engine::Log::Error("Trigger doesn't have TriggerReceiver.");
        return false;
    }
    if (receiver->Type == TriggerType::Sphere && !go->GetComponent<engine::SphereCollider>()) {
        engine::Log::Error("Sphere trigger " + go->name() + " doesn't have a SphereCollider.");
        return false;
    }
    if (receiver->Type == TriggerType::Box && !go->GetComponent<engine::BoxCollider>()) {
        engine::Log::Error("Box trigger " + go->name() + " doesn't have a BoxCollider.");
        return false;
    }
    if (receiver->Type == TriggerType::Capsule && !go->GetComponent<engine::CapsuleCollider>()) {
        engine::Log::Error("Capsule trigger " + go->name() + " doesn't have a CapsuleCollider.");
        return false;
    }
    if (!Registered(go)) triggers_.emplace_back(go);
    return true;
}

bool TriggerManager::RemoveTrigger(engine::GameObject* go) {
    auto before = triggers_.size();
    triggers_.remove_if([go](const engine::Ref<engine::GameObject>& r) { return r.get() == go && go; });
    return triggers_.size() != before;
}

bool TriggerManager::Registered(const engine::GameObject* go) const {
    return std::any_of(triggers_.begin(), triggers_.end(),
                       [go](const engine::Ref<engine::GameObject>& r) { return r.get() == go; });
}

std::vector<engine::GameObject*> TriggerManager::triggers() const {
    std::vector<engine::GameObject*> out;
    for (const auto& r : triggers_)
        if (r) out.push_back(r.get());
    return out;
}

void TriggerManager::Start() {
    StartRoutine(Poll());
}

engine::Routine TriggerManager::Poll() {
    while (true) {
        PollOnce();
        co_await engine::WaitForSeconds{_checkDistanceDuring};
    }
}

void TriggerManager::PollOnce() {
    // Objects destroyed without being removed first read as none: forget them.
    triggers_.remove_if([](const engine::Ref<engine::GameObject>& r) { return !r; });
    if (!_mainPlayer) return;
    const engine::Vector3 p = _mainPlayer->transform()->position() + _mainPlayerOffset;
    const std::vector<engine::Ref<engine::GameObject>> snapshot(triggers_.begin(), triggers_.end());
    for (const auto& ref : snapshot) {
        engine::GameObject* go = ref.get();
        // A handler earlier in this poll may have destroyed or removed it.
        if (!go || !Registered(go)) continue;
        auto* receiver = go->GetComponent<TriggerReceiver>();
        if (!receiver) continue;
        const bool inside = receiver->Contains(p);
        if (inside && !receiver->IsEnter()) {
            receiver->SetIsEnter(true);
            receiver->OnEnterTrigger(p);
        } else if (!inside && receiver->IsEnter()) {
            receiver->SetIsEnter(false);
            receiver->OnExitTrigger(p);
        }
        if (!_mainPlayer) return;  // a handler took the player away
    }
}

}  // namespace QM
