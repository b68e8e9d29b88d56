// Wrappers of the engine's services the scripts drive the game with: the application (quit,
// platform, frame rate), time, scenes, and the injected input of tests and tools.

#include "engine/app/application.h"
#include "engine/input/input.h"
#include "engine/input/touch.h"
#include "engine/loop/async_operation.h"
#include "engine/loop/loop.h"
#include "engine/loop/time.h"
#include "engine/scenes/scene_manager.h"
#include "engine/ui/event_system.h"
#include "engine/ui/key_event.h"
#include "engine/ui/touch_screen_keyboard.h"
#include "engine/ui/utf16.h"
#include "script/bindings/engine/engine_classes.h"
#include "script/bindings/wrap.h"

namespace QM::Lua {
namespace {
using engine::Application;
using engine::SceneManager;
using engine::Time;

void Quit() {
    // The request goes to the loop and not to Application; isQuitting below reads the loop's side
    // of it, so scripts can check for a pending quit.
    engine::Loop::RequestQuit();
}
std::shared_ptr<engine::AsyncOperation> LoadScene(std::string name, engine::LoadSceneMode mode) {
    return SceneManager::LoadSceneAsync(name, mode);
}
std::shared_ptr<engine::AsyncOperation> LoadSceneSingle(std::string name) {
    // The mode is left out here, so the default of LoadSceneAsync decides it and a change of that
    // default reaches scripts that pass just a name.
    return SceneManager::LoadSceneAsync(name);
}
std::shared_ptr<engine::AsyncOperation> UnloadScene(std::string name) {
    // The view points into this function's own copy of the name and is valid until the function
    // returns, so an operation that finishes later must not keep it.
    return SceneManager::UnloadSceneAsync(std::string_view(name));
}
int RootCount(engine::Scene* s) {
    // The scene is dereferenced without a test, so s must not be null; the other helpers that take
    // a Scene pointer have the same precondition.
    return SceneManager::rootCount(*s);
}
bool SceneIsValid(engine::Scene* s) {
    return s->IsValid();
}
std::string SceneName(engine::Scene* s) {
    return s->name;
}
std::string ScenePath(engine::Scene* s) {
    return s->path;
}
bool SceneLoaded(engine::Scene* s) {
    // Name, path and handle are read from the Scene value the script holds, whereas this asks the
    // scene manager at the time of the call, so the answer can change while the script keeps the
    // same value.
    return SceneManager::IsLoaded(*s);
}
int SceneHandle(engine::Scene* s) {
    return s->handle;
}
bool SetActive(engine::Scene s) {
    return SceneManager::SetActiveScene(s);
}
engine::Scene SceneByName(std::string name) {
    return SceneManager::GetSceneByName(name);
}
// Text typed by the user reaches the focused field the way this platform types: into the
// on-screen keyboard that is shown (phones), else as one key press per UTF-16 code unit, all in
// the next frame.
void InjectText(std::string text) {
    // The conversion is done once, ahead of the choice, so both routes receive the same code
    // units.
    const std::u16string typed = engine::Utf8ToUtf16(text);
    if (auto keyboard = engine::TouchScreenKeyboard::visible()) {
        keyboard->UserType(typed);
        // Leaving here keeps the text from being sent a second time as key presses.
        return;
    }
    // A character outside the basic plane takes two calls: U+1F600 is sent as D83D and then DE00,
    // and the order must be kept for the receiver to join them. An empty text sends nothing.
    for (char16_t c : typed) engine::Event::InjectCharacter(c);
}
// A key press (Return submits the focused field) for the next frame.
void InjectKeyDown(engine::KeyCode key) {
    engine::Event::InjectKeyDown(key);
}
// The three pointer helpers take the event system first because they are registered as extensions.
// A click is a down followed by an up; a drag has moves in between.
void PointerDown(engine::EventSystem* e, engine::Vector2 p) {
    e->PointerDown(p);
}
void PointerMove(engine::EventSystem* e, engine::Vector2 p) {
    e->PointerMove(p);
}
void PointerUp(engine::EventSystem* e, engine::Vector2 p) {
    e->PointerUp(p);
}
}  // namespace

void Lua_engine_RuntimePlatform::reg(lua_State* L) {
    using P = engine::RuntimePlatform;
    // A platform added to the C++ enum has no script name until it gets a Value line here.
    Enum<P>(L, "engine.RuntimePlatform")
        .Value(P::WindowsEditor, "WindowsEditor")
        .Value(P::WindowsPlayer, "WindowsPlayer")
        .Value(P::OSXEditor, "OSXEditor")
        .Value(P::OSXPlayer, "OSXPlayer")
        .Value(P::LinuxEditor, "LinuxEditor")
        .Value(P::LinuxPlayer, "LinuxPlayer")
        .Value(P::IPhonePlayer, "IPhonePlayer")
        .Value(P::Android, "Android");
}

void Lua_engine_Application::reg(lua_State* L) {
    // A nullptr in second place means that there is no setter, so targetFrameRate is the one
    // property here that scripts can assign. persistentDataPath is the script name of
    // writableDataPath; the two differ, so search for both when changing it.
    Class<Application>(L, "engine.Application")
        .Method<&Quit>("Quit")
        .Property<&Application::platform, nullptr>("platform")
        .Property<&Application::isMobilePlatform, nullptr>("isMobilePlatform")
        .Property<&Application::isEditor, nullptr>("isEditor")
        .Property<&Application::version, nullptr>("version")
        .Property<&Application::targetFrameRate, &Application::SetTargetFrameRate>("targetFrameRate")
        .Property<&Application::writableDataPath, nullptr>("persistentDataPath")
        .Property<&Application::temporaryCachePath, nullptr>("temporaryCachePath")
        .Property<&Application::dataPath, nullptr>("dataPath")
        .Property<&engine::Loop::quitRequested, nullptr>("isQuitting")
        .Finish();
}

void Lua_engine_Time::reg(lua_State* L) {
    // The clock readings have no setter. timeScale, fixedDeltaTime and maximumDeltaTime are
    // assigned through their setters, so any handling in those functions applies to scripts too.
    Class<Time>(L, "engine.Time")
        .Property<&Time::deltaTime, nullptr>("deltaTime")
        .Property<&Time::unscaledDeltaTime, nullptr>("unscaledDeltaTime")
        .Property<&Time::time, nullptr>("time")
        .Property<&Time::unscaledTime, nullptr>("unscaledTime")
        .Property<&Time::realtimeSinceStartup, nullptr>("realtimeSinceStartup")
        .Property<&Time::fixedTime, nullptr>("fixedTime")
        .Property<&Time::frameCount, nullptr>("frameCount")
        .Property<&Time::timeScale, &Time::SetTimeScale>("timeScale")
        .Property<&Time::fixedDeltaTime, &Time::SetFixedDeltaTime>("fixedDeltaTime")
        .Property<&Time::maximumDeltaTime, &Time::SetMaximumDeltaTime>("maximumDeltaTime")
        .Finish();
}

void Lua_engine_AsyncOperation::reg(lua_State* L) {
    using A = engine::AsyncOperation;
    // No constructor is registered; scripts get these objects from LoadSceneAsync and
    // UnloadSceneAsync and can poll isDone and progress on them.
    Class<A>(L, "engine.AsyncOperation")
        .Property<&A::isDone, nullptr>("isDone")
        .Property<&A::progress, nullptr>("progress")
        .Property<&A::allowSceneActivation, &A::SetAllowSceneActivation>("allowSceneActivation")
        .Property<&A::priority, &A::SetPriority>("priority")
        .Finish();
}

void Lua_engine_LoadSceneMode::reg(lua_State* L) {
    using M = engine::LoadSceneMode;
    Enum<M>(L, "engine.LoadSceneMode").Value(M::Single, "Single").Value(M::Additive, "Additive");
}

void Lua_engine_Scene::reg(lua_State* L) {
    // Without a constructor here, scripts obtain scenes from the scene manager, for instance
    // through GetActiveScene or GetSceneByName. FreeProperty reads through the free functions
    // above, and no property has a setter.
    ValueClass<engine::Scene>(L, "engine.Scene")
        .Extension<&SceneIsValid>("IsValid")
        .Extension<&RootCount>("GetRootCount")
        .FreeProperty<&SceneName, nullptr>("name")
        .FreeProperty<&ScenePath, nullptr>("path")
        .FreeProperty<&SceneLoaded, nullptr>("isLoaded")
        .FreeProperty<&SceneHandle, nullptr>("handle")
        .Finish();
}

void Lua_engine_SceneManager::reg(lua_State* L) {
    // One argument selects LoadSceneSingle, a name with a mode selects LoadScene. Unloading goes
    // by name, while SetActiveScene wants a Scene value.
    Class<SceneManager>(L, "engine.SceneManager")
        .Overloads<Fn<&LoadSceneSingle>, Fn<&LoadScene>>("LoadSceneAsync")
        .Method<&UnloadScene>("UnloadSceneAsync")
        .Method<&SceneManager::GetActiveScene>("GetActiveScene")
        .Method<&SetActive>("SetActiveScene")
        .Method<&SceneManager::GetSceneAt>("GetSceneAt")
        .Method<&SceneByName>("GetSceneByName")
        .Method<&SceneManager::MoveGameObjectToScene>("MoveGameObjectToScene")
        .Property<&SceneManager::sceneCount, nullptr>("sceneCount")
        .Finish();
}

void Lua_engine_KeyCode::reg(lua_State* L) {
    using K = engine::KeyCode;
    // The letters listed are A, C, V and X, so a script has no name here for another letter key;
    // whole texts go through InjectText instead.
    Enum<K>(L, "engine.KeyCode")
        .Value(K::None, "None")
        .Value(K::Backspace, "Backspace")
        .Value(K::Tab, "Tab")
        .Value(K::Return, "Return")
        .Value(K::Escape, "Escape")
        .Value(K::Space, "Space")
        .Value(K::A, "A")
        .Value(K::C, "C")
        .Value(K::V, "V")
        .Value(K::X, "X")
        .Value(K::Delete, "Delete")
        .Value(K::KeypadEnter, "KeypadEnter")
        .Value(K::UpArrow, "UpArrow")
        .Value(K::DownArrow, "DownArrow")
        .Value(K::RightArrow, "RightArrow")
        .Value(K::LeftArrow, "LeftArrow")
        .Value(K::Home, "Home")
        .Value(K::End, "End");
}

void Lua_engine_Input::reg(lua_State* L) {
    using I = engine::Input;
    // The injected input comes from three places: key up from Input itself, key down and text from
    // the helpers above, touches from Touch. A change to how one kind is queued therefore does not
    // carry over to the others.
    Class<I>(L, "engine.Input")
        .Method<&I::GetKeyUp>("GetKeyUp")
        .Method<&I::InjectKeyUp>("InjectKeyUp")
        .Method<&InjectKeyDown>("InjectKeyDown")
        .Method<&InjectText>("InjectText")
        .Method<&engine::Touch::InjectBegin>("InjectTouchBegin")
        .Method<&engine::Touch::InjectMove>("InjectTouchMove")
        .Method<&engine::Touch::InjectEnd>("InjectTouchEnd")
        .Property<&engine::Touch::touchCount, nullptr>("touchCount")
        .Finish();
}

void Lua_engine_EventSystem::reg(lua_State* L) {
    using E = engine::EventSystem;
    // The selection is read through currentSelectedGameObject but changed through
    // SetSelectedGameObject, since the property has no setter. pixelDragThreshold is bound
    // directly.
    Class<E>(L, "engine.EventSystem")
        .Base<engine::UIBehaviour>()
        .Extension<&PointerDown>("InjectPointerDown")
        .Extension<&PointerMove>("InjectPointerMove")
        .Extension<&PointerUp>("InjectPointerUp")
        .Method<&E::SetSelectedGameObject>("SetSelectedGameObject")
        .Property<&E::current, nullptr>("current")
        .Property<&E::currentSelectedGameObject, nullptr>("currentSelectedGameObject")
        .Property<&E::pixelDragThreshold>("pixelDragThreshold")
        .Finish();
}

}  // namespace QM::Lua
