/*
 * Builds a tree of shared action objects in Start and attaches it to the actor, with a parallel
 * group nested in a sequence and the sequence inside a repeat. The last two steps send messages by
 * name, which reach this class through callbacks registered under the same names.
 */
#include "tools/actor_sample_actions.h"

#include "actions/appearance_actions.h"
#include "actions/composite_actions.h"
#include "actions/message_actions.h"
#include "actions/transform_actions.h"
#include "engine/log/log.h"

namespace QM {

using namespace olvex;
using engine::Vector2;
using engine::Vector3;
using engine::Vector4;

void ActorSampleActions::Start() {
    // Built separately so that it can stand as a single step of the sequence; its three parts are
    // each given 1.0f.
    auto parallel = std::make_shared<ActionParallel>(ActionList{
        std::make_shared<ActionMoveBy>(Vector3(10, 10, 0), 1.0f),
        std::make_shared<ActionRotateBy>(Vector3(90, 90, 0), 1.0f),
        std::make_shared<ActionTintBy>(Vector4(-50, 50, -150, 0), 1.0f),
    });
    // List order is playing order, so moving an entry changes what the later steps start from.
    auto sequence = std::make_shared<ActionSequence>(ActionList{
        std::make_shared<ActionFadeIn>(2.0f),
        parallel,
        std::make_shared<ActionScaleBy>(Vector3(2, 2, 1), 1.0f),
        std::make_shared<ActionScaleBy>(Vector3(0.5f, 0.5f, 2), 1.0f),
        std::make_shared<ActionDelay>(1.0f),
        std::make_shared<ActionBlink>(5, 0.1f, 0.4f),
        std::make_shared<ActionDelay>(1.0f),
        std::make_shared<ActionDelay>(1.0f),
        std::make_shared<ActionJumpBy>(Vector3(-10, 0, 0), 1.0f, 4, 1.0f),
        std::make_shared<ActionJumpTo>(Vector3(10, 10, 10), 1.0f, 3, 1.0f),
        std::make_shared<ActionRotateBy>(Vector3(90, 0, 0), 1.0f),
        std::make_shared<ActionJumpBy>(Vector3(-10, 0, 0), 1.0f, 2, 1.0f),
        std::make_shared<ActionDelay>(0.5f),
        std::make_shared<ActionBezierRel>(Vector2(5, 0), Vector2(5, -10), Vector2(0, -10), 2.0f),
        std::make_shared<ActionScaleTo>(Vector3(2, 2, 2), 1.0f),
        std::make_shared<ActionRotateTo>(Vector3(0, 0, 0), 1.0f),
        std::make_shared<ActionFadeOut>(2.0f),
        std::make_shared<ActionSetTint>(Vector4(67, 105, 181, 0)),
        std::make_shared<ActionSendMessage>("MessageHello"),
        std::make_shared<ActionSendMessage>("MessageHelloTo", std::any(std::string("world"))),
    });
    // One sequence object serves all five rounds, so both messages are sent once per round.
    AttachAction(std::make_shared<ActionRepeat>(sequence, 5));
    // The name must match the ActionSendMessage string exactly. The callback captures this, so it
    // may only be called while the actor exists.
    AddMethodToCache(NamedCallback<void()>{"MessageHello", [this] { MessageHello(); }});
    // The parameter is std::string because the action wraps a std::string in std::any; a bare
    // literal there would be stored as const char*, a different type.
    AddMethodToCache(NamedCallback<void(std::string)>{"MessageHelloTo",
                                                      [this](std::string who) { MessageHelloTo(who); }});
}

void ActorSampleActions::MessageHello() {
    engine::Log::Info("Hello!");
}

void ActorSampleActions::MessageHelloTo(const std::string& who) {
    // The sequence passes "world", which logs "Hello world!".
    engine::Log::Info("Hello " + who + "!");
}

}  // namespace QM
