/*
 * Ties world component types to the string names by which templates, scenes and scripts find them.
 * RegisterWorldComponents is a flat list of registrations, each naming a type and chaining one
 * Field call per member that data may set. It keeps no state of its own and must run before data
 * using these names is loaded. Weather, rain and shadow components are registered separately by
 * RegisterWeatherComponents, so a world that uses both kinds needs both calls.
 */
#include "world/world_components.h"

#include "engine/core/template.h"
#include "engine/render/camera.h"
#include "world/audio_object.h"
#include "world/scene_setting_manager.h"
#include "world/big_world_manager.h"
#include "world/big_world_trigger.h"
#include "world/scene_util.h"
#include "world/trigger.h"
#include "engine/render/render_components.h"
#include "world/dynamic_resolution.h"
#include "world/image_effects.h"
#include "world/scene_effects.h"
#include "world/tile_manager.h"
#include "world/tile_material_manager.h"

namespace QM {

// To add a component, give its full name with the QM prefix and list the members that data should
// set. The compiler checks the member pointers but not the strings, so a mistyped name builds
// without complaint and simply does not match the data.
void RegisterWorldComponents() {
    engine::RegisterComponent<BigWorldManager>("QM.BigWorldManager");
    engine::RegisterComponent<SceneUtil>("QM.SceneUtil");
    engine::RegisterComponent<TriggerReceiver>("QM.TriggerReceiver");
    engine::RegisterComponent<TriggerManager>("QM.TriggerManager");
    engine::RegisterComponent<BigWorldTrigger>("QM.BigWorldTrigger");
    // The engine's render components are registered from here too, so callers of this function get
    // them along with the world's own.
    engine::RegisterRenderComponents();
    // Members are bound by pointer, so they must be accessible from this function; making one
    // private breaks the build here.
    engine::RegisterComponent<TileNodeInfo>("QM.TileNodeInfo")
        .Field("CoveredByTiles", &TileNodeInfo::CoveredByTiles)
        .Field("HasChild", &TileNodeInfo::HasChild);
    engine::RegisterComponent<TileInfo>("QM.TileInfo")
        .Field("RadiusCoverNumber", &TileInfo::RadiusCoverNumber)
        .Field("IsPermanent", &TileInfo::IsPermanent);
    engine::RegisterComponent<LightmapInfo>("QM.LightmapInfo")
        .Field("LightmapIndex", &LightmapInfo::LightmapIndex)
        .Field("LightmapOffset", &LightmapInfo::LightmapOffset);
    engine::RegisterComponent<TileManager>("QM.TileManager")
        .Field("MinX", &TileManager::MinX)
        .Field("MinZ", &TileManager::MinZ)
        .Field("Span", &TileManager::Span)
        .Field("MaxNumX", &TileManager::MaxNumX)
        .Field("MaxNumZ", &TileManager::MaxNumZ);
    // The two members are registered independently, and this code ties neither their lengths nor
    // their order together.
    engine::RegisterComponent<TileMaterialInfo>("QM.TileMaterialInfo")
        .Field("_keys", &TileMaterialInfo::_keys)
        .Field("_mats", &TileMaterialInfo::_mats);
    engine::RegisterComponent<MaterialIndexTbl>("QM.MaterialIndexTbl")
        .Field("Near", &MaterialIndexTbl::Near)
        .Field("Mid", &MaterialIndexTbl::Mid)
        .Field("Far", &MaterialIndexTbl::Far);
    // Registered by name alone: it can be placed from data, but this registration offers no member
    // to set.
    engine::RegisterComponent<TileMaterialManager>("QM.TileMaterialManager");
    engine::RegisterComponent<DynamicResolutionBehaviour>("QM.DynamicResolutionBehaviour")
        .Field("cameraList", &DynamicResolutionBehaviour::cameraList);
    engine::RegisterComponent<AudioObject>("QM.AudioObject")
        .Field("audioSource", &AudioObject::audioSource)
        .Field("fadeSpeed", &AudioObject::fadeSpeed);
    // LightProbesController asks this type for the current weather through a static call, so it
    // needs no reference to the component in its own registration.
    engine::RegisterComponent<SceneSettingManager>("QM.SceneSettingManager");
    engine::RegisterComponent<ShaderLODController>("QM.ShaderLODController").Field("lodLevel", &ShaderLODController::lodLevel);
    engine::RegisterComponent<QMFXAA>("QM.QMFXAA");
    // Names are matched as spelled, including the unusual spelling of the type and the leading
    // underscores. Tidying a string here would cut off data already written with it.
    engine::RegisterComponent<RadiasBlurEffects>("QM.RadiasBlurEffects")
        .Field("_sampleDist", &RadiasBlurEffects::_sampleDist)
        .Field("_sampleStrength", &RadiasBlurEffects::_sampleStrength)
        .Field("_fadeInTime", &RadiasBlurEffects::_fadeInTime);
    engine::RegisterComponent<FXDistortion>("QM.FXDistortion");
    engine::RegisterComponent<SkyboxLayerSetter>("QM.SkyboxLayerSetter");
    engine::RegisterComponent<FixRotation>("QM.FixRotation")
        .Field("rotation", &FixRotation::rotation)
        .Field("randomize", &FixRotation::randomize);
    // Field returns the registration itself, which is what lets several members be chained in one
    // statement.
    engine::RegisterComponent<Replay>("QM.Replay")
        .Field("AutoReplay", &Replay::AutoReplay)
        .Field("replayTimer", &Replay::replayTimer)
        .Field("playSpeed", &Replay::playSpeed);
    engine::RegisterComponent<PostProcessingController>("QM.PostProcessingController");
    engine::RegisterComponent<BillBoard>("QM.BillBoard").Field("target", &BillBoard::target).Field("lockY", &BillBoard::lockY);
    engine::RegisterComponent<BaseMaterial>("QM.BaseMaterial")
        .Field("life", &BaseMaterial::life)
        .Field("_TintColor", &BaseMaterial::_TintColor)
        .Field("UVTile", &BaseMaterial::UVTile)
        .Field("UVSpeed", &BaseMaterial::UVSpeed);
    engine::RegisterComponent<PlayerDissolveController>("QM.PlayerDissolveController")
        .Field("progress", &PlayerDissolveController::progress);
    // The spelling "destory" is part of the data contract in both names below; the C++ members
    // could be renamed on their own, the strings could not.
    engine::RegisterComponent<ScaleTrajectory>("QM.ScaleTrajectory")
        .Field("linearSpeed", &ScaleTrajectory::linearSpeed)
        .Field("lineInitLength", &ScaleTrajectory::lineInitLength)
        .Field("destoryAtTheEnd", &ScaleTrajectory::destoryAtTheEnd)
        .Field("delayDestoryTime", &ScaleTrajectory::delayDestoryTime);
    engine::RegisterComponent<MaterialQueueSetter>("QM.MaterialQueueSetter").Field("mQueue", &MaterialQueueSetter::mQueue);
    engine::RegisterComponent<Delay>("QM.Delay").Field("delayTime", &Delay::delayTime);
    // The leading underscore belongs to the registered name, so data has to say "_cameraTrans".
    engine::RegisterComponent<SelectLightRotater>("QM.SelectLightRotater")
        .Field("_cameraTrans", &SelectLightRotater::_cameraTrans);
    engine::RegisterComponent<TangentsHolder>("QM.TangentsHolder");
    // All members here use plain Field. One that needs its own conversion from JSON would take a
    // Setter with a matching copy function, as EnvMap does in weather_components.cpp.
    engine::RegisterComponent<Vortex>("QM.Vortex")
        .Field("direction", &Vortex::direction)
        .Field("strength", &Vortex::strength)
        .Field("useCurve", &Vortex::useCurve);
}

}  // namespace QM
