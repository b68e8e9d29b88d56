/*
 * Builds trigger colliders and tests the player's point against them, turning changes of inside or
 * outside into enter and exit handler calls. Registration puts an entry in a list and its iterator
 * in a map keyed by object address; the poll walks the list and asks each receiver's Contains for
 * the answer. Handlers run in the middle of that walk and may add, remove or destroy things, so
 * removal has two forms, and object handles are checked again after each handler. A collider must
 * exist before its object is registered.
 */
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
    // Starts as a zero-size box at the all-minus corner, which is why the loop begins at 1. The
    // bits of i pick the signs of the other seven: i = 5 is binary 101, giving +x, -y, +z.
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
    // The radius follows the larger scale of the two axes across the capsule, with signs dropped
    // so that mirrored objects work too.
    for (int i = 0; i < 3; ++i)
        if (i != axis) side = std::max(side, std::fabs(scale[i]));
    const float r = std::fabs(c.radius()) * side;
    // Height includes both round caps, so they come off first. Radius 0.5 and height 2 at scale 1
    // leave 1, half of it 0.5. With side scale 2 the radius is 1, nothing is left, and the shape
    // becomes a sphere; the max keeps the clamp's limits in order.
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
    // One size vector serves each shape: a box uses all of it, while x doubles as radius and y as
    // height. For a sphere the height is ignored.
    SetUpShapeCollider(gameObject(), Type, center, size, size.x, size.y);
}

