/*
 * Selects, places and blends a scene's weather, and writes the result to global shader values, the
 * main light, the rain and the camera's post-processing. SetSceneSetting and ChangeWeather both
 * lead to LoadWeather, which stops a running blend, instantiates the requested template under the
 * settings object and starts BlendRoutine to move from the old copy to the new one. The methods
 * share one State with the paths, live objects, switches and the running blend. SetSceneSetting
 * also stores the camera that a later ChangeWeather uses. The remaining setters and getters work
 * directly on the current weather record or on a camera's post-processing profile.
 */
#include "world/scene_setting_manager.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "engine/assets/asset.h"
#include "engine/core/template.h"
#include "engine/core/transform.h"
#include "engine/log/log.h"
#include "engine/loop/loop.h"
#include "engine/loop/routine.h"
#include "engine/loop/time.h"
#include "engine/render/light.h"
#include "engine/render/post_processing.h"
#include "engine/render/shader.h"
#include "engine/scenes/scene_manager.h"
#include "resources/resources_manager.h"
#include "world/rain.h"
#include "world/shadow_map_camera.h"

namespace QM {

using ABTools::ResourcesManager;
using engine::Color;
using engine::GameObject;
using engine::Ref;
using engine::Shader;
using engine::Vector4;

namespace {

// Scene objects are held through Ref and tested before use, since a scene change or another owner
// may destroy them between calls.
struct State {
    std::string path = "Assets/Res/PluginRes/Weather/";
    std::string rainEffectPath = "Assets/Res/PluginRes/Weather/weather_effect/e_rain.prefab";
    std::string uiWeatherNameNpc = "6666/666600";
    std::string uiWeatherNamePlayer = "9001/900104";
    Ref<GameObject> npcWeatherGO;
    Ref<GameObject> playerWeatherGO;
    Ref<Weather> uiWeatherInfo;
    Ref<Weather> currentWeather;
    Ref<GameObject> camera;
    Ref<GameObject> setting;
    Ref<GameObject> rainEffect;
    bool enableAntialias = false;
    bool enableBloom = true;
    engine::RoutineHandle weatherCoroutine;
    // The component that started weatherCoroutine. The routine has to be stopped through that same
    // component, which may differ from the param of the next switch.
    Ref<WeatherParam> blendOwner;
    // Each placed weather is a run: a switch made from onWeatherLoad supersedes the blend that
    // raised it, which must then leave the globals, the rain and the handle to the newer one.
    engine::RunSerial blendRun;
    // The running blend's copy and its light's target values, so a stopped blend can be finished.
    Ref<GameObject> blendTarget;
    bool blendTargetHasLight = false;
    engine::Quaternion targetRotation;
    Color targetColor;
    float targetIntensity = 0.0f;
};

// Creates the state on first use and registers the reset hook together with it. The hook assigns a
// fresh State into the same allocation, so the pointer it captured and the one returned here stay
// valid after a reset.
State& S() {
    static State* s = [] {
        auto* made = new State();
        engine::Loop::AddResetHook([made] {
            *made = State();
            SceneSettingManager::onWeatherLoad = nullptr;
        });
        return made;
    }();
    return *s;
}

// Packs authored fog values into the shader's units, so that both SetWeather branches and
// SetFogIntensity scale alike. An opacity of 38, a height of -1.4 and a density of 70 become
// 0.038, -0.0014 and 0.7; the start distance passes unchanged.
Vector4 FogInfo(float startDistance, float opacity, float height, float density) {
    return {startDistance, opacity * 0.001f, height * 0.001f, density * 0.01f};
}

// Linear blend: from 2 to 6 at p = 0.25 gives 0.75 * 2 + 0.25 * 6 = 3. p is not clamped here, so
// callers must keep it within 0 and 1. At p = 1 the from value has weight 0, which
// FinishStoppedBlend relies on.
float Mix(float from, float to, float p) {
    return (1.0f - p) * from + p * to;
}
Color Mix(const Color& from, const Color& to, float p) {
    return from * (1.0f - p) + to * p;
}

Color WithAlpha(const Color& c, float a) {
    return {c.r, c.g, c.b, a};
}

engine::PostProcessingBehaviour* Stack(GameObject* go) {
    return go ? go->GetComponent<engine::PostProcessingBehaviour>() : nullptr;
}

// The profile of the object "MainCamera", or null when the object, its stack or the profile is
// missing.
engine::PostProcessingProfile* MainCameraProfile(engine::PostProcessingBehaviour** stackOut = nullptr) {
    auto* stack = Stack(GameObject::Find("MainCamera"));
    if (stackOut) *stackOut = stack;
    return stack ? stack->profile.get() : nullptr;
}

// The colour grading of a camera's stack; logs when the stack is missing.
engine::ColorGradingModel* Grading(engine::Camera* camera, const char* what) {
    if (!camera) return nullptr;
    auto* stack = Stack(camera->gameObject());
    if (!stack) {
        engine::Log::Error(std::string(what) + ": camera \"" + camera->gameObject()->name() +
                           "\" has no post-processing component");
        return nullptr;
    }
    return stack->profile ? &stack->profile->colorGrading : nullptr;
}

// The depth of field of a camera's stack, with the errors of a missing camera, stack or profile.
engine::DepthOfFieldModel* DepthOfField(GameObject* camera) {
    if (!camera) {
        engine::Log::Error("Parameter error: No param camera.");
        return nullptr;
    }
    auto* stack = Stack(camera);
    if (!stack) {
        engine::Log::Error("Camera \"" + camera->name() + "\" has no post-processing component");
        return nullptr;
    }
    if (!stack->profile) {
        engine::Log::Error("Camera \"" + camera->name() + "\" has no post-processing profile");
        return nullptr;
    }
    return &stack->profile->depthOfField;
}

// The first active object named name among the active scene's objects: its roots first, then
// their descendants. Another loaded scene's object of the same name never answers.
GameObject* FindInActiveScene(std::string_view name) {
    const engine::Scene active = engine::SceneManager::GetActiveScene();
    if (!active.IsValid()) return nullptr;
    const auto roots = engine::SceneManager::GetRootGameObjects(active);
    for (GameObject* r : roots)
        if (r->name() == name && r->activeInHierarchy()) return r;
    std::vector<engine::Transform*> stack;
    // Pushed in reverse because the last entry is popped first: the first root is therefore
    // searched with its whole subtree before the second. Children are pushed in reverse below for
    // the same reason, giving parent-first, left-to-right order.
    for (auto it = roots.rbegin(); it != roots.rend(); ++it) stack.push_back((*it)->transform());
    while (!stack.empty()) {
        engine::Transform* t = stack.back();
        stack.pop_back();
        // Leaves out the whole subtree, as nothing below an inactive object is active in the
        // hierarchy.
        if (!t->gameObject()->activeInHierarchy()) continue;
        for (int i = t->childCount() - 1; i >= 0; --i) {
            engine::Transform* c = t->GetChild(i);
            stack.push_back(c);
        }
        // Roots have no parent and were already compared in the first pass.
        if (t->parent() && t->gameObject()->name() == name) return t->gameObject();
    }
    return nullptr;
}

}  // namespace

SceneSettingManager::OnWeatherLoad SceneSettingManager::onWeatherLoad;

// Compiled on first use and then shared, as building a regex is costly compared with a search.
const std::regex& SceneSettingManager::lighting_rain() {
    static const std::regex rx(".*03$");
    return rx;
}

// The name counts as rainy when it ends in 03: "666603" matches, while "666600" and "1030" do not.
// BlendRoutine passes the bare id as text, not the copy's display name, so a description cannot
// change the outcome.
bool SceneSettingManager::IsRainy(const std::string& weatherName) {
    return std::regex_search(weatherName, lighting_rain());
}

// Victims are gathered before any is destroyed, because immediate destruction shrinks the child
// list and would shift the indices. Of children A, B and C, A and B go. With one child or none the
// loop collects nothing. LoadWeather attaches the newest weather last, so this keeps the newest.
void RemoveAllChildrenExceptLast(engine::Transform* parent) {
    if (!parent) return;
    std::vector<Ref<GameObject>> doomed;
    for (int i = 0; i + 1 < parent->childCount(); ++i) doomed.emplace_back(parent->GetChild(i)->gameObject());
    for (auto& d : doomed) engine::Object::DestroyImmediate(d.get());
}

// If exceptGo is not a child of parent, or is null, nothing matches it and the parent is emptied.
void RemoveAllChildrenExcept(engine::Transform* parent, GameObject* exceptGo) {
    if (!parent) return;
    std::vector<Ref<GameObject>> doomed;
    for (int i = 0; i < parent->childCount(); ++i)
        if (parent->GetChild(i)->gameObject() != exceptGo)
            doomed.emplace_back(parent->GetChild(i)->gameObject());
    for (auto& d : doomed) engine::Object::DestroyImmediate(d.get());
}

// ---- weather selection ----

void SceneSettingManager::SetSceneSetting(int weatherXid, GameObject* camera, float changeTime,
                                          GameObject* from) {
    // Stored before the checks, so a later ChangeWeather uses this camera even when the call
    // returns early.
    S().camera = camera;
    GameObject* setting = GetCurrentSceneSetting();
    if (!setting) return;
    // Zero means the weather already placed in the scene: the first child branch holding a Weather
    // supplies the id. When none is found, or its own id is 0, the call ends without touching
    // shadows or weather.
    if (weatherXid == 0) {
        if (setting->transform()->childCount() == 0) return;
        Weather* first = nullptr;
        for (int i = 0; i < setting->transform()->childCount() && !first; ++i)
            first = setting->transform()->GetChild(i)->gameObject()->GetComponentInChildren<Weather>();
        if (!first || first->Xid == 0) return;
        weatherXid = first->Xid;
    }
    SetShadowParam(setting->GetComponent<ShadowParam>());
    LoadWeather(weatherXid, engine::SceneManager::GetActiveScene().name,
                setting->GetComponent<WeatherParam>(), camera, changeTime, from);
}

// Leaves the shadow setting alone and passes no from object, so LoadWeather blends from the last
// weather child. If the stored camera is gone, BlendRoutine looks for "MainCamera" instead.
void SceneSettingManager::ChangeWeather(int xid, float changeTime) {
    GameObject* setting = GetCurrentSceneSetting();
    if (!setting) return;
    LoadWeather(xid, engine::SceneManager::GetActiveScene().name, setting->GetComponent<WeatherParam>(),
                S().camera.get(), changeTime, nullptr);
}

// Replaces the weather under param's object. The order matters: stop the old blend, load the
// template, choose the copy to blend from, attach the new copy, then start the routine. If the
// template cannot be loaded, the present weather stays in place and the environment map is reset
// to the scene's default.
void SceneSettingManager::LoadWeather(int xid, const std::string& sceneName, WeatherParam* param,
                                      GameObject* camera, float changeTime, GameObject* from) {
    if (!param) {
        engine::Log::Error("[SceneSetting] the scene settings object has no WeatherParam; weather " +
                           std::to_string(xid) + " is not placed");
        return;
    }
    State& s = S();
    bool stopped = false;
    if (s.weatherCoroutine.running()) {
        if (WeatherParam* owner = s.blendOwner.get()) owner->StopRoutine(s.weatherCoroutine);
        // A stopped blend leaves its source and its target side by side. The target was attached
        // last, so it survives and becomes the source of the next blend.
        RemoveAllChildrenExceptLast(param->transform());
        stopped = true;
    }
    auto tmpl = ResourcesManager::Load<engine::TemplateAsset>(s.path + sceneName + "/" + std::to_string(xid) +
                                                              ".prefab");
    if (!tmpl) {
        // Comes before FinishStoppedBlend, whose SetWeather call may then put back the surviving
        // weather's own map.
        SetDefaultEnvMap();
        // The surviving target of a stopped blend would keep half-blended globals and light.
        if (stopped) FinishStoppedBlend();
        return;
    }
    Ref<GameObject> weather = engine::Instantiate(tmpl->tree());
    if (!weather) return;
    engine::Transform* parent = param->transform();
    // A live from given by the caller is the copy to fade out, and its siblings are removed.
    // Otherwise the last child is taken, and with no children there is nothing to blend from.
    if (engine::IsAlive(from)) {
        RemoveAllChildrenExcept(parent, from);
    } else {
        from = nullptr;
        if (parent->childCount() > 0) {
            RemoveAllChildrenExceptLast(parent);
            from = parent->GetChild(parent->childCount() - 1)->gameObject();
        }
    }
    // Attached after the clean-up, so the removals above cannot hit the new copy and it ends up as
    // the last child.
    weather->transform()->SetParent(parent);
    s.blendOwner = param;
    // Begun before StartRoutine because the routine needs its ticket during its first step.
    const engine::RunSerial::Ticket run = s.blendRun.Begin();
    engine::RoutineHandle blend = param->StartRoutine(BlendRoutine(param, run, from, weather, camera, changeTime));
    // Its first step ran inside that call; a newer switch made there keeps its own handle.
    if (s.blendRun.Current(run)) s.weatherCoroutine = blend;
}

// Announces the new weather, applies its camera and rain settings, then moves the globals and the
// light over changeTime seconds. Object parameters are held as Refs by value because they must
// outlive the caller and be tested again after each wait.
engine::Routine SceneSettingManager::BlendRoutine(WeatherParam* owner, engine::RunSerial::Ticket run,
                                                  Ref<GameObject> from, Ref<GameObject> weather,
                                                  Ref<GameObject> camera, float changeTime) {
    State& s = S();
    Ref<Weather> record = weather ? weather->GetComponent<Weather>() : nullptr;
    // Set before the handler is called, so GetWeatherXid and GetCurrentWeather already answer with
    // the new weather inside it.
    s.currentWeather = record;
    if (record) weather->SetName(std::to_string(record->Xid) + "_" + record->Description);
    if (onWeatherLoad) {
        // A copy: the handler may set another one while it runs.
        const OnWeatherLoad handler = onWeatherLoad;
        if (!engine::CallOut(owner, s.blendRun, run, [&] { handler(weather.get()); })) co_return;
    }
    // The handler received this object and may have destroyed it.
    if (!weather) co_return;

    GameObject* cam = camera ? camera.get() : GameObject::Find("MainCamera");
    if (cam) SetPostProcess(weather->GetComponent<PostProcessParam>(), cam);

    // The copy is fresh: its light still holds the template's values, the blend's target.
    Ref<GameObject> light = GetMainLightInChildren(weather.get());
    s.blendTarget = weather;
    s.blendTargetHasLight = false;
    if (engine::Light* l = light ? light->GetComponent<engine::Light>() : nullptr) {
        s.blendTargetHasLight = true;
        // Saved because BlendLight writes its result into this same light; reading the target back
        // from it would blend towards an already blended value. They are taken before
        // SetWeatherEffect can add a RainLighting to the light.
        s.targetRotation = light->transform()->rotation();
        s.targetColor = l->color;
        s.targetIntensity = l->intensity;
    }
    SetWeatherEffect(std::to_string(record ? record->Xid : 0), light.get(), cam);

    // Written so that a change time that is not a number is no blend: the blend loop below would
    // never run a step for it, and no SetWeather would be written at all.
    if (!from || !(changeTime >= std::numeric_limits<float>::denorm_min())) {
        if (from) engine::Object::DestroyImmediate(from.get());
        SetWeather(record.get(), 1.0f, nullptr);
        s.weatherCoroutine = engine::RoutineHandle();
        co_return;
    }
    // Hidden but kept alive, because its record and its light supply the starting values for each
    // step below.
    from->SetActive(false);
    float time = 0.0f;
    Ref<Weather> fromRecord = from->GetComponent<Weather>();
    Ref<GameObject> fromLight = GetMainLightInChildren(from.get());
    while (time < changeTime) {
        if (!weather) co_return;
        // Time is added before the step, so the first frame already moves and the last one lands
        // exactly on the target. With changeTime 1 and frames of 0.4 seconds, p is 0.4, 0.8 and
        // then 1.2 cut to 1.
        time += engine::Time::deltaTime();
        const float p = std::min(time / changeTime, 1.0f);
        // If the old copy vanishes midway, or never had a Weather, the from argument is null and
        // SetWeather writes the target values outright. The light step is then skipped once the
        // old light is gone.
        SetWeather(record.get(), p, fromRecord.get());
        if (s.blendTargetHasLight && light && fromLight)
            BlendLight(fromLight.get(), LightValues{s.targetRotation, s.targetColor, s.targetIntensity},
                       light.get(), p);
        co_await engine::NextFrame{};
    }
    if (from) engine::Object::DestroyImmediate(from.get());
    s.weatherCoroutine = engine::RoutineHandle();
}

// Brings the surviving target of a stopped blend to its end state. The light serves as both source
// and destination: at p = 1 its half-blended values have weight 0, leaving the saved targets.
void SceneSettingManager::FinishStoppedBlend() {
    State& s = S();
    GameObject* target = s.blendTarget.get();
    if (!target) return;
    SetWeather(target->GetComponent<Weather>(), 1.0f, nullptr);
    if (!s.blendTargetHasLight) return;
    if (GameObject* light = GetMainLightInChildren(target)) {
        const LightValues to{s.targetRotation, s.targetColor, s.targetIntensity};
        BlendLight(light, to, light, 1.0f);
    }
}

GameObject* SceneSettingManager::GetCurrentSceneSetting() {
    const engine::Scene active = engine::SceneManager::GetActiveScene();
    if (!active.IsValid()) return nullptr;
    State& s = S();
    GameObject* kept = s.setting.get();
    // Searches again when the kept object is destroyed or belongs to a scene that is no longer
    // active. A failed search stores null, so the next call tries once more. A kept object that
    // has since been deactivated is still returned, as activity is tested in the search alone.
    if (!kept || kept->scene() != active.handle) s.setting = FindInActiveScene(kSettingsName);
    return s.setting.get();
}

int SceneSettingManager::GetWeatherXid() {
    Weather* w = S().currentWeather.get();
    return w ? w->Xid : 0;
}

Ref<Weather> SceneSettingManager::GetCurrentWeather() {
    return S().currentWeather;
}

GameObject* SceneSettingManager::GetCurrentWeatherGameObject() {
    Weather* w = S().currentWeather.get();
    return w ? w->gameObject() : nullptr;
}

// Looks at direct children, not deeper ones. A child with the agreed name wins; otherwise the last
// child is returned, so a result need not carry a Light and callers have to check for one.
GameObject* SceneSettingManager::GetMainLightInChildren(GameObject* root) {
    if (!engine::IsAlive(root)) return nullptr;
    engine::Transform* t = root->transform();
    if (t->childCount() == 0) return nullptr;
    for (int i = 0; i < t->childCount(); ++i)
        if (t->GetChild(i)->gameObject()->name() == kMainLightName) return t->GetChild(i)->gameObject();
    return t->GetChild(t->childCount() - 1)->gameObject();
}

// Instantiates the chosen UI weather just to copy its values into the Weather on "UIRoot", then
// destroys the copy. If "UIRoot" is missing, the record from an earlier call is returned, or null.
// If the template cannot be instantiated, the result is null even when an earlier record exists.
Weather* SceneSettingManager::LoadWeatherUI(bool npc) {
    State& s = S();
    Ref<GameObject>& kept = npc ? s.npcWeatherGO : s.playerWeatherGO;
    const std::string& name = npc ? s.uiWeatherNameNpc : s.uiWeatherNamePlayer;
    if (!kept) {
        if (auto tmpl = ResourcesManager::Load<engine::TemplateAsset>(s.path + name + ".prefab"))
            kept = engine::Instantiate(tmpl->tree());
    }
    GameObject* copy = kept.get();
    if (!copy) return nullptr;
    if (GameObject* uiRoot = GameObject::Find("UIRoot")) {
        // The record on "UIRoot" is updated in place: readers in this frame never see two.
        Weather* info = uiRoot->GetComponent<Weather>();
        if (!info) info = uiRoot->AddComponent<Weather>();
        s.uiWeatherInfo = info;
        if (info) {
            if (Weather* src = copy->GetComponent<Weather>()) info->CopyParam(*src);
        }
    }
    engine::Object::Destroy(copy);
    return s.uiWeatherInfo.get();
}

void SceneSettingManager::SetUIWeather(const std::string& npcWea, const std::string& playerWea) {
    S().uiWeatherNameNpc = npcWea;
    S().uiWeatherNamePlayer = playerWea;
}

void SceneSettingManager::SetRainEffectPath(const std::string& path) {
    S().rainEffectPath = path;
}

// ---- shader state ----

void SceneSettingManager::SetWeather(Weather* to, float p, Weather* from) {
    if (!engine::IsAlive(to)) return;
    if (engine::IsAlive(from)) {
        // Its red, green and blue are not used as a colour here: each becomes the alpha of one of
        // the three fog colours, replacing the alpha stored in that colour.
        const Color e = Mix(from->EntireColor, to->EntireColor, p);
        Shader::SetGlobalVector(
            "_FogInfo",
            FogInfo(Mix(from->StartDistance, to->StartDistance, p), Mix(from->FogOpacity, to->FogOpacity, p),
                    Mix(from->FogHeight, to->FogHeight, p), Mix(from->FogDensity, to->FogDensity, p)));
        Shader::SetGlobalColor("_FogColor", WithAlpha(Mix(from->FogColor, to->FogColor, p), e.r));
        Shader::SetGlobalColor("_FogColor2", WithAlpha(Mix(from->FogColor2, to->FogColor2, p), e.g));
        Shader::SetGlobalColor("_FogColor3", WithAlpha(Mix(from->FogColor3, to->FogColor3, p), e.b));
        Shader::SetGlobalColor("_VirtualLitColor", Mix(from->VirtualLitColor, to->VirtualLitColor, p));
        Shader::SetGlobalFloat("_VirtualLitIntensity",
                               Mix(from->MaxVirtualLitIntensity, to->MaxVirtualLitIntensity, p));
        Shader::SetGlobalFloat("_MainLightIntensity",
                               Mix(from->MainLightIntensity, to->MainLightIntensity, p));
        Shader::SetGlobalVector(
            "_EnvInfo",
            Vector4(Mix(from->Rain, to->Rain, p), Mix(from->NormalScale, to->NormalScale, p),
                    Mix(from->Brightness, to->Brightness, p), Mix(from->Reflection, to->Reflection, p)));
    } else {
        // Stored in the record itself, unlike in the blended branch, so the record's fog colours
        // carry these alphas afterwards.
        to->FogColor.a = to->EntireColor.r;
        to->FogColor2.a = to->EntireColor.g;
        to->FogColor3.a = to->EntireColor.b;
        Shader::SetGlobalVector("_FogInfo",
                                FogInfo(to->StartDistance, to->FogOpacity, to->FogHeight, to->FogDensity));
        Shader::SetGlobalColor("_FogColor", to->FogColor);
        Shader::SetGlobalColor("_FogColor2", to->FogColor2);
        Shader::SetGlobalColor("_FogColor3", to->FogColor3);
        Shader::SetGlobalColor("_VirtualLitColor", to->VirtualLitColor);
        Shader::SetGlobalFloat("_VirtualLitIntensity", to->MaxVirtualLitIntensity);
        Shader::SetGlobalFloat("_MainLightIntensity", to->MainLightIntensity);
        Shader::SetGlobalVector("_EnvInfo",
                                Vector4(to->Rain, to->NormalScale, to->Brightness, to->Reflection));
    }
    Shader::SetGlobalFloat("_LightingIntensity", 1.0f);
    // The map is not blended: it switches to the target's on the first step. A weather without its
    // own map uses the scene's.
    if (!to->EnvMap)
        SetDefaultEnvMap();
    else
        Shader::SetGlobalTexture("_K7_CUBE_MAP", to->EnvMap);
}

void SceneSettingManager::SetDefaultWeather() {
    constexpr float grey = 201.0f / 255.0f;
    // Already in shader units, so it does not go through FogInfo.
    Shader::SetGlobalVector("_FogInfo", Vector4(100000.0f, 0.038f, -0.0014f, 0.7f));
    for (const char* name : {"_FogColor", "_FogColor2", "_FogColor3"})
        Shader::SetGlobalColor(name, Color(grey, grey, grey, 1.0f));
    Shader::SetGlobalVector("_EnvInfo", Vector4(0, 1, 1, 1));
    Shader::SetGlobalColor("_VirtualLitColor", Color(1, 1, 1, 1));
    Shader::SetGlobalFloat("_VirtualLitIntensity", 1.0f);
    Shader::SetGlobalFloat("_MainLightIntensity", 1.0f);
    Shader::SetGlobalFloat("_LightingIntensity", 1.0f);
    for (int i = 0; i < 6; ++i) Shader::SetGlobalVector("_pointCloud" + std::to_string(i), Vector4::one());
}

// The path is built from the active scene's name, so the scene has to be active before this is
// called.
void SceneSettingManager::SetDefaultEnvMap() {
    const std::string scene = engine::SceneManager::GetActiveScene().name;
    Shader::SetGlobalTexture("_K7_CUBE_MAP",
                             ResourcesManager::Load<engine::Texture>("Assets/Res/Scenes/SceneOnly/" + scene +
                                                                     "/ReflectionProbe-0.exr"));
}

// Checks the three objects for BlendLight, which uses its pointers without testing them, and reads
// the target values from a live light. BlendRoutine calls BlendLight directly because its target
// values are saved ones.
void SceneSettingManager::SetMainLight(GameObject* from, GameObject* to, GameObject* mainLight, float p) {
    if (!engine::IsAlive(from) || !engine::IsAlive(to) || !engine::IsAlive(mainLight)) return;
    engine::Light* target = to->GetComponent<engine::Light>();
    if (!target) return;
    BlendLight(from, LightValues{to->transform()->rotation(), target->color, target->intensity}, mainLight,
               p);
}

void SceneSettingManager::BlendLight(GameObject* from, const LightValues& to, GameObject* mainLight,
                                     float p) {
    engine::Light* src = from->GetComponent<engine::Light>();
    engine::Light* dst = mainLight->GetComponent<engine::Light>();
    if (!src || !dst) return;
    // With p = 0.25, an intensity going from 1 to 3 becomes 0.75 * 1 + 0.25 * 3 = 1.5.
    const float q = 1.0f - p;
    // Along the shortest arc: angles compared per axis would swing 350 -> 10 through 180.
    mainLight->transform()->SetRotation(
        engine::Quaternion::Slerp(from->transform()->rotation(), to.rotation, p));
    dst->color = src->color * q + to.color * p;
    dst->intensity = q * src->intensity + p * to.intensity;
    // RainLighting keeps a base intensity of its own, so it is told the blended value on each
    // step.
    if (auto* rain = mainLight->GetComponent<RainLighting>()) rain->SetBaseIntensity(dst->intensity);
}

// Switches the rain on or off as a unit: the camera's RainFX, the light's RainLighting, the shader
// keywords and the effect on the player. Without a live camera nothing changes, keywords included.
void SceneSettingManager::SetWeatherEffect(const std::string& weatherName, GameObject* light,
                                           GameObject* camera) {
    if (!engine::IsAlive(camera)) return;
    State& s = S();
    RainFX* fx = camera->GetComponent<RainFX>();
    if (!fx) {
        fx = camera->AddComponent<RainFX>();
        if (fx) fx->Fade = 0.21f;
    }
    if (IsRainy(weatherName)) {
        if (fx) fx->SetEnabled(true);
        if (engine::IsAlive(light) && !light->GetComponent<RainLighting>())
            light->AddComponent<RainLighting>();
        // The two keywords are a pair, and each branch sets both so that exactly one of them is
        // left enabled by this call.
        Shader::EnableKeyword("RAIN");
        Shader::DisableKeyword("NO_RAIN");
        // Created once and kept across rainy weathers. If the template or "mainPlayer" is missing,
        // the reference stays empty and the next rainy weather tries again. As a child of the
        // player, the effect moves along with it.
        if (!s.rainEffect) {
            auto tmpl = ResourcesManager::Load<engine::TemplateAsset>(s.rainEffectPath);
            GameObject* player = tmpl ? GameObject::Find("mainPlayer") : nullptr;
            if (player) {
                GameObject* effect = engine::Instantiate(tmpl->tree(), player->transform());
                if (effect) {
                    effect->transform()->SetLocalPosition(engine::Vector3(0, 0, 0));
                    effect->SetName("rain_effect");
                    s.rainEffect = effect;
                }
            }
        }
    } else {
        if (fx) fx->SetEnabled(false);
        Shader::EnableKeyword("NO_RAIN");
        Shader::DisableKeyword("RAIN");
        if (engine::IsAlive(light)) engine::Object::DestroyImmediate(light->GetComponent<RainLighting>());
        engine::Object::DestroyImmediate(s.rainEffect.get());
        s.rainEffect.reset();
    }
}

// A missing, destroyed or disabled ShadowParam gives the default blend of 0.5, so a scene without
// one does not inherit the previous scene's value.
void SceneSettingManager::SetShadowParam(ShadowParam* param) {
    const bool on = engine::IsAlive(param) && param->isActiveAndEnabled();
    Shader::SetGlobalFloat("GShadowBlend", on ? param->ShadowBlend : 0.5f);
}

// Finds the record in the hierarchy, not through State::currentWeather, so it also works before
// LoadWeather has placed anything.
Weather* SceneSettingManager::CurrentSettingWeather() {
    GameObject* setting = GetCurrentSceneSetting();
    if (!setting) return nullptr;
    for (int i = 0; i < setting->transform()->childCount(); ++i)
        if (Weather* w = setting->transform()->GetChild(i)->gameObject()->GetComponentInChildren<Weather>())
            return w;
    return nullptr;
}

// Changes the record alone; the "_FogInfo" global picks the value up at the next SetWeather or
// SetFogIntensity.
void SceneSettingManager::SetStartDistance(float value) {
    if (Weather* w = CurrentSettingWeather()) w->StartDistance = value;
}
float SceneSettingManager::GetStartDistance() {
    Weather* w = CurrentSettingWeather();
    return w ? w->StartDistance : 0.0f;
}
float SceneSettingManager::GetFogIntensity() {
    Weather* w = CurrentSettingWeather();
    return w ? w->FogOpacity : 0.0f;
}
void SceneSettingManager::SetFogIntensity(float value) {
    Weather* w = CurrentSettingWeather();
    if (!w) return;
    w->FogOpacity = value;
    // The whole vector is rebuilt from the record because the global cannot be set one component
    // at a time.
    Shader::SetGlobalVector("_FogInfo", FogInfo(w->StartDistance, value, w->FogHeight, w->FogDensity));
}

// ---- post-processing ----

void SceneSettingManager::SetPostProcess(PostProcessParam* param, GameObject* camera) {
    if (!engine::IsAlive(camera)) return;
    auto* stack = Stack(camera);
    if (!stack) stack = camera->AddComponent<engine::PostProcessingBehaviour>();
    if (!stack || !engine::IsAlive(param)) return;
    if (param->Profile) {
        param->Profile->bloom.enabled = S().enableBloom;
        if (S().enableBloom) param->Profile->bloom.settings.bloom.antiFlicker = true;
        param->Profile->antialiasing.enabled = S().enableAntialias;
    }
    stack->profile = param->Profile;
}

// Takes effect when SetPostProcess next installs a profile; EnableBloom, by contrast, also updates
// the main camera's current one.
void SceneSettingManager::EnableAntialias(bool enable) {
    S().enableAntialias = enable;
}

void SceneSettingManager::EnableBloom(bool enable) {
    S().enableBloom = enable;
    if (auto* profile = MainCameraProfile()) {
        profile->bloom.enabled = enable;
        profile->bloom.settings.bloom.antiFlicker = true;
    }
}

// Acts on the current main camera profile without storing the choice, so the next SetPostProcess
// applies the stored bloom and antialiasing switches again. An unknown name changes nothing, and
// "whole" and "hdr" also need a profile to be present.
void SceneSettingManager::SetPostProcessEnable(const std::string& name, bool enable) {
    engine::PostProcessingBehaviour* stack = nullptr;
    auto* profile = MainCameraProfile(&stack);
    if (!profile) return;
    if (name == "bloom") {
        profile->bloom.enabled = enable;
        profile->bloom.settings.bloom.antiFlicker = true;
    } else if (name == "colorgrading") {
        profile->colorGrading.enabled = enable;
    } else if (name == "antialiasing") {
        profile->antialiasing.enabled = enable;
    } else if (name == "dof") {
        profile->depthOfField.enabled = enable;
    } else if (name == "whole") {
        // A non-null profile was read from this stack, so the stack is non-null here and below.
        stack->SetEnabled(enable);
    } else if (name == "hdr") {
        if (auto* cam = stack->GetComponent<engine::Camera>()) cam->allowHDR = enable;
    }
}

void SceneSettingManager::SetDofParams(float fd, float fstop, int /*size: has no effect*/) {
    auto* profile = MainCameraProfile();
    if (!profile) return;
    profile->depthOfField.enabled = true;
    auto& settings = profile->depthOfField.settings;
    settings.focusDistance = fd;
    settings.aperture = fstop;
    settings.useCameraFov = true;
}

void SceneSettingManager::SetDepthOfField(bool enable, const DepthOfFieldParam& param, GameObject* camera) {
    auto* dof = DepthOfField(camera);
    if (!dof) return;
    dof->enabled = enable;
    auto& settings = dof->settings;
    settings.focusDistance = param.focusDistance;
    settings.aperture = param.aperture;
    settings.focalLength = param.focalLength;
    settings.useCameraFov = true;  // whatever the record says
    // The clamp keeps the cast within the four values 0 to 3: 7 becomes 3 and -1 becomes 0.
    settings.kernelSize =
        static_cast<engine::DepthOfFieldModel::KernelSize>(std::clamp(param.kernelSize, 0, 3));
    settings.size = param.size;
    if (auto* cam = camera->GetComponent<engine::Camera>())
        cam->depthTextureMode = enable ? engine::DepthTextureMode::Depth : engine::DepthTextureMode::None;
}

// An empty result means the camera, its stack or its profile is missing, which DepthOfField has
// already logged; it is distinct from a record whose values happen to be zero.
std::optional<DepthOfFieldParam> SceneSettingManager::GetCameraDepthOfFieldParam(GameObject* camera) {
    auto* dof = DepthOfField(camera);
    if (!dof) return std::nullopt;
    const auto& s = dof->settings;
    return DepthOfFieldParam{
        s.focusDistance, s.aperture, s.focalLength, s.useCameraFov, static_cast<int>(s.kernelSize), s.size};
}

void SceneSettingManager::SetFakeLightSetting(float value, engine::Camera* camera) {
    if (auto* g = Grading(camera, "SetFakeLightSetting")) g->settings.tonemapping.neutralWhiteIn = value;
}

void SceneSettingManager::SetColorGradingSetting(float value, engine::Camera* camera) {
    if (auto* g = Grading(camera, "SetColorGradingSetting")) g->settings.basic.temperature = value;
}

float SceneSettingManager::GetWbValue(engine::Camera* camera) {
    auto* g = Grading(camera, "GetWbValue");
    return g ? g->settings.basic.temperature : 0.0f;
}

// Reads the same temperature as GetWbValue but stays silent when the component is missing. In
// both, 0 can mean a real value or no profile.
float SceneSettingManager::GetColorGradingSetting(engine::Camera* camera) {
    auto* stack = camera ? Stack(camera->gameObject()) : nullptr;
    return stack && stack->profile ? stack->profile->colorGrading.settings.basic.temperature : 0.0f;
}

void SceneSettingManager::SetVignetteSetting(engine::Camera* camera, bool enable) {
    auto* stack = camera ? Stack(camera->gameObject()) : nullptr;
    if (stack && stack->profile) stack->profile->vignette.enabled = enable;
}

const std::string& SceneSettingManager::uiWeatherNameNpc() {
    return S().uiWeatherNameNpc;
}
const std::string& SceneSettingManager::uiWeatherNamePlayer() {
    return S().uiWeatherNamePlayer;
}
const std::string& SceneSettingManager::rainEffectPath() {
    return S().rainEffectPath;
}
bool SceneSettingManager::blending() {
    return S().weatherCoroutine.running();
}
GameObject* SceneSettingManager::rainEffect() {
    return S().rainEffect.get();
}

}  // namespace QM
