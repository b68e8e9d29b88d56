/*
 * Turns template text into an action tree in one recursive pass. A name becomes an asset path, the
 * text found there is parsed, and each object builds its children before itself, so a composite
 * receives a finished list. Two tables decide what can be built: the registry, a set of accepted
 * names that can be emptied and refilled, and the fixed dispatch table, which maps a name to the
 * code that builds it. A name must stand in both to give an action. Registry, init flag and loader
 * are shared by all callers and have no lock.
 */
#include "actions/action_factory.h"

#include <cmath>
#include <map>

#include <nlohmann/json.hpp>

#include "actions/appearance_actions.h"
#include "actions/composite_actions.h"
#include "actions/message_actions.h"
#include "actions/transform_actions.h"
#include "engine/assets/asset.h"
#include "resources/resources_manager.h"

namespace olvex {
namespace {

using json = nlohmann::json;

// Stays true after Clear, so the automatic Init in DeSerializeObject does not refill a registry
// that was emptied on purpose.
bool gHasInit = false;
ActionFactory::TextLoader gLoader;

// The values the timed builders share, in the order the action constructors take them after any
// argument of their own.
struct Common {
    float duration;
    MoveMethod method;
    float delay;
    float repeat;
};

Common ReadCommon(const json& o) {
    // Cuts the count toward zero: 2.7 gives 2, and -0.5 gives negative zero, which ActionInterval
    // treats as no repeat, not as an endless one.
    float rep = std::trunc(ActionFactory::GetFloat(o, "repeatTimes"));
    return {ActionFactory::GetFloat(o, "duration"), ActionFactory::GetMoveMethod(o),
            ActionFactory::GetFloat(o, "delay"), rep};
}

using Builder = std::function<ActionPtr(const json&, ActionList)>;

// The builder keeps only the reader's address and reads the object at each call, so one table
// entry serves all templates. The child list is ignored: children given to such an action are
// built and then dropped.
template <class T>
Builder Vec3Builder(engine::Vector3 (*read)(const json&)) {
    return [read](const json& o, ActionList) {
        Common c = ReadCommon(o);
        return std::make_shared<T>(read(o), c.duration, c.method, c.delay, c.repeat);
    };
}

// The key is captured as a pointer, not copied, so it must outlive the table; pass a string
// literal.
template <class T>
Builder FloatBuilder(const char* key) {
    return [key](const json& o, ActionList) {
        Common c = ReadCommon(o);
        return std::make_shared<T>(ActionFactory::GetFloat(o, key), c.duration, c.method, c.delay, c.repeat);
    };
}

template <class T>
Builder FadeBuilder() {
    return [](const json& o, ActionList) {
        Common c = ReadCommon(o);
        return std::make_shared<T>(c.duration, c.method, c.delay, c.repeat);
    };
}

// Colour channels missing from the object read as 0, alpha included.
template <class T>
Builder ColorBuilder() {
    return [](const json& o, ActionList) {
        Common c = ReadCommon(o);
        return std::make_shared<T>(ActionFactory::GetColor(o), c.duration, c.method, c.delay, c.repeat);
    };
}

// Built at the first call and never freed, so it stays usable while other static objects are
// destroyed. A new template kind needs an entry here and its name in Init's list.
const std::map<std::string, Builder, std::less<>>& Dispatch() {
    static const auto* table = new std::map<std::string, Builder, std::less<>>{
        {"ActionParallel",
         [](const json&, ActionList ch) { return std::make_shared<ActionParallel>(std::move(ch)); }},
        {"ActionSequence",
         [](const json&, ActionList ch) { return std::make_shared<ActionSequence>(std::move(ch)); }},
        {"ActionSendMessage",
         [](const json& o, ActionList) {
             // This text is sent when the key is absent; a key that is present but not a string
             // raises instead.
             std::string msg = "message";
             if (auto it = o.find("message"); it != o.end()) {
                 if (!it->is_string()) throw ActionError("Action template: \"message\" is not a text");
                 msg = it->get<std::string>();
             }
             return std::make_shared<ActionSendMessage>(msg, std::any{},
                                                        engine::SendMessageOptions::DontRequireReceiver);
         }},
        {"ActionDelay",
         [](const json& o, ActionList) {
             // Only the duration is read; delay, moveMethod and repeatTimes have no effect on this
             // type.
             return std::make_shared<ActionDelay>(ActionFactory::GetFloat(o, "duration"));
         }},
        {"ActionMoveTo", Vec3Builder<ActionMoveTo>(&ActionFactory::GetMove)},
        {"ActionMoveBy", Vec3Builder<ActionMoveBy>(&ActionFactory::GetMove)},
        {"ActionScaleTo", Vec3Builder<ActionScaleTo>(&ActionFactory::GetScale)},
        {"ActionScaleBy", Vec3Builder<ActionScaleBy>(&ActionFactory::GetScale)},
        {"ActionRotateTo", Vec3Builder<ActionRotateTo>(&ActionFactory::GetRotate)},
        {"ActionRotateBy", Vec3Builder<ActionRotateBy>(&ActionFactory::GetRotate)},
        {"ActionFadeIn", FadeBuilder<ActionFadeIn>()},
        {"ActionFadeOut", FadeBuilder<ActionFadeOut>()},
        {"ActionFadeBy", FloatBuilder<ActionFadeBy>("alpha")},
        {"ActionFadeTo", FloatBuilder<ActionFadeTo>("alpha")},
        {"ActionTintBy", ColorBuilder<ActionTintBy>()},
        {"ActionTintTo", ColorBuilder<ActionTintTo>()},
    };
    return *table;
}

// Removes each occurrence, so "ActionMoveToNode" and "ActionMoveTo" name the same class. The
// search restarts from the front after a cut, so a match formed by the joined ends goes too:
// "NoNodede" becomes "Node", then empty.
std::string RemoveNode(std::string s) {
    for (std::size_t p; (p = s.find("Node")) != std::string::npos;) s.erase(p, 4);
    return s;
}

// Replaces the first placeholder only; a pattern without one comes back unchanged.
std::string Format(std::string_view pattern, const std::string& name) {
    std::string out(pattern);
    auto p = out.find("{0}");
    if (p != std::string::npos) out.replace(p, 3, name);
    return out;
}

}  // namespace

std::set<std::string, std::less<>>& ActionFactory::Registry() {
    static auto* registry = new std::set<std::string, std::less<>>();
    return *registry;
}

void ActionFactory::Init(bool force) {
    if (!force && gHasInit) return;
    gHasInit = true;
    auto& r = Registry();
    // Cleared first so that a forced Init leaves exactly the names below, whatever the set held
    // before. Some of them, such as "ActionRepeat", have no dispatch entry: they are registered,
    // yet a template of that type gives null.
    r.clear();
    for (const char* n : {"ActionInstant",
                          "ActionInterval",
                          "ActionSequence",
                          "ActionParallel",
                          "ActionRandom",
                          "ActionRepeat",
                          "ActionDelay",
                          "ActionBlink",
                          "ActionMoveTo",
                          "ActionMoveBy",
                          "ActionScaleTo",
                          "ActionScaleBy",
                          "ActionRotateTo",
                          "ActionRotateBy",
                          "ActionBezierAbs",
                          "ActionBezierRel",
                          "ActionJumpBy",
                          "ActionJumpTo",
                          "ActionMoveForward",
                          "ActionSetPlace",
                          "ActionSetRotation",
                          "ActionSetDirection",
                          "ActionFadeTo",
                          "ActionFadeIn",
                          "ActionFadeOut",
                          "ActionFadeBy",
                          "ActionTintTo",
                          "ActionTintBy",
                          "ActionSetTint",
                          "ActionHide",
                          "ActionShow",
                          "ActionToggleVisibility",
                          "ActionSendMessage",
                          "ActionUpdateBetween",
                          "ActionLog",
                          "ActionStop",
                          "ActionSelectRoamingPoint"})
        r.insert(n);
}

void ActionFactory::Clear() {
    Registry().clear();
}

bool ActionFactory::hasInit() {
    return gHasInit;
}

bool ActionFactory::IsRegistered(std::string_view className) {
    return Registry().count(className) != 0;
}

void ActionFactory::SetTextLoader(TextLoader loader) {
    gLoader = std::move(loader);
}

ActionPtr ActionFactory::CreateActionByName(const std::string& name) {
    const std::string path = Format(fileDirFmt, name);
    std::optional<std::string> text;
    // A loader that is set replaces the facade entirely: when it returns no text the result is
    // null, without a second try through the facade.
    if (gLoader) {
        text = gLoader(path);
    } else if (auto asset = QM::ABTools::ResourcesManager::Load<engine::TextAsset>(path)) {
        text = asset->text();
    }
    // Absent text gives null, but text that is present and empty goes on to the parser and raises
    // as invalid JSON.
    if (!text) return nullptr;
    return DeSerializeObject(std::string_view(*text));
}

ActionPtr ActionFactory::DeSerializeObject(std::string_view text) {
    // The last argument turns off the parser's own exceptions; bad syntax comes back as a
    // discarded value, which is then reported as an ActionError.
    json obj = json::parse(text.begin(), text.end(), nullptr, false);
    if (obj.is_discarded()) throw ActionError("Action template is not valid JSON");
    return DeSerializeObject(obj, 0);
}

ActionPtr ActionFactory::DeSerializeObject(const json& obj, int depth) {
    if (!gHasInit) Init(false);
    // The root has depth 0, so objects at depths 0 to 64 are accepted and one at depth 65 raises.
    // This bounds the recursion below.
    if (depth > kMaxDepth) throw ActionError("Action template nests too deep");
    if (!obj.is_object()) throw ActionError("Action template is not a JSON object");
    auto type = obj.find("actionType");
    if (type == obj.end() || !type->is_string()) throw ActionError("Action template has no \"actionType\"");
    std::string cls = RemoveNode(type->get<std::string>());
    // Checked before the children are read, so the subtree of an unregistered type is skipped
    // whole, and malformed objects inside it raise nothing.
    if (!IsRegistered(cls)) return nullptr;

    ActionList children;
    // A "children" value that is not an array counts as absent.
    if (auto ch = obj.find("children"); ch != obj.end() && ch->is_array()) {
        for (const json& c : *ch) {
            // A child that builds nothing is left out: a composite cannot run an empty slot.
            if (ActionPtr a = DeSerializeObject(c, depth + 1)) children.push_back(std::move(a));
        }
    }
    // By now the children are built, so an error in one of them raises even when this type turns
    // out to have no builder.
    auto it = Dispatch().find(cls);
    if (it == Dispatch().end()) return nullptr;
    return it->second(obj, std::move(children));
}

// The default covers a missing key only; a key holding null, text or a boolean raises. Integers
// are accepted and converted.
float ActionFactory::GetFloat(const json& obj, const char* key, float def) {
    auto it = obj.find(key);
    if (it == obj.end()) return def;
    if (!it->is_number()) throw ActionError(std::string("Action template: \"") + key + "\" is not a number");
    return it->get<float>();
}

engine::Vector3 ActionFactory::GetMove(const json& o) {
    return {GetFloat(o, "moveX"), GetFloat(o, "moveY"), GetFloat(o, "moveZ")};
}
// An axis left out reads as 0, not 1.
engine::Vector3 ActionFactory::GetScale(const json& o) {
    return {GetFloat(o, "scaleX"), GetFloat(o, "scaleY"), GetFloat(o, "scaleZ")};
}
engine::Vector3 ActionFactory::GetRotate(const json& o) {
    return {GetFloat(o, "rotateX"), GetFloat(o, "rotateY"), GetFloat(o, "rotateZ")};
}
engine::Vector4 ActionFactory::GetColor(const json& o) {
    return {GetFloat(o, "r"), GetFloat(o, "g"), GetFloat(o, "b"), GetFloat(o, "a")};
}
// A fraction loses its decimals, and the number is not checked against the enum: 42 is passed on
// as it is, and ActionInterval::Ease treats values it does not know as linear.
MoveMethod ActionFactory::GetMoveMethod(const json& o) {
    auto it = o.find("moveMethod");
    if (it == o.end()) return MoveMethod::Linear;
    if (!it->is_number()) throw ActionError("Action template: \"moveMethod\" is not a number");
    return static_cast<MoveMethod>(it->get<std::int32_t>());
}

}  // namespace olvex
