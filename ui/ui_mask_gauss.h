#pragma once
// Interface panels that show what the 3D cameras render.
//  - RapidBlurEffect: a camera image effect that passes each frame through unchanged and hands
//    its source to listeners.
//  - UIMaskGauss: takes one frame of the named camera through that effect and shows the copy as a
//    still backdrop (the child "img"); the look comes from the panel template's material.
//  - UISceneCanvas: shows the reduced-resolution scene texture of the dynamic resolution record on
//    its canvas (the child "img"), hidden while the scene renders to the screen.
//
// Contract (main thread only):
//  1. A backdrop grabs at most once: the first frame after its start disables the effect and
//     removes the backdrop's listener. A second grab needs a new component.
//  2. A backdrop or scene canvas that is destroyed stops listening at once, and a backdrop gives
//     its pooled copy back to the pool, so neither outlives its object in a listener list or the
//     texture pool.

#include <functional>
#include <memory>
#include <string>

#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/render/render_texture.h"
#include "engine/ui/image.h"
#include "engine/ui/ui_event.h"
#include "world/dynamic_resolution.h"

namespace QM {

class RapidBlurEffect : public engine::Component, public engine::ImageEffect {
  public:
    class OnRapidBlurEffectEvent : public engine::UIEvent<std::shared_ptr<engine::RenderTexture>> {};
    std::shared_ptr<OnRapidBlurEffectEvent> onEvent = std::make_shared<OnRapidBlurEffectEvent>();

    // Copies source to destination unchanged, then raises onEvent with source.
    void OnRenderImage(const std::shared_ptr<engine::RenderTexture>& source,
                       const std::shared_ptr<engine::Texture>& destination) override;

  protected:
    // Turns itself off on a device without image effects.
    void Start() override;
};

class UIMaskGauss : public engine::Component {
  public:
    using DelegateEnableGauss = std::function<void()>;

    std::shared_ptr<engine::RenderTexture> renderTexture;
    bool isCreateRt = false;
    int rtSize = 1024;
    engine::Ref<engine::RawImage> rawImage;
    engine::Ref<engine::GameObject> rawObj;
    engine::Ref<RapidBlurEffect> effect;
    DelegateEnableGauss OnEnableGauss;
    std::string CameraName = "MainCamera";

    // Gives a pooled copy back to the pool and switches the effect off.
    void UIMaskDestroy();

  protected:
    void Start() override;
    void OnDestroy() override;

  private:
    void Grab(const std::shared_ptr<engine::RenderTexture>& rt);
    void StopListening();
    void ReleaseCopy();

    // The listener list subscribed to (the effect's list object may be replaced meanwhile).
    std::shared_ptr<RapidBlurEffect::OnRapidBlurEffectEvent> listenedEvent_;
    engine::UIEvent<>::ListenerId listenerId_ = 0;
};

class UISceneCanvas : public engine::Component {
  public:
    engine::Ref<engine::RawImage> imgComp;
    engine::Ref<engine::GameObject> imgObj;

  protected:
    void Start() override;
    void OnDestroy() override;

  private:
    void OnTexture(const std::shared_ptr<engine::RenderTexture>& rt);

    DynamicResolution::RenderTextureChangeEvent::Id listenerId_ = 0;
};

}  // namespace QM
