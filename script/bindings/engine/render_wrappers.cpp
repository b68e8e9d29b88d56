// Wrappers of the rendering values the members of the lists hand over or take: rays out of the
// cameras, textures and render textures (shared host objects, kept while a script holds them),
// and the engine-wide shader globals and keywords the weather and lighting write.

#include <memory>
#include <string>
#include <string_view>

#include "engine/assets/asset.h"
#include "engine/math/math.h"
#include "engine/render/render_texture.h"
#include "engine/render/shader.h"
#include "script/bindings/engine/engine_classes.h"
#include "script/bindings/wrap.h"

namespace QM::Lua {
namespace {
using engine::Ray;
using engine::Vector3;

Ray MakeRay(Vector3 origin, Vector3 direction) {
    return Ray(origin, direction);
}
std::string AssetName(const engine::Asset* a) {
    return a->name();
}
bool AssetAlive(const engine::Asset* a) {
    return a->alive();
}
std::shared_ptr<engine::Texture> SpriteTexture(const engine::Sprite* s) {
    return s->texture();
}
engine::Rect SpriteRectOf(const engine::Sprite* s) {
    const engine::SpriteRect& r = s->rect();
    return engine::Rect(r.x, r.y, r.width, r.height);
}
int TextureWidth(const engine::Texture* t) {
    return t->width();
}
int TextureHeight(const engine::Texture* t) {
    return t->height();
}
std::shared_ptr<engine::RenderTexture> NewRenderTexture(int width, int height, int depth) {
    return std::make_shared<engine::RenderTexture>(width, height, depth);
}
std::shared_ptr<engine::RenderTexture> NewRenderTextureOf(int width, int height, int depth,
                                                          engine::RenderTextureFormat format) {
    return std::make_shared<engine::RenderTexture>(width, height, depth, format);
}
int RenderTextureDepth(const engine::RenderTexture* t) {
    return t->depth();
}
engine::RenderTextureFormat RenderTextureFormatOf(const engine::RenderTexture* t) {
    return t->format();
}
}  // namespace

void Lua_engine_Ray::reg(lua_State* L) {
    ValueClass<Ray>(L, "engine.Ray")
        .Ctors<Ctor<>, Fn<&MakeRay>>()
        .Method<&Ray::GetPoint>("GetPoint")
        .Property<&Ray::origin>("origin")
        .Property<&Ray::direction>("direction")
        .Finish();
}

// The base of every loaded asset: a member that gives or takes a plain asset hands over the
// object's own class (a template, a texture, a sprite) through it.
void Lua_engine_Asset::reg(lua_State* L) {
    Class<engine::Asset>(L, "engine.Asset")
        .FreeProperty<&AssetName, nullptr>("name")
        .FreeProperty<&AssetAlive, nullptr>("alive")
        .Finish();
}

void Lua_engine_TemplateAsset::reg(lua_State* L) {
    Class<engine::TemplateAsset>(L, "engine.TemplateAsset").Base<engine::Asset>().Finish();
}

void Lua_engine_Sprite::reg(lua_State* L) {
    Class<engine::Sprite>(L, "engine.Sprite")
        .Base<engine::Asset>()
        .FreeProperty<&SpriteTexture, nullptr>("texture")
        .FreeProperty<&SpriteRectOf, nullptr>("rect")
        .Finish();
}

void Lua_engine_Texture::reg(lua_State* L) {
    // The base of every texture: a member that gives or takes a plain texture reaches the
    // object's own class (a 2D texture, a render texture) through it.
    Class<engine::Texture>(L, "engine.Texture")
        .Base<engine::Asset>()
        .FreeProperty<&TextureWidth, nullptr>("width")
        .FreeProperty<&TextureHeight, nullptr>("height")
        .Finish();
}

void Lua_engine_RenderTextureFormat::reg(lua_State* L) {
    using F = engine::RenderTextureFormat;
    Enum<F>(L, "engine.RenderTextureFormat")
        .Value(F::Default, "Default")
        .Value(F::ARGB32, "ARGB32")
        .Value(F::Depth, "Depth")
        .Value(F::ARGBHalf, "ARGBHalf")
        .Value(F::Shadowmap, "Shadowmap");
}

void Lua_engine_RenderTexture::reg(lua_State* L) {
    using R = engine::RenderTexture;
    Class<R>(L, "engine.RenderTexture")
        .Base<engine::Texture>()
        .Ctors<Fn<&NewRenderTexture>, Fn<&NewRenderTextureOf>>()
        .Method<&R::GetTemporary>("GetTemporary")
        .Method<&R::ReleaseTemporary>("ReleaseTemporary")
        .FreeProperty<&RenderTextureDepth, nullptr>("depth")
        .FreeProperty<&RenderTextureFormatOf, nullptr>("format")
        .Finish();
}

void Lua_engine_Shader::reg(lua_State* L) {
    using S = engine::Shader;
    Class<S>(L, "engine.Shader")
        .Method<&S::Find>("Find")
        .Method<&S::PropertyToID>("PropertyToID")
        .Method<&S::SetGlobalFloat>("SetGlobalFloat")
        .Method<&S::GetGlobalFloat>("GetGlobalFloat")
        .Method<&S::SetGlobalInt>("SetGlobalInt")
        .Method<&S::SetGlobalVector>("SetGlobalVector")
        .Method<&S::GetGlobalVector>("GetGlobalVector")
        .Method<&S::SetGlobalColor>("SetGlobalColor")
        .Method<&S::GetGlobalColor>("GetGlobalColor")
        .Method<&S::SetGlobalTexture>("SetGlobalTexture")
        .Method<&S::GetGlobalTexture>("GetGlobalTexture")
        .Method<&S::HasGlobal>("HasGlobal")
        .Method<&S::EnableKeyword>("EnableKeyword")
        .Method<&S::DisableKeyword>("DisableKeyword")
        .Method<&S::IsKeywordEnabled>("IsKeywordEnabled")
        .Property<&S::globalMaximumLOD, &S::SetGlobalMaximumLOD>("globalMaximumLOD")
        .Property<&S::name, nullptr>("name")
        .Property<&S::maximumLOD>("maximumLOD")
        .Finish();
}

}  // namespace QM::Lua
