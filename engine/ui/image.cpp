/*
 * Stores the sprite or texture a quad shows and marks dirty what depends on it; setting an equal
 * value triggers no rebuild. The base class fetches the texture through mainTexture.
 */
#include "engine/ui/image.h"

#include "engine/ui/rect_transform.h"

namespace engine {

void Image::SetSprite(std::shared_ptr<Sprite> s) {
    if (s == sprite_) return;
    sprite_ = std::move(s);
    SetAllDirty();
}

void Image::SetOverrideSprite(std::shared_ptr<Sprite> s) {
    if (s == overrideSprite_) return;
    overrideSprite_ = std::move(s);
    SetAllDirty();
}

// With neither an override nor a sprite set, the result is null.
std::shared_ptr<Texture> Image::mainTexture() const {
    const auto& s = overrideSprite();
    return s ? s->texture() : nullptr;
}

void RawImage::SetTexture(std::shared_ptr<Texture> t) {
    if (t == texture_) return;
    texture_ = std::move(t);
    SetVerticesDirty();
    SetMaterialDirty();
}

void RawImage::SetUvRect(Rect r) {
    if (r == uvRect_) return;
    uvRect_ = r;
    SetVerticesDirty();
}

void RawImage::OnPopulateMesh(VertexHelper& vh) {
    Rect r = rectTransform()->rect();
    Rect uv = uvRect_;
    UIVertex q[4];
    // The texture rectangle supplies the corner coordinates: with x from 0 to 0.5, the quad
    // stretches the texture's left half over its full width.
    q[0] = UIVertex{Vector3(r.xMin(), r.yMax(), 0), color_, Vector2(uv.xMin(), uv.yMax())};
    q[1] = UIVertex{Vector3(r.xMax(), r.yMax(), 0), color_, Vector2(uv.xMax(), uv.yMax())};
    q[2] = UIVertex{Vector3(r.xMax(), r.yMin(), 0), color_, Vector2(uv.xMax(), uv.yMin())};
    q[3] = UIVertex{Vector3(r.xMin(), r.yMin(), 0), color_, Vector2(uv.xMin(), uv.yMin())};
    vh.AddUIVertexQuad(q);
}

}  // namespace engine
