#pragma once
// Callback types of the own classes (the checkDelegateCustom family): one distinct type per
// owner and nested name, even where two share a signature, so a Lua function held as one of them
// is refused by the others. The adapter of every type here is LuaDelegation::checkDelegateCustom
// (delegation.h); its callbacks call back on the main Lua state.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "engine/assets/asset.h"
#include "engine/lua/arrays.h"
#include "engine/lua/callback.h"

namespace QM::Lua::Custom {

template <class Tag, class Sig>
using Cb = engine::lua::Callback<Tag, Sig>;

// QM.ABTools.DlcManager
using DlcManager_Event_OnDownloadFinish = Cb<struct DlcManagerOnDownloadFinishTag, void(bool isSuccess)>;
using DlcManager_Event_OnDownloadStart = Cb<struct DlcManagerOnDownloadStartTag, void(int code)>;

// QM.ABTools.ResourcesManager
using ResourcesManager_OnAsyncFinish = Cb<struct ResourcesManagerOnAsyncFinishTag, void(engine::AssetPtr o)>;
using ResourcesManager_OnLoadSpriteAsyncFinish =
    Cb<struct ResourcesManagerOnLoadSpriteAsyncFinishTag, void(std::shared_ptr<engine::Sprite> o)>;

// QM.CodeManager
using CodeManager_OnHttpResponse =
    Cb<struct CodeManagerOnHttpResponseTag,
       void(std::string url, std::string content, std::optional<std::string> etag)>;
using CodeManager_OnLuaFileChanged = Cb<struct CodeManagerOnLuaFileChangedTag, void(std::string path)>;

// QM.Easing
using Easing_EasingFunc = Cb<struct EasingEasingFuncTag, float(float x)>;

// QM.Net.ClientSocket
using ClientSocket_OnMessage =
    Cb<struct ClientSocketOnMessageTag,
       void(std::int32_t socketId, std::string typ, std::shared_ptr<engine::lua::ByteArray> data)>;

// QM.SdkManager
using SdkManager_OnExitCallback = Cb<struct SdkManagerOnExitTag, void(int resultCode, std::string result)>;
using SdkManager_OnInitCallback = Cb<struct SdkManagerOnInitTag, void(int resultCode, std::string result)>;
using SdkManager_OnLoginCallback = Cb<struct SdkManagerOnLoginTag, void(int resultCode, std::string result)>;
using SdkManager_OnMaintenanceCallback = Cb<struct SdkManagerOnMaintenanceTag, void(std::string msg)>;
using SdkManager_OnPayCallback = Cb<struct SdkManagerOnPayTag, void(int resultCode, std::string result)>;

// QM.UpdateBehaviousMgr
using UpdateBehaviousMgr_OnUpdateFinished = Cb<struct UpdateBehaviousMgrOnUpdateFinishedTag, void(double dt)>;

// The base library's action of one engine object (the bundle manager's asynchronous load).
using Action_Object = Cb<struct ActionObjectTag, void(engine::AssetPtr o)>;

// The base library's action of one float (olvex.ActionUpdateBetween).
using Action_Float = Cb<struct ActionFloatTag, void(float v)>;

// The base library's action of one int, comparison of two ints and predicate of an int
// ("ListInt" ForEach, Sort and the searches).
using Action_Int = Cb<struct ActionIntTag, void(std::int32_t v)>;
using Comparison_Int = Cb<struct ComparisonIntTag, std::int32_t(std::int32_t a, std::int32_t b)>;
using Predicate_Int = Cb<struct PredicateIntTag, bool(std::int32_t v)>;

}  // namespace QM::Lua::Custom
