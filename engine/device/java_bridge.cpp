/*
 * Simulates the Java side of the app in-process. Calls made through JavaObject and JavaClass end
 * in SimulatedActivity::Invoke, which records them, looks for a declared method with exactly the
 * same signature and runs its handler, or throws JavaException. Static fields are read from a
 * separate table. In the other direction, SendMessage queues text for a named game object, and
 * DeliverMessages, hooked to the early update phase, hands it to that object's receivers. All of
 * this shares one state built with default declarations on first use, and only the message queue
 * in it is guarded by a lock.
 */
#include "engine/device/java_bridge.h"

#include <deque>
#include <map>
#include <mutex>

#include "engine/core/game_object.h"
#include "engine/log/log.h"
#include "engine/loop/loop.h"

namespace engine {
namespace {

// Name, parameter types and isStatic together identify an overload. An empty handler is allowed
// and means the call succeeds with a void result.
struct MethodDecl {
    std::string name;
    std::vector<JavaType> params;
    bool isStatic = false;
    SimulatedActivity::Handler handler;
};

struct PendingMessage {
    std::string object;
    std::string method;
    std::string text;
};

// Apart from the queue, nothing here is locked, so the tables and the call record must stay on one
// thread. The std::less<> comparators let the maps be searched by string_view without building a
// string.
struct BridgeState {
    std::map<std::string, std::vector<MethodDecl>, std::less<>> classes;
    std::map<std::string, std::map<std::string, JavaValue, std::less<>>, std::less<>> statics;
    std::vector<JavaCall> calls;
    std::mutex queueLock;  // SendMessage may come from any thread
    std::deque<PendingMessage> queue;
};

void InstallDefaults(BridgeState& s);

// The state is created on first use and never deleted, so it outlives static destruction.
// InstallDefaults takes it as an argument because calling S() from inside this initializer would
// re-enter it.
BridgeState& S() {
    static BridgeState* state = [] {
        auto* st = new BridgeState();
        InstallDefaults(*st);
        Loop::AddResetHook([] { SimulatedActivity::Reset(); });
        Loop::AddHook(FramePhase::EarlyUpdate, [] { SimulatedActivity::DeliverMessages(); });
        return st;
    }();
    return *state;
}

// Builds the parameter list for error messages: {String, Int} gives "(String, int)".
std::string Signature(const std::vector<JavaType>& types) {
    std::string s = "(";
    for (std::size_t i = 0; i < types.size(); ++i) {
        if (i) s += ", ";
        s += TypeName(types[i]);
    }
    return s + ")";
}

// Declaring a signature again only replaces its handler, which is how Declare can give a default
// method an answer. A different parameter list or isStatic value adds an overload beside the
// existing ones.
void Add(BridgeState& s, std::string cls, std::string method, std::vector<JavaType> params, bool isStatic,
         SimulatedActivity::Handler h) {
    auto& methods = s.classes[cls];
    for (auto& m : methods) {
        if (m.name == method && m.params == params && m.isStatic == isStatic) {
            m.handler = std::move(h);
            return;
        }
    }
    methods.push_back({std::move(method), std::move(params), isStatic, std::move(h)});
}

// The application activity's methods that the host calls: the publisher SDK's entry points and
// the activity's own static helpers. What they answer is up to whoever drives the simulation.
void InstallDefaults(BridgeState& s) {
    using T = JavaType;
    const std::string a = SimulatedActivity::kActivityClass;
    const T S = T::String;
    // The empty handlers still matter: a declared method answers void, while an undeclared one
    // makes Invoke throw.
    Add(s, a, "initSdk", {S, S, S}, false, {});
    Add(s, a, "sdkLogin", {}, false, {});
    Add(s, a, "sdkLogout", {}, false, {});
    // Argument types are compared exactly, with no widening. The seventh argument must be a float,
    // and passing a double ends in NoSuchMethodError.
    Add(s, a, "paymentDefault", {S, S, S, S, S, S, T::Float, S, S}, false, {});
    Add(s, a, "selectGameServer", {S, S}, false, {});
    Add(s, a, "createGameRole", {S, S, S, S, S}, false, {});
    Add(s, a, "roleLevelUpgrade", {S, S, S, S, S}, false, {});
    Add(s, a, "roleLevel", {S, S, S, S, S, T::Int}, false, {});
    Add(s, a, "requestPermission", {S, S}, false, {});
    Add(s, a, "onGameResLoading", {S, S, T::Long, T::Long, T::Float}, false, {});
    Add(s, a, "onGameResLoadError", {S}, false, {});
    Add(s, a, "GetAvailbleMemory", {}, true, {});
    Add(s, a, "SaveImageToGallery", {S}, true, {});
    // What the brightness setting reaches of the activity and of the platform's classes.
    const T O = T::Object;
    Add(s, a, "getPackageName", {}, false, {});
    Add(s, a, "getContentResolver", {}, false, {});
    Add(s, a, "startActivity", {O}, false, {});
    const std::string settings = "android.provider.Settings$System";
    Add(s, settings, "canWrite", {O}, true, {});
    Add(s, settings, "getInt", {O, S, T::Int}, true, {});
    Add(s, settings, "putInt", {O, S, T::Int}, true, {});
    Add(s, "android.net.Uri", "parse", {S}, true, {});
    const std::string intent = "android.content.Intent";
    // Constructors are declared as static methods named "<init>", since that is how JavaClass::New
    // invokes them.
    Add(s, intent, "<init>", {S}, true, {});
    Add(s, intent, "setData", {O}, false, {});
    Add(s, intent, "addFlags", {T::Int}, false, {});
    Add(s, SimulatedActivity::kImagePickerClass, "show", {S, S, S, T::Int}, true, {});
    // CurrentActivity() reads this field. Its class name must be the one the activity's methods
    // are declared under, because calls on the object are looked up by that name.
    s.statics[SimulatedActivity::kPlayerClass]["currentActivity"] = std::make_shared<JavaObject>(a);
}

}  // namespace

// The case numbers follow the order of JavaValue's alternatives, so reordering the variant means
// changing them too. Only the alternative is examined, so a null object reference still counts as
// Object.
JavaType TypeOf(const JavaValue& v) {
    switch (v.index()) {
        case 0:
            return JavaType::Void;
        case 1:
            return JavaType::Boolean;
        case 2:
            return JavaType::Int;
        case 3:
            return JavaType::Long;
        case 4:
            return JavaType::Float;
        case 5:
            return JavaType::Double;
        case 6:
            return JavaType::String;
        default:
            return JavaType::Object;
    }
}

const char* TypeName(JavaType t) {
    switch (t) {
        case JavaType::Void:
            return "void";
        case JavaType::Boolean:
            return "boolean";
        case JavaType::Int:
            return "int";
        case JavaType::Long:
            return "long";
        case JavaType::Float:
            return "float";
        case JavaType::Double:
            return "double";
        case JavaType::String:
            return "String";
        case JavaType::Object:
            return "Object";
    }
    return "?";
}

JavaValue JavaObject::Call(std::string_view method, std::vector<JavaValue> args) {
    return SimulatedActivity::Invoke(className_, method, false, std::move(args));
}

JavaValue JavaClass::CallStatic(std::string_view method, std::vector<JavaValue> args) const {
    return SimulatedActivity::Invoke(name_, method, true, std::move(args));
}

// A handler may supply the new object. If it returns nothing, a null reference or another type, a
// plain object of this class is made instead. An undeclared constructor still throws from Invoke.
JavaObjectRef JavaClass::New(std::vector<JavaValue> args) const {
    JavaValue made = SimulatedActivity::Invoke(name_, "<init>", true, std::move(args));
    if (auto* o = std::get_if<JavaObjectRef>(&made); o && *o) return *o;
    return std::make_shared<JavaObject>(name_);
}

JavaValue JavaClass::GetStatic(std::string_view field) const {
    return SimulatedActivity::ReadStatic(name_, field);
}

// A field holding void reads as null, and a stored null reference comes back as it is. Any other
// type throws, as does a field that was never set.
JavaObjectRef JavaClass::GetStaticObject(std::string_view field) const {
    JavaValue v = GetStatic(field);
    if (auto* o = std::get_if<JavaObjectRef>(&v)) return *o;
    if (std::holds_alternative<std::monostate>(v)) return nullptr;
    throw JavaException("java.lang.IllegalArgumentException: field " + name_ + "." + std::string(field) +
                        " is not an object");
}

JavaValue SimulatedActivity::Invoke(const std::string& className, std::string_view method, bool isStatic,
                                    std::vector<JavaValue> args) {
    auto& s = S();
    // The call is recorded before the lookup, so Calls() also shows calls that were then refused
    // with an exception.
    s.calls.push_back({className, std::string(method), isStatic, args});
    std::vector<JavaType> types;
    for (const auto& a : args) types.push_back(TypeOf(a));
    auto cls = s.classes.find(className);
    if (cls == s.classes.end()) throw JavaException("java.lang.ClassNotFoundException: " + className);
    // Only the named class is searched. There is no notion of a superclass, so an inherited method
    // must be declared on each class it is called through.
    for (const auto& m : cls->second) {
        if (m.name == method && m.params == types && m.isStatic == isStatic) {
            return m.handler ? m.handler(s.calls.back()) : JavaValue();
        }
    }
    throw JavaException("java.lang.NoSuchMethodError: no " + std::string(isStatic ? "static " : "") +
                        "method " + std::string(method) + Signature(types) + " in class " + className);
}

// Uses find rather than operator[] so that a failed read doesn't create an empty class or field.
JavaValue SimulatedActivity::ReadStatic(const std::string& className, std::string_view field) {
    auto& s = S();
    auto cls = s.statics.find(className);
    if (cls != s.statics.end()) {
        auto f = cls->second.find(field);
        if (f != cls->second.end()) return f->second;
    }
    throw JavaException("java.lang.NoSuchFieldError: no static field " + std::string(field) + " in class " +
                        className);
}

void SimulatedActivity::Declare(std::string className, std::string method, std::vector<JavaType> params,
                                bool isStatic, Handler handler) {
    Add(S(), std::move(className), std::move(method), std::move(params), isStatic, std::move(handler));
}

// The handler goes to every overload of that name, static or not. An unknown class or method is
// ignored without a message, so new methods have to go through Declare first.
void SimulatedActivity::SetHandler(std::string_view className, std::string_view method, Handler handler) {
    auto& s = S();
    auto cls = s.classes.find(className);
    if (cls == s.classes.end()) return;
    for (auto& m : cls->second)
        if (m.name == method) m.handler = handler;
}

// Creates the class entry if needed. The class doesn't have to be declared for calls, since fields
// and methods live in separate tables.
void SimulatedActivity::SetStaticField(std::string className, std::string field, JavaValue value) {
    S().statics[std::move(className)][std::move(field)] = std::move(value);
}

JavaObjectRef SimulatedActivity::CurrentActivity() {
    return JavaClass(kPlayerClass).GetStaticObject("currentActivity");
}

// Returns a copy, which later calls and ClearCalls leave untouched.
std::vector<JavaCall> SimulatedActivity::Calls() {
    return S().calls;
}

void SimulatedActivity::ClearCalls() {
    S().calls.clear();
}

// Only queues the message. The receiver runs later, when DeliverMessages drains the queue, and not
// on the sender's thread.
void SimulatedActivity::SendMessage(std::string objectName, std::string method, std::string text) {
    auto& s = S();
    std::lock_guard lock(s.queueLock);
    s.queue.push_back({std::move(objectName), std::move(method), std::move(text)});
}

void SimulatedActivity::DeliverMessages() {
    auto& s = S();
    for (;;) {
        PendingMessage m;
        {
            // The lock covers only taking one message and is released before any receiver runs. A
            // receiver can therefore call SendMessage without deadlocking, and its message is
            // delivered in this same pass, because the loop goes on until the queue is empty.
            std::lock_guard lock(s.queueLock);
            if (s.queue.empty()) return;
            m = std::move(s.queue.front());
            s.queue.pop_front();
        }
        // The name is resolved at delivery, not when the message was sent. If no object is found,
        // the message is dropped with a warning and not retried.
        GameObject* go = GameObject::Find(m.object);
        if (!go) {
            Log::Warningf("[Java] SendMessage: no object named \"{}\" for {}", m.object, m.method);
            continue;
        }
        bool taken = false;
        // A receiver may add or remove components: walk a copy of the list.
        std::vector<Component*> comps;
        for (const auto& c : go->components()) comps.push_back(c.get());
        for (Component* c : comps) {
            auto* r = dynamic_cast<JavaMessageReceiver*>(c);
            // Delivery doesn't stop at the first taker: each receiver on the object is offered the
            // message, and the warning below appears only if none accepted it.
            if (r && IsAlive(c) && r->OnJavaMessage(m.method, m.text)) taken = true;
        }
        if (!taken) Log::Warningf("[Java] SendMessage: {} has no receiver for {}", m.object, m.method);
    }
}

// Runs as a loop reset hook, registered in S(). Custom declarations, handlers, fields, recorded
// calls and undelivered messages are all dropped.
void SimulatedActivity::Reset() {
    auto& s = S();
    s.classes.clear();
    s.statics.clear();
    s.calls.clear();
    {
        std::lock_guard lock(s.queueLock);
        s.queue.clear();
    }
    // Must come after the clears: Add would otherwise keep the custom overloads, and the clears
    // would wipe the defaults. It also puts back the currentActivity field.
    InstallDefaults(s);
    // Loop::Reset has just dropped every hook: deliver from each frame's start again.
    Loop::AddHook(FramePhase::EarlyUpdate, [] { SimulatedActivity::DeliverMessages(); });
}

}  // namespace engine