bool TriggerReceiver::Contains(engine::Vector3 p) const {
    const engine::Transform* t = transform();
    switch (Type) {
        case TriggerType::Sphere: {
            auto* s = GetComponent<engine::SphereCollider>();
            if (!s) return false;
            engine::Vector3 c = t->position() + s->center();
            // Squared lengths spare a square root, and the strict test means a zero radius
            // contains nothing.
            return (p - c).sqrMagnitude() < s->radius() * s->radius();
        }
        case TriggerType::Box: {
            auto* b = GetComponent<engine::BoxCollider>();
            if (!b) return false;
            // These bounds are aligned to the world axes, so a turned box covers more than its own
            // volume: a unit cube turned 45 degrees about y reaches about 1.41 along x and z.
            if (!IsRotate) return WorldBounds(t, b->center(), b->size()).Contains(p);
            engine::Vector3 q = t->InverseTransformPoint(p);
            engine::Vector3 size = b->size();
            // Moves the box's lowest corner to the origin, so each axis is tested from 0 to size.
            // With size 2 and centre 0, a local x of -1 becomes 0 and 1 becomes 2, both inside.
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
    // The collider is checked only here, at registration. Contains looks it up again on every
    // test, so one removed later makes the receiver read as outside.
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
    // A repeated registration keeps the existing entry and its place in the order.
    if (Find(go) != triggers_.end()) return true;
    // An entry left under this address by an object destroyed without removal is not this one.
    if (auto stale = index_.find(go); stale != index_.end()) Drop(stale->second);
    triggers_.push_back(Entry{go, go, receiver, false});
    // List iterators stay valid while other entries come and go, so the index can hold them.
    index_[go] = std::prev(triggers_.end());
    return true;
}

bool TriggerManager::RemoveTrigger(engine::GameObject* go) {
    auto it = Find(go);
    if (it == triggers_.end()) return false;
    Drop(it);
    return true;
}

TriggerManager::Entries::iterator TriggerManager::Find(const engine::GameObject* go) {
    if (go == nullptr) return triggers_.end();
    auto it = index_.find(go);
    // The address may be a new object's where a destroyed one was registered: compare live.
    if (it == index_.end() || it->second->go.get() != go) return triggers_.end();
    return it->second;
}

void TriggerManager::Drop(Entries::iterator it) {
    // The index forgets the entry at once, even during a poll, so the object can be registered
    // again straight away under a new entry. Comparing iterators protects that newer entry from
    // the removal of an older one with the same key.
    if (auto at = index_.find(it->key); at != index_.end() && at->second == it) index_.erase(at);
    if (polling_) {
        it->removed = true;
        marked_ = true;
    } else {
        triggers_.erase(it);
    }
}

void TriggerManager::DropMarked() {
    marked_ = false;
    // Only the list needs work here, since Drop already took these entries out of the index.
    triggers_.remove_if([](const Entry& e) { return e.removed; });
}

std::vector<engine::GameObject*> TriggerManager::triggers() const {
    std::vector<engine::GameObject*> out;
    for (const auto& e : triggers_)
        if (!e.removed && e.go) out.push_back(e.go.get());
    return out;
}

void TriggerManager::Start() {
    StartRoutine(Poll());
}

engine::Routine TriggerManager::Poll() {
    // This handle lives in the coroutine's own frame, so it can still be tested after the manager
    // is gone.
    const engine::Ref<TriggerManager> self(this);
    while (true) {
        PollOnce();
        if (!self) co_return;  // a handler destroyed the manager
        co_await engine::WaitForSeconds{_checkDistanceDuring};
    }
}

void TriggerManager::PollOnce() {
    // Without a player no handler runs and IsEnter stays as it was, so the next player is compared
    // with the state the last one left.
    if (!_mainPlayer) {
        // Objects destroyed without being removed first read as none: forget them.
        for (auto it = triggers_.begin(); it != triggers_.end();) {
            // Taken before Drop, which erases at once outside a walk and would invalidate the
            // iterator.
            auto next = std::next(it);
            if (!it->go) Drop(it);
            it = next;
        }
        return;
    }
    // The point is read once, so a handler that moves the player does not affect the remaining
    // tests of this poll. With the default offset, a player at (3, 0, 5) is tested at (3, 1, 5).
    const engine::Vector3 p = _mainPlayer->transform()->position() + _mainPlayerOffset;
    // A handler may destroy this manager: after each one, only the handle is read.
    const engine::Ref<TriggerManager> self(this);
    struct Walk {
        const engine::Ref<TriggerManager>& self;
        // Runs on every way out of the walk, early returns included; otherwise polling_ would stay
        // set and later removals would only mark entries.
        ~Walk() {
            if (TriggerManager* m = self.get()) {
                m->polling_ = false;
                if (m->marked_) m->DropMarked();
            }
        }
    } walk{self};
    polling_ = true;
    // Entries are only marked while the walk runs, never erased, so its place in the list stays
    // valid; entries added by handlers lie past the count taken here and wait for the next poll.
    std::size_t left = triggers_.size();
    for (auto it = triggers_.begin(); left > 0; ++it, --left) {
        if (it->removed) continue;  // removed by a handler earlier in this poll
        // A live receiver has a live object: the object is read only to find the receiver again.
        TriggerReceiver* receiver = it->receiver.get();
        if (!receiver) {
            engine::GameObject* go = it->go.get();
            if (!go) {
                Drop(it);  // destroyed without being removed first (maybe by a handler just now)
                continue;
            }
            // The object outlived its receiver, so a replacement component is picked up. It brings
            // its own IsEnter, and a new one starts outside. With no replacement the entry stays
            // registered and is tried again next poll.
            receiver = go->GetComponent<TriggerReceiver>();
            if (!receiver) continue;
            it->receiver = receiver;
        }
        const bool inside = receiver->Contains(p);
        if (inside && !receiver->IsEnter()) {
            // Set before the handler, which may read the state or destroy the receiver; the
            // receiver is not touched afterwards.
            receiver->SetIsEnter(true);
            receiver->OnEnterTrigger(p);
        } else if (!inside && receiver->IsEnter()) {
            receiver->SetIsEnter(false);
            receiver->OnExitTrigger(p);
        } else {
            continue;
        }
        // The order matters: _mainPlayer is a member and may be read only once self shows that the
        // manager still exists.
        if (!self || !_mainPlayer) return;  // a handler took the manager or the player away
    }
}

}  // namespace QM
