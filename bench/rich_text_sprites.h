#pragma once
// The asset source of the rich-label benchmarks: every sprite name loads a sprite, nothing else
// exists, so image tags always place an image and never touch the resource facade.

#include <memory>
#include <string>

#include "ui/rich_text.h"

namespace qmbench {

class RichTextSprites final : public QM::RichTextAssets {
  public:
    bool IsAssetExist(const std::string&) override { return false; }
    std::shared_ptr<engine::TemplateAsset> LoadTemplate(const std::string&) override { return nullptr; }
    std::shared_ptr<engine::RuntimeAnimatorController> LoadController(const std::string&) override {
        return nullptr;
    }
    std::shared_ptr<engine::Sprite> LoadSprite(const std::string& name) override {
        return std::make_shared<engine::Sprite>(name, nullptr, engine::SpriteRect{});
    }
};

}  // namespace qmbench
