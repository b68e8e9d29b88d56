// Wrappers of the application host's classes: settings, pools, frame timing, script sources,
// helpers and the project configuration record.

#include "engine/core/core.h"
#include "host/code_manager.h"
#include "host/object_pools.h"
#include "host/project_config.h"
#include "host/update_behavious_mgr.h"
#include "host/utils.h"
#include "script/adapters/custom_callbacks.h"
#include "script/bindings/callback_member.h"
#include "script/bindings/custom/custom_classes.h"
#include "script/bindings/wrap.h"

namespace QM::Lua {
namespace {
using engine::lua::ByteArray;

// The scripts hand a callback; the host keeps a function that raises it.
void SetOnUpdateFinished(std::shared_ptr<Custom::UpdateBehaviousMgr_OnUpdateFinished> cb) {
    // A null callback is passed on as an empty function. Wrapping it in the lambda below would
    // give the host a function that looks set but dereferences a null pointer when raised.
    if (!cb) {
        UpdateBehaviousMgr::SetOnUpdateFinished(nullptr);
        return;
    }
    // The lambda holds its own shared reference, so the callback object lives as long as the host
    // keeps this function or a copy of it.
    UpdateBehaviousMgr::SetOnUpdateFinished([cb](double dt) { (*cb)(dt); });
}

// Gives a view of the array's own storage, not a copy, so whatever is written through it shows up
// in the script's array. The view is valid only while the array lives and is not resized; the
// callers hold the shared pointer for the whole call. A null array throws before the host is
// reached, while an empty one gives a span of length zero.
std::span<std::uint8_t> BytesOf(const std::shared_ptr<ByteArray>& data) {
    if (!data) throw engine::lua::HostError("Value cannot be null.", "ArgumentNullException");
    return {data->data(), data->size()};
}
// Returns nothing, because the script sees the result in the array it passed. A span cannot grow
// or shrink its storage, so the length stays the same.
void EncryptInplace(std::shared_ptr<ByteArray> data) {
    CodeManager::EncryptInplace(BytesOf(data));
}
// Works on the caller's array in the same way as EncryptInplace, including the exception for a
// null array.
void DecryptInplace(std::shared_ptr<ByteArray> data) {
    CodeManager::DecryptInplace(BytesOf(data));
}
// Keeps "no data" apart from "empty data": when the host gives no value the result is null, while
// a value of zero bytes still becomes an array of length 0.
std::shared_ptr<ByteArray> LoadLuaScriptFileData(std::string path) {
    std::optional<CodeManager::Bytes> bytes = CodeManager::LoadLuaScriptFileData(path);
    if (!bytes) return nullptr;
    return std::make_shared<ByteArray>(std::move(*bytes));
}
// The etag stays optional all the way through, so a response without one reaches the host as no
// value and not as empty text.
void AddHttpResponse(std::string url, std::string content, std::optional<std::string> etag) {
    CodeManager::AddHttpResponse(url, content, etag);
}
}  // namespace

// Instance is bound with a getter and nullptr in the setter's place; the other entries each name a
// single member.
void Lua_QM_Setting::reg(lua_State* L) {
    Class<Setting>(L, "QM.Setting")
        .Ctor<>()
        .Property<&Setting::Instance, nullptr>("Instance")
        .Property<&Setting::autoConvertXls>("autoConvertXls")
        .Property<&Setting::autoSyncXls>("autoSyncXls")
        .Property<&Setting::autoUpdateLua>("autoUpdateLua")
        .Property<&Setting::usingUnpackedLuaCode>("usingUnpackedLuaCode")
        .Finish();
}

// ClearUnusedObjectSpan is bound as a getter and setter pair, so an assignment from a script runs
// SetClearUnusedObjectSpan instead of writing a field directly.
void Lua_QM_ObjectsPooler::reg(lua_State* L) {
    Class<ObjectsPooler>(L, "QM.ObjectsPooler")
        .Base<engine::Component>()
        .Method<&ObjectsPooler::AddConfig>("AddConfig")
        .Method<&ObjectsPooler::HasConfig>("HasConfig")
        .Method<&ObjectsPooler::HasObject>("HasObject")
        .Method<&ObjectsPooler::GetObject>("GetObject")
        .Method<&ObjectsPooler::ReleaseObject>("ReleaseObject")
        .Method<&ObjectsPooler::ClearAllObjects>("ClearAllObjects")
        .Method<&ObjectsPooler::ClearToDefault>("ClearToDefault")
        .Method<&ObjectsPooler::ClearObjects>("ClearObjects")
        .Property<&ObjectsPooler::ClearUnusedObjectSpan, &ObjectsPooler::SetClearUnusedObjectSpan>(
            "ClearUnusedObjectSpan")
        .Finish();
}

// The script name is plain "Game", without the QM prefix that the other classes in this group
// carry.
void Lua_Game::reg(lua_State* L) {
    Class<Game>(L, "Game").Base<engine::Component>().Method<&Game::InEditor>("InEditor").Finish();
}

void Lua_QM_PoolObject::reg(lua_State* L) {
    Class<PoolObject>(L, "QM.PoolObject")
        .Base<engine::Component>()
        .Property<&PoolObject::mPoolName>("mPoolName")
        .Property<&PoolObject::isPooled>("isPooled")
        .Finish();
}

// Declares nothing of its own, so what scripts can use on it comes through the Component base.
void Lua_QM_PostUpdateBehaviour::reg(lua_State* L) {
    Class<PostUpdateBehaviour>(L, "QM.PostUpdateBehaviour").Base<engine::Component>().Finish();
}

void Lua_QM_PreUpdateBehaviour::reg(lua_State* L) {
    Class<PreUpdateBehaviour>(L, "QM.PreUpdateBehaviour").Base<engine::Component>().Finish();
}

// SetOnUpdateFinished is the free function above, since scripts pass a shared callback object
// where the host takes a function of a double. Lua names are case-sensitive, so fps and FPS are
// two entries, as are fpsUpdateInterval and FPSUpdateInterval; FPS is bound read-only.
void Lua_QM_UpdateBehaviousMgr::reg(lua_State* L) {
    using M = UpdateBehaviousMgr;
    Class<M>(L, "QM.UpdateBehaviousMgr")
        .Base<engine::Component>()
        .Method<&SetOnUpdateFinished>("SetOnUpdateFinished")
        .Property<&M::updateBeginTs>("updateBeginTs")
        .Property<&M::lastUpdateTotalTime>("lastUpdateTotalTime")
        .Property<&M::fpsUpdateInterval>("fpsUpdateInterval")
        .Property<&M::FPSUpdateInterval>("FPSUpdateInterval")
        .Property<&M::fps>("fps")
        .ReadOnly<&M::FPS>("FPS")
        .ReadOnly<&M::CurrentFrameUpdateDtime>("CurrentFrameUpdateDtime")
        .Finish();
}

// Byte arrays and the optional etag go through the free functions above, and the remaining methods
// bind straight to the host. Each Callback line pairs a host member with the script callback type
// that matches it, so the two have to change together.
void Lua_QM_CodeManager::reg(lua_State* L) {
    Class<CodeManager>(L, "QM.CodeManager")
        .Base<engine::Component>()
        .Method<&EncryptInplace>("EncryptInplace")
        .Method<&DecryptInplace>("DecryptInplace")
        .Method<&CodeManager::UpdateLuaFile>("UpdateLuaFile")
        .Method<&AddHttpResponse>("AddHttpResponse")
        .Method<&LoadLuaScriptFileData>("LoadLuaScriptFileData")
        .Method<&CodeManager::LogError>("LogError")
        .Method<&CodeManager::EnableLuaFileWatch>("EnableLuaFileWatch")
        .Callback<&CodeManager::onLuaFileChanged, Custom::CodeManager_OnLuaFileChanged>("onLuaFileChanged")
        .Callback<&CodeManager::onHttpResponse, Custom::CodeManager_OnHttpResponse>("onHttpResponse")
        .Finish();
}

void Lua_QM_Utils::reg(lua_State* L) {
    Class<Utils>(L, "QM.Utils")
        .Ctor<>()
        .Method<&Utils::Ticks>("Ticks")
        .Method<&Utils::StartGC>("StartGC")
        .Method<&Utils::CreatGameObject>("CreatGameObject")
        .Method<&Utils::HttpFileRequest>("HttpFileRequest")
        .Method<&Utils::PreProcessForFont>("PreProcessForFont")
        .Finish();
}

// The two Hidden entries give a name only, with no member pointer, so no host member is bound
// behind VersionUrls or IsValid.
void Lua_QM_ProjectConfigData::reg(lua_State* L) {
    Class<ProjectConfigData>(L, "QM.ProjectConfigData")
        .Ctor<>()
        .Property<&ProjectConfigData::Tag>("Tag")
        .Property<&ProjectConfigData::SdkLogin>("SdkLogin")
        .Property<&ProjectConfigData::SourceText>("SourceText")
        .Hidden("VersionUrls")
        .Hidden("IsValid")
        .Finish();
}

}  // namespace QM::Lua
