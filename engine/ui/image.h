#pragma once
// Image (a sprite, with an override sprite shown instead when set) and RawImage (a texture with a
// texture rectangle). Both draw one quad over their rectangle. Main thread only.

#include <memory>

#include "engine/ui/graphic.h"

namespace engine {

class Image : public Graphic {
  public:
    const std::shared_ptr<Sprite>& sprite() const { return sprite_; }
    void SetSprite(std::shared_ptr<Sprite> s);
    const std::shared_ptr<Sprite>& overrideSprite() const {
        return overrideSprite_ ? overrideSprite_ : sprite_;
    }
    // None shows the image's own sprite again.
    void SetOverrideSprite(std::shared_ptr<Sprite> s);
    bool hasOverrideSprite() const { return overrideSprite_ != nullptr; }
    bool preserveAspect = false;
    std::shared_ptr<Texture> mainTexture() const override;

  private:
    std::shared_ptr<Sprite> sprite_;
    std::shared_ptr<Sprite> overrideSprite_;
};

class RawImage : public Graphic {
  public:
    const std::shared_ptr<Texture>& texture() const { return texture_; }
    void SetTexture(std::shared_ptr<Texture> t);
    Rect uvRect() const { return uvRect_; }
    void SetUvRect(Rect r);
    std::shared_ptr<Texture> mainTexture() const override { return texture_; }

  protected:
    void OnPopulateMesh(VertexHelper& vh) override;

  private:
    std::shared_ptr<Texture> texture_;
    Rect uvRect_{0, 0, 1, 1};
};

}  // namespace engine
