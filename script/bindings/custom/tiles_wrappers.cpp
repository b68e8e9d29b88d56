// Wrappers of the tile streaming, tile material, resolution, shader-detail, image-effect and
// scene-effect classes. Components link to the engine's component class and have no
// constructor. The manager's events are multicast fields (multicast_member.h).

#include <memory>
#include <vector>

#include "engine/core/core.h"
#include "script/bindings/custom/custom_classes.h"
#include "script/bindings/multicast_member.h"
#include "script/bindings/wrap.h"
#include "world/dynamic_resolution.h"
#include "world/image_effects.h"
#include "world/scene_effects.h"
#include "world/tile_manager.h"
#include "world/tile_material_manager.h"

namespace QM::Lua {
namespace {
using engine::Component;
using engine::GameObject;
using engine::Vector3;

using TM = QM::TileManager;
using ForeachFunc =
    engine::lua::Callback<struct TileManagerForeachGameObjectFuncTag, void(int, int, GameObject*, TileInfo*)>;
using ShowingTileChange = engine::lua::Callback<struct TileManagerOnShowingTileChangeTag, void()>;
using CenterPointChange = engine::lua::Callback<struct TileManagerOnCenterPointChangeTag, void(int, int)>;
using TileLoaded = engine::lua::Callback<struct TileManagerOnTileLoadedTag, void(GameObject*)>;

// Turns a script callback into the function type the manager's walks take. With no callback the
// result is a function that does nothing, so the walk still has something it can call for each
// object. Otherwise the shared pointer is captured by value, which keeps the script function alive
// for as long as the manager holds the returned function.
TM::ForeachGameObjectFunc FuncOf(const std::shared_ptr<ForeachFunc>& cb) {
    if (!cb) return [](int, int, GameObject*, TileInfo*) {};
    return [cb](int idx, int lv, GameObject* go, TileInfo* info) { (*cb)(idx, lv, go, info); };
}
void ForeachTiled(TM* m, std::shared_ptr<ForeachFunc> cb) {
    m->ForeachTiledGameObjects(FuncOf(cb));
}
void ForeachPermanent(TM* m, std::shared_ptr<ForeachFunc> cb) {
    m->ForeachPermanentGameObject(FuncOf(cb));
}
void ForeachVisibled(TM* m, std::shared_ptr<ForeachFunc> cb) {
    m->ForeachVisibledGameObjects(FuncOf(cb));
}
// The list of ranges is a parameter of this wrapper and the manager gets its address, so the
// pointer is good only until this call returns; the manager must not keep it. Changes the manager
// makes to the list do not reach the script.
void ForeachBands(TM* m, std::vector<int> ranges, std::shared_ptr<ForeachFunc> cb) {
    m->__ForeachTiledGameObjects(&ranges, FuncOf(cb));
}
// Registered under the host name GetShowTileNode; the list is handed over by value, so a script
// owns what it receives.
std::vector<int> ShowTileNode(TM* m, int x, int z) {
    return m->GetShowTileNode(x, z);
}
// The list belongs to this call and holds plain pointers: it does not own the objects or keep them
// alive.
void AddStaticBatch(TM* m, std::vector<GameObject*> gos) {
    m->AddStaticBatch(gos);
}

int MaterialLv(const TileInfo* t) {
    return t->MaterialLv();
}
void SetMaterialLv(TileInfo* t, int lv) {
    t->SetMaterialLv(lv);
}
// The script gets a copy of the list. Changing an element of it has no effect on the manager; the
// whole list has to be assigned back, which goes through SetRange below.
std::vector<int> Range(const TileMaterialManager* m) {
    return m->Range();
}
void SetRange(TileMaterialManager* m, std::vector<int> r) {
    m->SetRange(r);
}
}  // namespace

// The first two entries bind members directly, while MaterialLv is read and written through the
// two free functions above, so an assignment from a script runs TileInfo::SetMaterialLv.
void Lua_QM_TileInfo::reg(lua_State* L) {
    Class<TileInfo>(L, "QM.TileInfo")
        .Base<Component>()
        .Property<&TileInfo::RadiusCoverNumber>("RadiusCoverNumber")
        .Property<&TileInfo::IsPermanent>("IsPermanent")
        .FreeProperty<&MaterialLv, &SetMaterialLv>("MaterialLv")
        .Finish();
}

void Lua_QM_TileNodeInfo::reg(lua_State* L) {
    Class<TileNodeInfo>(L, "QM.TileNodeInfo")
        .Base<Component>()
        .Property<&TileNodeInfo::CoveredByTiles>("CoveredByTiles")
        .Property<&TileNodeInfo::HasChild>("HasChild")
        .Finish();
}

// The walks over tile objects are bound through the free functions above, since the manager
// expects its own function type and not a script callback; the form with the leading underscores
// also takes a list of ranges before the callback. Out<1, 2> marks those parameters of
// PositionToIndex as outputs. Each event has its own callback type: onShowingTileChange passes
// nothing, onCenterPointChange two integers and onTileLoaded the loaded object. Properties from
// EnableAutoUpdate on are written through the manager's setters, while the grid values from MinX
// to MaxNumZ name only the member.
void Lua_QM_TileManager::reg(lua_State* L) {
    Class<TM>(L, "QM.TileManager")
        .Base<Component>()
        .Method<&TM::RefreshStaticBatch>("RefreshStaticBatch")
        .Extension<&AddStaticBatch>("AddStaticBatch")
        .Method<&TM::SetNeedStaticBatch>("SetNeedStaticBatch")
        .Method<&TM::OnEnterDungeon>("OnEnterDungeon")
        .Method<&TM::GetCenterDistance>("GetCenterDistance")
        .Method<&TM::ResetCenterPosition>("ResetCenterPosition")
        .Method<&TM::ChangeCenterPosition>("ChangeCenterPosition")
        .Extension<&ShowTileNode>("GetShowTileNode")
        .Method<&TM::PositionToIndex, Out<1, 2>>("PositionToIndex")
        .Extension<&ForeachBands>("__ForeachTiledGameObjects")
        .Extension<&ForeachPermanent>("ForeachPermanentGameObject")
        .Extension<&ForeachTiled>("ForeachTiledGameObjects")
        .Extension<&ForeachVisibled>("ForeachVisibledGameObjects")
        .Method<&TM::ResetLightmapIndex>("ResetLightmapIndex")
        .EventSetter("onShowingTileChange", &SetMulticast<TM, &TM::onShowingTileChange, ShowingTileChange>)
        .EventSetter("onCenterPointChange", &SetMulticast<TM, &TM::onCenterPointChange, CenterPointChange>)
        .EventSetter("onTileLoaded", &SetMulticast<TM, &TM::onTileLoaded, TileLoaded>)
        .Property<&TM::MinX>("MinX")
        .Property<&TM::MinZ>("MinZ")
        .Property<&TM::Span>("Span")
        .Property<&TM::MaxNumX>("MaxNumX")
        .Property<&TM::MaxNumZ>("MaxNumZ")
        .Property<&TM::EnableAutoUpdate, &TM::SetEnableAutoUpdate>("EnableAutoUpdate")
        .Property<&TM::EnableTest, &TM::SetEnableTest>("EnableTest")
        .Property<&TM::EnableProfiler, &TM::SetEnableProfiler>("EnableProfiler")
        .Property<&TM::LightmapIndexOffest, &TM::SetLightmapIndexOffest>("LightmapIndexOffest")
        .Property<&TM::LoadNumberPerFrame, &TM::SetLoadNumberPerFrame>("LoadNumberPerFrame")
        .Property<&TM::EnableStaticBatch, &TM::SetEnableStaticBatch>("EnableStaticBatch")
        .Property<&TM::UnloadMaxCount, &TM::SetUnloadMaxCount>("UnloadMaxCount")
        .Property<&TM::VisibleSize, &TM::SetVisibleSize>("VisibleSize")
        .Finish();
}

// Scripts reach Init under the name Start, so a search for the host name in the scripts will not
// find its callers. Each property here is written through a setter of the manager, Range by way of
// the free function that passes the whole list on.
void Lua_QM_TileMaterialManager::reg(lua_State* L) {
    using M = TileMaterialManager;
    Class<M>(L, "QM.TileMaterialManager")
        .Base<Component>()
        .Method<&M::Init>("Start")
        .Property<&M::ForceUsingOldSwitchCode, &M::SetForceUsingOldSwitchCode>("ForceUsingOldSwitchCode")
        .Property<&M::EnableTileLayer, &M::SetEnableTileLayer>("EnableTileLayer")
        .Property<&M::EnableDebugMaterial, &M::SetEnableDebugMaterial>("EnableDebugMaterial")
        .Property<&M::MaxTicksOnSwitchMaterials, &M::SetMaxTicksOnSwitchMaterials>("MaxTicksOnSwitchMaterials")
        .Property<&M::EnableDebugLog, &M::SetEnableDebugLog>("EnableDebugLog")
        .Property<&M::EnableProfiler, &M::SetEnableProfiler>("EnableProfiler")
        .Property<&M::EnableRecalculateTangents, &M::SetEnableRecalculateTangents>("EnableRecalculateTangents")
        .FreeProperty<&Range, &SetRange>("Range")
        .Finish();
}

// Level is written through SetLevel and MaxLevel can only be read, so a script can compare the two
// but cannot move the upper one. Out<2> marks the parameter that brings the ray back from
// ScreenPointToWorldRay.
void Lua_QM_DynamicResolutionBehaviour::reg(lua_State* L) {
    using D = DynamicResolutionBehaviour;
    Class<D>(L, "QM.DynamicResolutionBehaviour")
        .Base<Component>()
        .Method<&D::ScreenPointToWorldRay, Out<2>>("ScreenPointToWorldRay")
        .Property<&D::Level, &D::SetLevel>("Level")
        .ReadOnly<&D::MaxLevel>("MaxLevel")
        .Property<&D::cameraList>("cameraList")
        .Property<&D::renderTexture>("renderTexture")
        .Finish();
}

// Writing lodLevel and calling SetGlobalLODLevel are separate routes: the property names only the
// member, so assigning it does not call the method. TileShaderLevel is read-only to scripts.
void Lua_QM_ShaderLODController::reg(lua_State* L) {
    using S = ShaderLODController;
    Class<S>(L, "QM.ShaderLODController")
        .Base<Component>()
        .Method<&S::SetGlobalLODLevel>("SetGlobalLODLevel")
        .Property<&S::lodLevel>("lodLevel")
        .ReadOnly<&S::TileShaderLevel>("TileShaderLevel")
        .Finish();
}

// The Hidden entries give a name with no member behind it, so this binding offers scripts no
// access to those values. What scripts can use here are the two fades.
void Lua_QM_RadiasBlurEffects::reg(lua_State* L) {
    using R = RadiasBlurEffects;
    Class<R>(L, "QM.RadiasBlurEffects")
        .Base<Component>()
        .Method<&R::FadeIn>("FadeIn")
        .Method<&R::FadeOut>("FadeOut")
        .Hidden("CurMaterial")
        .Hidden("_fadeInTime")
        .Hidden("_sampleDist")
        .Hidden("_sampleStrength")
        .Finish();
}

// The one entry is hidden, so beyond what the component base provides this class gives scripts
// nothing to call or set.
void Lua_QM_MaterialQueueSetter::reg(lua_State* L) {
    Class<MaterialQueueSetter>(L, "QM.MaterialQueueSetter").Base<Component>().Hidden("mQueue").Finish();
}

void Lua_QM_BillBoard::reg(lua_State* L) {
    Class<BillBoard>(L, "QM.BillBoard")
        .Base<Component>()
        .Property<&BillBoard::target>("target")
        .Property<&BillBoard::lockY>("lockY")
        .Finish();
}

// SetStartAndTarget has two forms, chosen by argument type: two scene objects or two positions.
// One object together with one position fits neither. OVL names the exact signature of each, as
// the method name alone would be ambiguous. The start and target can also be assigned one by one
// through the properties, which write the members without going through SetStartAndTarget.
void Lua_QM_ScaleTrajectory::reg(lua_State* L) {
    using S = ScaleTrajectory;
    Class<S>(L, "QM.ScaleTrajectory")
        .Base<Component>()
        .Method<&S::StartScale>("StartScale")
        .Overloads<Fn<OVL(void(GameObject*, GameObject*), S::SetStartAndTarget)>,
                   Fn<OVL(void(const Vector3&, const Vector3&), S::SetStartAndTarget)>>("SetStartAndTarget")
        .Property<&S::startPosition>("startPosition")
        .Property<&S::targetPosition>("targetPosition")
        .Property<&S::startObj>("startObj")
        .Property<&S::targetObj>("targetObj")
        .Property<&S::linearSpeed>("linearSpeed")
        .Property<&S::lineInitLength>("lineInitLength")
        .Property<&S::destoryAtTheEnd>("destoryAtTheEnd")
        .Property<&S::delayDestoryTime>("delayDestoryTime")
        .Finish();
}

}  // namespace QM::Lua
