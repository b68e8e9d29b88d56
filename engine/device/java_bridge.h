#pragma once
// The phone's Java side, as the stand-in platform gives it: calls by class and method name with
// typed arguments, answered in-process by a simulated activity that records every call, and
// text messages from Java to a named object's method, delivered on the main thread.
//
// Thread safety: JavaClass/JavaObject calls and SimulatedActivity's set-up run on the main
// thread. SimulatedActivity::SendMessage may be called from any thread; messages are delivered
// on the main thread at the start of a frame (or by DeliverMessages), in the order sent. The
// bridge sets itself up on its first use, which must be on the main thread (any call does).
// Invariants:
//   1. A call succeeds only when the class declares the method with exactly the argument types
//      passed (Java has overloads by type, not conversions); otherwise it throws JavaException,
//      as the platform's bridge does, and is still recorded.
//   2. The simulated side never invents answers: a declared method returns what its handler
//      returns (set by the test or the demo), or nothing.

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace engine {

class JavaObject;
using JavaObjectRef = std::shared_ptr<JavaObject>;

enum class JavaType { Void, Boolean, Int, Long, Float, Double, String, Object };

// A Java value: nothing (void / null), boolean, int, long, float, double, String, object.
using JavaValue =
    std::variant<std::monostate, bool, std::int32_t, std::int64_t, float, double, std::string, JavaObjectRef>;

JavaType TypeOf(const JavaValue& v);
const char* TypeName(JavaType t);

// A failure raised by the Java side (missing method or field, wrong argument types, a thrown
// exception of the method itself).
class JavaException : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct JavaCall {
    std::string className;
    std::string method;
    bool isStatic = false;
    std::vector<JavaValue> args;
};

class JavaObject {
  public:
    explicit JavaObject(std::string className) : className_(std::move(className)) {}
    const std::string& className() const { return className_; }

    // Calls an instance method of this object's class.
    JavaValue Call(std::string_view method, std::vector<JavaValue> args = {});
    template <class... A>
    JavaValue CallWith(std::string_view method, A&&... args) {
        return Call(method, std::vector<JavaValue>{JavaValue(std::forward<A>(args))...});
    }

  private:
    std::string className_;
};

class JavaClass {
  public:
    explicit JavaClass(std::string name) : name_(std::move(name)) {}
    const std::string& name() const { return name_; }

    JavaValue CallStatic(std::string_view method, std::vector<JavaValue> args = {}) const;
    template <class... A>
    JavaValue CallStaticWith(std::string_view method, A&&... args) const {
        return CallStatic(method, std::vector<JavaValue>{JavaValue(std::forward<A>(args))...});
    }
    // A new object of this class through its declared constructor ("<init>" with these argument
    // types); the constructor's handler may hand back the object, else a plain one is made.
    JavaObjectRef New(std::vector<JavaValue> args = {}) const;
    // The value of a static field; throws JavaException when the class has no such field.
    JavaValue GetStatic(std::string_view field) const;
    JavaObjectRef GetStaticObject(std::string_view field) const;

  private:
    std::string name_;
};

// A native object that receives Java's messages: components implement it to offer methods by
// name. Returns false when it has no method of that name.
class JavaMessageReceiver {
  public:
    virtual ~JavaMessageReceiver() = default;
    virtual bool OnJavaMessage(std::string_view method, const std::string& text) = 0;
};

class SimulatedActivity {
  public:
    using Handler = std::function<JavaValue(const JavaCall&)>;

    // The engine's player class; its static field "currentActivity" is the running activity.
    static constexpr const char* kPlayerClass = "engine.player.PlayerActivity";
    // The application's own activity class (the class of currentActivity).
    static constexpr const char* kActivityClass = "com.quillmoor.mainactivity.MainActivity";
    // The image-picker plug-in's Java side: show(receiverObject, title, outputFileName, maxSize)
    // opens the gallery; the pick comes back as message "OnImagePicked" with the file's path.
    static constexpr const char* kImagePickerClass = "engine.plugins.ImagePicker";

    // Declares a method; a call with other argument types fails. A new declaration of the same
    // name and types replaces the handler.
    static void Declare(std::string className, std::string method, std::vector<JavaType> params,
                        bool isStatic = false, Handler handler = {});
    // Sets the answer of a declared method (all its overloads).
    static void SetHandler(std::string_view className, std::string_view method, Handler handler);
    static void SetStaticField(std::string className, std::string field, JavaValue value);
    static JavaObjectRef CurrentActivity();

    // Every call made so far (failed ones included), oldest first.
    static std::vector<JavaCall> Calls();
    static void ClearCalls();

    // Java to native: `text` to method `method` of the first active object named `objectName`.
    static void SendMessage(std::string objectName, std::string method, std::string text);
    // Delivers the queued messages now (the frame loop does so at each frame's start).
    static void DeliverMessages();

    // Back to the start: only the player class, the activity and its declared methods.
    static void Reset();

    // Used by JavaClass and JavaObject.
    static JavaValue Invoke(const std::string& className, std::string_view method, bool isStatic,
                            std::vector<JavaValue> args);
    static JavaValue ReadStatic(const std::string& className, std::string_view field);
};

}  // namespace engine
