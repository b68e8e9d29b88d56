#pragma once
// Area triggers: a TriggerReceiver describes a region of its object by a shape kind and the
// matching trigger collider, and carries enter and exit handlers; the TriggerManager tests one
// point of the main player against every registered shape itself, from the colliders'
// parameters, every CheckDistanceDuring seconds of game time (no physics events).
//
// Contract (main thread only):
//  1. Enter and exit are edge-triggered: the receiver's IsEnter changes first, then the handler
//     runs with the test point. The inside state lives in the receiver, so it survives removal
//     and re-registration.
//  2. The poll walks the registered objects in registration order; an object removed by a
//     handler earlier in the same poll is not tested (nor when it was registered again since),
//     one added takes part from the next poll. Destroyed objects are skipped and dropped from
//     the list. A poll costs one pass over the list: registration, removal and the skip test
//     are constant time, through an index of the list's entries by object.
//  3. Shapes (inclusive limits unless said): sphere, strictly inside its radius around the
//     object's position plus its centre; box, inside the collider's world bounds, or with
//     IsRotate inside the box in its own rotated and scaled space; capsule, within the radius of
//     the segment along the capsule's axis through its rotated centre, both scaled, so the test
//     matches the collider's shape.
//  4. The poll starts when the manager starts: a poll at once, then a pause, and so on.

#include <cstdint>
#include <list>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/loop/routine.h"
#include "engine/math/math.h"
#include "engine/physics/physics.h"
#include "world/multicast.h"

namespace QM {

enum class TriggerType : std::int32_t { Box = 1, Sphere = 2, Capsule = 3 };

// "Box" and "Sphere" exactly; anything else is a capsule.
TriggerType TriggerTypeFromText(const std::string& text);

// Takes or adds the object's collider of the shape and sets it up as a trigger: centre, and box
// size, or radius (sphere), or radius and height (capsule). Null when the object refuses it.
engine::Collider* SetUpShapeCollider(engine::GameObject* go, TriggerType type, engine::Vector3 center,
                                     engine::Vector3 boxSize, float radius, float height);

class TriggerReceiver : public engine::Component {
  public:
    using EnterTriggerHandle = Multicast<engine::Vector3>;
    using ExitTriggerHandle = Multicast<engine::Vector3>;

    EnterTriggerHandle OnEnterTrigger;
    ExitTriggerHandle OnExitTrigger;
    TriggerType Type = TriggerType::Sphere;
    bool IsRotate = false;

    bool IsEnter() const { return _isEnter; }
    void SetIsEnter(bool v) { _isEnter = v; }

    // Raise the handlers without changing IsEnter.
    void EnterTrigger(engine::Vector3 position) { OnEnterTrigger(position); }
    void ExitTrigger(engine::Vector3 position) { OnExitTrigger(position); }
    // Sets Type from the text and takes or adds its collider as a trigger: box of that size;
    // sphere of radius size.x; capsule of radius size.x and height size.y. IsRotate is kept.
    void CreateCollider(const std::string& type, engine::Vector3 center, engine::Vector3 size);

    // Whether the world point is inside the receiver's shape (false without its collider).
    bool Contains(engine::Vector3 p) const;

  private:
    bool _isEnter = false;
};

class TriggerManager : public engine::Component {
  public:
    // False (with an error) when the object lacks its receiver or the collider of its shape;
    // true when registered, also when it already was.
    bool AddTrigger(engine::GameObject* go);
    // True when it was registered.
    bool RemoveTrigger(engine::GameObject* go);
    float CheckDistanceDuring() const { return _checkDistanceDuring; }
    // The next pause uses the new interval.
    void SetCheckDistanceDuring(float seconds) { _checkDistanceDuring = seconds; }
    void SetMainPlayer(engine::GameObject* player) { _mainPlayer = player; }
    engine::Vector3 mainPlayerOffset() const { return _mainPlayerOffset; }
    // Registered objects in order (dead ones dropped at the next poll).
    std::vector<engine::GameObject*> triggers() const;

    void Start() override;

  private:
    // One registration. A removal while a poll walks the list only marks the entry (the walk
    // holds its place in the list); the poll drops marked entries when it ends.
    struct Entry {
        engine::Ref<engine::GameObject> go;
        const engine::GameObject* key = nullptr;  // the index's key, kept for when go is gone
        // The object's receiver as last found; looked up again once it is gone.
        engine::Ref<TriggerReceiver> receiver;
        bool removed = false;
    };
    using Entries = std::list<Entry>;

    engine::Routine Poll();
    void PollOnce();
    // The live entry of the object, or none.
    Entries::iterator Find(const engine::GameObject* go);
    void Drop(Entries::iterator it);
    void DropMarked();

    Entries triggers_;
    std::unordered_map<const engine::GameObject*, Entries::iterator> index_;
    bool polling_ = false;
    bool marked_ = false;  // entries were marked during the poll
    float _checkDistanceDuring = 0.2f;
    engine::Ref<engine::GameObject> _mainPlayer;
    engine::Vector3 _mainPlayerOffset{0, 1, 0};
};

}  // namespace QM
