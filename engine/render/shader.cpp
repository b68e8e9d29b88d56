/*
 * Keeps the engine-wide shader state in one function-local Globals object: a map for each value
 * type, the set of enabled keywords, a log of keyword calls and the level-of-detail cap. The
 * global setters and getters reach it through G(), whose first call also registers the reset hook
 * that puts the defaults back. The shaders handed out by Find and the ids from PropertyToID sit in
 * statics of their own, so a loop reset leaves them alone. Nothing here locks.
 */
#include "engine/render/shader.h"

#include <map>
#include <set>
#include <unordered_map>

#include "engine/loop/loop.h"

namespace engine {

namespace {

struct Globals {
    std::map<std::string, float, std::less<>> floats;
    std::map<std::string, Vector4, std::less<>> vectors;
    std::map<std::string, Color, std::less<>> colors;
    std::map<std::string, Matrix4x4, std::less<>> matrices;
    std::map<std::string, std::shared_ptr<Texture>, std::less<>> textures;
    std::set<std::string, std::less<>> keywords;
    std::vector<std::string> keywordCalls;
    int maximumLOD = 0x7fffffff;
};

// The flag goes up before the hook is added, so the hook is registered once. A reset assigns into
// the same object, so a Globals reference stays valid across it, while references to map values do
// not.
Globals& G() {
    static Globals g;
    static bool hooked = false;
    if (!hooked) {
        hooked = true;
        // A fresh engine starts with no global shader state, like a new process.
        Loop::AddResetHook([] { g = Globals(); });
    }
    return g;
}

// T comes from the fallback alone, so the fallback must have the map's value type: with 0 instead
// of 0.0f, a stored 0.5 would come back as the int 0.
template <class Map, class T>
T Read(const Map& m, std::string_view name, T fallback) {
    auto it = m.find(name);
    return it == m.end() ? fallback : it->second;
}

}  // namespace

std::shared_ptr<Shader> Shader::Find(std::string_view name) {
    static std::map<std::string, std::shared_ptr<Shader>, std::less<>> shaders;
    auto it = shaders.find(name);
    if (it != shaders.end()) return it->second;
    auto s = std::make_shared<Shader>(std::string(name));
    shaders.emplace(std::string(name), s);
    return s;
}

int Shader::PropertyToID(std::string_view name) {
    static std::unordered_map<std::string, int> ids;
    // The size is taken before the insertion, so ids count up from 1: with two names known, a
    // third gets 2 + 1 = 3. A known name keeps its first id.
    auto [it, added] = ids.try_emplace(std::string(name), static_cast<int>(ids.size()) + 1);
    return it->second;
}

void Shader::SetGlobalFloat(std::string_view name, float v) {
    G().floats.insert_or_assign(std::string(name), v);
}
float Shader::GetGlobalFloat(std::string_view name) {
    return Read(G().floats, name, 0.0f);
}
void Shader::SetGlobalVector(std::string_view name, const Vector4& v) {
    G().vectors.insert_or_assign(std::string(name), v);
}
Vector4 Shader::GetGlobalVector(std::string_view name) {
    return Read(G().vectors, name, Vector4::zero());
}
void Shader::SetGlobalColor(std::string_view name, const Color& c) {
    G().colors.insert_or_assign(std::string(name), c);
}
Color Shader::GetGlobalColor(std::string_view name) {
    return Read(G().colors, name, Color(0, 0, 0, 0));
}
void Shader::SetGlobalMatrix(std::string_view name, const Matrix4x4& m) {
    G().matrices.insert_or_assign(std::string(name), m);
}
Matrix4x4 Shader::GetGlobalMatrix(std::string_view name) {
    return Read(G().matrices, name, Matrix4x4());
}
void Shader::SetGlobalTexture(std::string_view name, std::shared_ptr<Texture> t) {
    G().textures.insert_or_assign(std::string(name), std::move(t));
}
std::shared_ptr<Texture> Shader::GetGlobalTexture(std::string_view name) {
    return Read(G().textures, name, std::shared_ptr<Texture>());
}
bool Shader::HasGlobal(std::string_view name) {
    const Globals& g = G();
    // Each type has its own map, so one name can hold a float and a color at once, and a color is
    // not readable as a vector.
    return g.floats.count(name) || g.vectors.count(name) || g.colors.count(name) || g.matrices.count(name) ||
           g.textures.count(name);
}

void Shader::EnableKeyword(std::string_view keyword) {
    // Enabling is not counted: two enables are undone by one disable, though the log keeps all
    // three calls.
    G().keywords.insert(std::string(keyword));
    G().keywordCalls.push_back("+" + std::string(keyword));
}
void Shader::DisableKeyword(std::string_view keyword) {
    G().keywords.erase(std::string(keyword));
    G().keywordCalls.push_back("-" + std::string(keyword));
}
bool Shader::IsKeywordEnabled(std::string_view keyword) {
    return G().keywords.count(keyword) != 0;
}
const std::vector<std::string>& Shader::keywordCalls() {
    return G().keywordCalls;
}

int Shader::globalMaximumLOD() {
    return G().maximumLOD;
}
void Shader::SetGlobalMaximumLOD(int lod) {
    G().maximumLOD = lod;
}

}  // namespace engine
