#pragma once
// Builds action trees from JSON template files ("Assets/Res/UI/animation/act/{name}.bytes").
// Sixteen action kinds can be built from a template; the others exist for code and scripts.
// Main thread only.

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "actions/action.h"

namespace olvex {

class ActionFactory {
  public:
    static constexpr const char* fileDirFmt = "Assets/Res/UI/animation/act/{0}.bytes";
    // Templates nest no deeper than this; deeper ones are refused as malformed.
    static constexpr int kMaxDepth = 64;

    // Fills the class registry when forced or not yet filled.
    static void Init(bool force = false);
    // Empties the registry; nothing builds again until Init(true).
    static void Clear();
    static bool hasInit();
    static bool IsRegistered(std::string_view className);

    // A new tree from the named template; null when the template asset does not exist.
    // Raises ActionError for a malformed template.
    static ActionPtr CreateActionByName(const std::string& name);
    // The tree of one template object; null for an unknown or unbuildable action type.
    // Raises ActionError when the text is not one JSON object, a child is not an object, or
    // an object has no "actionType".
    static ActionPtr DeSerializeObject(std::string_view json);
    static ActionPtr DeSerializeObject(const nlohmann::json& obj, int depth = 0);

    // Readers of one group of keys each, with the template defaults.
    static engine::Vector3 GetMove(const nlohmann::json& obj);
    static engine::Vector3 GetScale(const nlohmann::json& obj);
    static engine::Vector3 GetRotate(const nlohmann::json& obj);
    static engine::Vector4 GetColor(const nlohmann::json& obj);
    static MoveMethod GetMoveMethod(const nlohmann::json& obj);
    static float GetFloat(const nlohmann::json& obj, const char* key, float def = 0);

    // Where template texts come from: the resource facade's blocking text-asset load, unless
    // replaced (null restores the facade).
    using TextLoader = std::function<std::optional<std::string>(const std::string& assetPath)>;
    static void SetTextLoader(TextLoader loader);

  private:
    static std::set<std::string, std::less<>>& Registry();
};

}  // namespace olvex
