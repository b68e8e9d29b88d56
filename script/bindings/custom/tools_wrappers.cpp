// Wrappers of the developer tool components: the scripts add one to a scene object, set its
// limits and lists, and start its run. None of them is constructed from scripts.

#include "engine/core/core.h"
#include "script/bindings/custom/custom_classes.h"
#include "script/bindings/wrap.h"
#include "tools/light_probe_test.h"
#include "tools/material_change_test.h"
#include "tools/model_effect_check.h"
#include "tools/scene_test.h"
#include "tools/tool_controller.h"

namespace QM::Lua {
namespace {
using engine::Component;
using engine::RaycastHit;
using engine::Vector3;

// The template-test script's name, one text per class.
const std::string kEffectLuaFile = ModelEffectCheck::PREFABTEST_LUA_FILE;
// ReadOnly takes the address of this object as a template argument, so it has to be a named object
// with static storage. The model and effect classes each have their own, which lets the same Lua
// key give a different text per class.
const std::string kModelLuaFile = ModelCheck::PREFABTEST_LUA_FILE;
}  // namespace

// The member pointers are checked by the compiler, but the quoted names are what scripts look up,
// so renaming a host member must leave the text alone.
void Lua_QM_ToolController::reg(lua_State* L) {
    using T = QM::ToolController;
    Class<T>(L, "QM.ToolController")
        .Base<Component>()
        .Method<&T::OpenToneMap>("OpenToneMap")
        .Method<&T::OpenColorCorrection>("OpenColorCorrection")
        .Method<&T::OpenEdgeDetect>("OpenEdgeDetect")
        .Method<&T::OpenDepthOfField>("OpenDepthOfField")
        .Method<&T::OpenAntialias>("OpenAntialias")
        .Method<&T::OpenVignet>("OpenVignet")
        .Method<&T::OpenBloom>("OpenBloom")
        .Method<&T::OpenFog>("OpenFog")
        .Method<&T::SetResolution>("SetResolution")
        .Method<&T::SwitchMipmapMode>("SwitchMipmapMode")
        .Method<&T::MipmapLevel>("MipmapLevel")
        .Method<&T::OpenOverdraw>("OpenOverdraw")
        .Finish();
}

void Lua_QM_SceneTest::reg(lua_State* L) {
    using T = QM::SceneTest;
    Class<T>(L, "QM.SceneTest")
        .Base<Component>()
        .Method<&T::Start_Posi>("Start_Posi")
        .Method<&T::HitGround, Out<1>>("HitGround")
        .Method<&T::GetCurrentSceneBound>("GetCurrentSceneBound")
        .Property<&T::speed>("speed")
        .Finish();
}

void Lua_QM_AppointCheck::reg(lua_State* L) {
    using T = QM::AppointCheck;
    // Each property names a member and no setter, so a script's write lands in the field itself
    // and no host code runs to check it.
    Class<T>(L, "QM.AppointCheck")
        .Base<Component>()
        .Method<&T::Start_Posi>("Start_Posi")
        .Property<&T::EvNum>("EvNum")
        .Property<&T::times>("times")
        .Property<&T::fpsLimit>("fpsLimit")
        .Property<&T::numLimit>("numLimit")
        .Property<&T::FTime>("FTime")
        .Property<&T::distance>("distance")
        .Property<&T::delaytime>("delaytime")
        .Property<&T::s>("s")
        .Finish();
}

void Lua_QM_Test_LightProbeTest::reg(lua_State* L) {
    using T = QM::Test::LightProbeTest;
    Class<T>(L, "QM.Test.LightProbeTest")
        .Base<Component>()
        .Property<&T::ProbeCount>("ProbeCount")
        .Property<&T::ProbeCellCount>("ProbeCellCount")
        .Property<&T::Times>("Times")
        .Finish();
}

void Lua_QM_MaterialChangeTest::reg(lua_State* L) {
    using T = QM::MaterialChangeTest;
    Class<T>(L, "QM.MaterialChangeTest")
        .Base<Component>()
        .Property<&T::Length>("Length")
        .Property<&T::Part>("Part")
        .Finish();
}

namespace {
// The two list tests declare their members on their shared base, which the scripts never see:
// the accessors take the registered class itself.
template <class T, auto M>
auto GetField(const T* t) {
    // A pointer to an inherited member has the base's type, not T's, so binding it directly would
    // name the unregistered base. The plain auto return hands back a copy of the member.
    return t->*M;
}
// The value type is derived from M: for a float member the access expression is float&, and
// stripping the reference leaves a float parameter.
template <class T, auto M>
void SetField(T* t, std::remove_cvref_t<decltype(std::declval<T&>().*M)> v) {
    // The parameter is this function's own copy, so a list can be moved into the member without
    // copying it again.
    t->*M = std::move(v);
}
template <class T>
void StartPosi(T* t) {
    t->Start_Posi();
}
template <class T>
void AddList(T* t, const std::string& filename, float time) {
    t->AddList(filename, time);
}
// One name gives both the member and the Lua key, so the two cannot drift apart. It has no leading
// dot, because its users must write the template keyword before it.
#define QM_LIST_FIELD(name) FreeProperty<&GetField<T, &T::name>, &SetField<T, &T::name>>(#name)

// The members the two list tests share, under the same names.
template <class T>
Class<T>& ListTestMembers(Class<T>& c) {
    // Returns the class still open, so the caller can add its own members and must call Finish
    // itself.
    return c.template Base<Component>()
        .template Extension<&StartPosi<T>>("Start_Posi")
        .template Extension<&AddList<T>>("AddList")
        .template QM_LIST_FIELD(EveryNumber)
        .template QM_LIST_FIELD(Times)
        .template QM_LIST_FIELD(FpsLimit)
        .template QM_LIST_FIELD(NumLimit)
        .template QM_LIST_FIELD(FTime)
        .template QM_LIST_FIELD(Distance)
        .template QM_LIST_FIELD(TestBool)
        .template QM_LIST_FIELD(playtime)
        .template QM_LIST_FIELD(path_list);
}
#undef QM_LIST_FIELD
}  // namespace

void Lua_QM_ModelCheck::reg(lua_State* L) {
    using T = QM::ModelCheck;
    // A named variable, because ListTestMembers takes a non-const reference, which cannot bind to
    // a temporary.
    Class<T> c(L, "QM.ModelCheck");
    ListTestMembers(c).ReadOnly<&kModelLuaFile>("PREFABTEST_LUA_FILE").Finish();
}

void Lua_QM_ModelEffectCheck::reg(lua_State* L) {
    using T = QM::ModelEffectCheck;
    Class<T> c(L, "QM.ModelEffectCheck");
    // DelayTime stays out of the shared list because ModelCheck does not offer it.
    ListTestMembers(c).Property<&T::DelayTime>("DelayTime").ReadOnly<&kEffectLuaFile>("PREFABTEST_LUA_FILE").Finish();
}

}  // namespace QM::Lua
