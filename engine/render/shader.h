#pragma once
// Shader: the engine-wide shader state every material sees, as recorded rendering state.
//
// Contract (main thread only):
//  1. Global properties and keywords are one table for the whole engine; a fresh engine
//     (Loop::Reset) starts with none set and the maximum level of detail unlimited.
//  2. A global property never set reads as the type's default (0, black, zero vector or matrix,
//     no texture), so a reader can tell "set to zero" only through HasGlobal().
//  3. PropertyToID gives the same id for the same name for the whole run.
//  4. Shader objects found by name are shared: Find(n) twice gives the same object.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/assets/asset.h"
#include "engine/math/math.h"

namespace engine {

class Shader {
  public:
    explicit Shader(std::string name) : name_(std::move(name)) {}
    const std::string& name() const { return name_; }
    // The shader's own level-of-detail cap (no cap at -1).
    int maximumLOD = -1;

    // The shader with this name, created on first use.
    static std::shared_ptr<Shader> Find(std::string_view name);

    static int PropertyToID(std::string_view name);

    static void SetGlobalFloat(std::string_view name, float v);
    static float GetGlobalFloat(std::string_view name);
    static void SetGlobalInt(std::string_view name, int v) { SetGlobalFloat(name, static_cast<float>(v)); }
    static void SetGlobalVector(std::string_view name, const Vector4& v);
    static Vector4 GetGlobalVector(std::string_view name);
    static void SetGlobalColor(std::string_view name, const Color& c);
    static Color GetGlobalColor(std::string_view name);
    static void SetGlobalMatrix(std::string_view name, const Matrix4x4& m);
    static Matrix4x4 GetGlobalMatrix(std::string_view name);
    static void SetGlobalTexture(std::string_view name, std::shared_ptr<Texture> t);
    static std::shared_ptr<Texture> GetGlobalTexture(std::string_view name);
    // True once any SetGlobal* call stored a value under this name.
    static bool HasGlobal(std::string_view name);

    static void EnableKeyword(std::string_view keyword);
    static void DisableKeyword(std::string_view keyword);
    static bool IsKeywordEnabled(std::string_view keyword);
    // Every enable and disable in call order, as "+KEYWORD" / "-KEYWORD".
    static const std::vector<std::string>& keywordCalls();

    // The engine-wide cap on shader level of detail (sub-shaders above it fall back).
    static int globalMaximumLOD();
    static void SetGlobalMaximumLOD(int lod);

  private:
    std::string name_;
};

}  // namespace engine
