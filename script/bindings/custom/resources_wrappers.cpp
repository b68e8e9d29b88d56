// Wrappers of the resource layer: the bundle manager, the content downloader and the static
// resource facade.

#include "resources/asset_bundle_manager.h"
#include "resources/dlc_manager.h"
#include "resources/resources_manager.h"
#include "script/adapters/custom_callbacks.h"
#include "script/bindings/callback_member.h"
#include "script/bindings/custom/custom_classes.h"
#include "script/bindings/wrap.h"

namespace QM::Lua {
namespace {
using ABTools::AssetBundleManager;
using ABTools::DlcManager;
using ABTools::ResourcesManager;
using engine::AssetPtr;
using engine::lua::ByteArray;
using Texts = std::vector<std::string>;

// Keeps "no list" apart from "an empty list": no value gives null, while a list of zero names
// gives a valid, empty one. The names are copied into a new list, so a script that edits the
// result does not alter the source.
std::shared_ptr<Texts> TextsOf(const std::optional<Texts>& v) {
    return v ? std::make_shared<Texts>(*v) : nullptr;
}

// The generic loads are bound with the engine's base object class for their type parameter.
AssetPtr AbmLoadAsset(AssetBundleManager* m, std::string asset) {
    // Scripts cannot supply a type argument, so the result is the general AssetPtr whatever kind
    // of asset was loaded.
    return m->LoadAsset(asset);
}
// Without a callback, fn stays default-constructed and the manager receives an empty function.
// This differs from RmLoadAssetAsync, which hands over a callable function in either case. With a
// callback, the captured shared pointer keeps it alive until the manager releases the function.
void AbmLoadAssetAsync(AssetBundleManager* m, std::string asset, std::shared_ptr<Custom::Action_Object> cb) {
    AssetBundleManager::Callback fn;
    if (cb) fn = [cb](AssetPtr o) { (*cb)(std::move(o)); };
    m->LoadAssetAsync(asset, std::move(fn));
}
// A null result means the manager gave no list for that bundle, which a script can tell from a
// bundle with an empty list.
std::shared_ptr<Texts> AbmFindAllAssetNames(AssetBundleManager* m, std::string bundle) {
    return TextsOf(m->FindAllAssetNames(bundle));
}

// Takes no receiver because the facade's functions are static, and so it is bound with Method and
// not Extension.
AssetPtr RmLoad(std::string asset) {
    return ResourcesManager::Load(asset);
}
// Has the same form as RmLoad but calls the facade's separate LoadResources entry, so the two
// script names are not interchangeable.
AssetPtr RmLoadResources(std::string asset) {
    return ResourcesManager::LoadResources(asset);
}
// The null check sits inside the function passed on, so the facade gets something it can call even
// when the script gave no callback. The load is still requested then, and its result is simply
// dropped. Capturing the shared pointer by value matters because the load may finish after this
// function has returned.
void RmLoadAssetAsync(std::string asset, std::shared_ptr<Custom::ResourcesManager_OnAsyncFinish> cb) {
    ResourcesManager::OnAsyncFinish fn = [cb](AssetPtr o) {
        if (cb) (*cb)(std::move(o));
    };
    ResourcesManager::LoadAssetAsync(asset, std::move(fn));
}
// Follows the pattern of RmLoadAssetAsync, but the callback receives a shared Sprite instead of a
// general asset. A null callback again requests the load and discards the result.
void RmLoadSpriteAsync(std::string asset,
                       std::shared_ptr<Custom::ResourcesManager_OnLoadSpriteAsyncFinish> cb) {
    ResourcesManager::OnLoadSpriteAsyncFinish fn = [cb](std::shared_ptr<engine::Sprite> s) {
        if (cb) (*cb)(std::move(s));
    };
    ResourcesManager::LoadSpriteAsync(asset, std::move(fn));
}
// Null means the facade returned nothing for that name; a file of zero bytes still gives an array
// of length 0. The content is moved into the new array, since the local value is not used again.
std::shared_ptr<ByteArray> RmLoadByteFile(std::string name) {
    auto bytes = ResourcesManager::LoadByteFile(name);
    return bytes ? std::make_shared<ByteArray>(std::move(*bytes)) : nullptr;
}

// Passes the type and tag through unchanged and returns a separate copy of the list, or null when
// the manager has none to give.
std::shared_ptr<Texts> DlcGetDownloadList(DlcManager* d, std::uint32_t dlcType, std::string tag) {
    return TextsOf(d->GetDownloadList(dlcType, tag));
}
// Here the manager returns a plain pointer that may be null, not an optional, so TextsOf does not
// fit. Copying the list means the script does not depend on storage it does not own, but also that
// its copy does not follow later changes; it has to ask again for a fresh one.
std::shared_ptr<Texts> DlcGetDlcTagList(DlcManager* d, std::uint32_t dlcType) {
    const Texts* v = d->GetDlcTagList(dlcType);
    return v ? std::make_shared<Texts>(*v) : nullptr;
}
}  // namespace

// Scripts cannot construct the manager and reach its one instance through GetInstance. The
// Extension entries are the adapters above that take the manager as first parameter, needed where
// callbacks or optional lists have to be converted; the rest bind directly. Progress, IsReady,
// IsFailed and ErrorCode are read-only, so scripts can watch a launch but not alter its state.
void Lua_QM_ABTools_AssetBundleManager::reg(lua_State* L) {
    using M = AssetBundleManager;
    // The singleton base is in no list: the class links to the scripted-component base.
    Class<M>(L, "QM.ABTools.AssetBundleManager")
        .Base<engine::Component>()
        .NotCreatable("is made by the host alone (its one instance comes with GetInstance)")
        .Method<&M::GetInstance>("GetInstance")
        .Method<&M::Relaunch>("Relaunch")
        .Method<&M::WaitForLaunch>("WaitForLaunch")
        .Method<&M::LoadAssetBundle>("LoadAssetBundle")
        .Extension<&AbmLoadAsset>("LoadAsset")
        .Extension<&AbmLoadAssetAsync>("LoadAssetAsync")
        .Method<&M::LoadSceneAsync>("LoadSceneAsync")
        .Method<&M::IsExist>("IsExist")
        .Method<&M::IsAssetExist>("IsAssetExist")
        .Method<&M::IsSceneExist>("IsSceneExist")
        .Extension<&AbmFindAllAssetNames>("FindAllAssetNames")
        .Method<&M::GetVideoAssetPath>("GetVideoAssetPath")
        .Method<&M::GetOriginAssetPath>("GetOriginAssetPath")
        .Method<&M::FindAssetBundleNameByAsset>("FindAssetBundleNameByAsset")
        .Method<&M::FindAssetBundleNameByScene>("FindAssetBundleNameByScene")
        .Method<&M::UnloadAllAssetBundle>("UnloadAllAssetBundle")
        .Method<&M::UnloadAssetBundleCacheByTag>("UnloadAssetBundleCacheByTag")
        .Method<&M::UnloadAssetBundleCache>("UnloadAssetBundleCache")
        .Property<&M::Version>("Version")
        .Property<&M::SubVersion>("SubVersion")
        .Property<&M::ResWhitelistMap>("ResWhitelistMap")
        .ReadOnly<&M::Progress>("Progress")
        .ReadOnly<&M::VersionStr>("VersionStr")
        .ReadOnly<&M::IsReady>("IsReady")
        .ReadOnly<&M::IsFailed>("IsFailed")
        .ReadOnly<&M::ErrorCode>("ErrorCode")
        .ReadOnly<&M::MainResCfgIns>("MainResCfgIns")
        .ReadOnly<&M::SubResCfgIns>("SubResCfgIns")
        .Property<&M::MaxTicksOnUpdate, &M::SetMaxTicksOnUpdate>("MaxTicksOnUpdate")
        .Property<&M::EnableProfiler, &M::SetEnableProfiler>("EnableProfiler")
        .Finish();
    // The manifests it hands over, in no list: registered after the class.
    using RM = QM::ABTools::ResourcesManifest;
    // Declares no constructor and no base; a script gets a manifest from the manager, through
    // MainResCfgIns or SubResCfgIns, and then has just Build and IsBuild on it.
    Class<RM>(L, "QM.ABTools.ResourcesManifest")
        .Method<&RM::Build>("Build")
        .Property<&RM::IsBuild>("IsBuild")
        .Finish();
}

// GetDlcTagList and GetDownloadList go through the adapters above, so scripts receive their own
// copies or null, while the other methods bind directly. The two download events are callback
// members, each paired with a script callback type whose signature has to match the host's.
void Lua_QM_ABTools_DlcManager::reg(lua_State* L) {
    using D = DlcManager;
    Class<D>(L, "QM.ABTools.DlcManager")
        .Base<engine::Component>()
        .Method<&D::ClearAssetBundleFile>("ClearAssetBundleFile")
        .Method<&D::GetRealTimeSpeed>("GetRealTimeSpeed")
        .Method<&D::GetTotalSize>("GetTotalSize")
        .Method<&D::GetCompletedSize>("GetCompletedSize")
        .Method<&D::GetMissingAssetBundleCount>("GetMissingAssetBundleCount")
        .Extension<&DlcGetDlcTagList>("GetDlcTagList")
        .Method<&D::IsFileExist>("IsFileExist")
        .Method<&D::SetMaxConnectLimit>("SetMaxConnectLimit")
        .Method<&D::SetShuffle>("SetShuffle")
        .Method<&D::IsDlcDownloadFinish>("IsDlcDownloadFinish")
        .Extension<&DlcGetDownloadList>("GetDownloadList")
        .Method<&D::DownloadDlc>("DownloadDlc")
        .Method<&D::IsAllDownloadFinish>("IsAllDownloadFinish")
        .Method<&D::IsDownloading>("IsDownloading")
        .Method<&D::StopDownload>("StopDownload")
        .Method<&D::StartDownload>("StartDownload")
        .Property<&D::FailTimes>("FailTimes")
        .Property<&D::IsInit>("IsInit")
        .Property<&D::DownloadUrl>("DownloadUrl")
        .Property<&D::ResConfig>("ResConfig")
        .Property<&D::SavePath>("SavePath")
        .Property<&D::ErrorCode>("ErrorCode")
        .Callback<&D::OnDownloadFinish, Custom::DlcManager_Event_OnDownloadFinish>("OnDownloadFinish")
        .Callback<&D::OnDownloadStart, Custom::DlcManager_Event_OnDownloadStart>("OnDownloadStart")
        .Finish();
}

// The facade has no constructor and no base here, and its adapters are bound with Method because
// they take no instance. LoadTextFile binds directly, whereas LoadByteFile needs its adapter to
// turn a missing result into null. LoadAssetAsync and LoadSpriteAsync use adapters to wrap the
// script's callback object in the function type the facade expects.
void Lua_QM_ABTools_ResourcesManager::reg(lua_State* L) {
    using R = ResourcesManager;
    Class<R>(L, "QM.ABTools.ResourcesManager")
        .Method<&R::IsAssetExist>("IsAssetExist")
        .Method<&R::SetMaxTicksOnUpdate>("SetMaxTicksOnUpdate")
        .Method<&RmLoadAssetAsync>("LoadAssetAsync")
        .Method<&R::LoadSprite>("LoadSprite")
        .Method<&RmLoadSpriteAsync>("LoadSpriteAsync")
        .Method<&R::GetVideoAssetPath>("GetVideoAssetPath")
        .Method<&R::GetOriginAssetPath>("GetOriginAssetPath")
        .Method<&RmLoad>("Load")
        .Method<&RmLoadResources>("LoadResources")
        .Method<&R::LoadTextFile>("LoadTextFile")
        .Method<&RmLoadByteFile>("LoadByteFile")
        .Method<&R::UnloadAssetBundleCacheByTag>("UnloadAssetBundleCacheByTag")
        .ReadOnly<&R::VersionStr>("VersionStr")
        .Finish();
}

}  // namespace QM::Lua
