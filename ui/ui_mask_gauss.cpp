/*
 * Fills a panel's image with one captured camera frame, and a canvas image with the current scene
 * texture. For the backdrop, control runs from Start through the camera's render into the effect's
 * event and on to Grab, which ends the subscription itself. The scene canvas stays subscribed
 * until it is destroyed and follows each change. Lookups happen once, in Start, so the camera and
 * the "img" child must exist by then.
 */
#include "ui/ui_mask_gauss.h"

#include "engine/core/transform.h"
#include "engine/render/camera.h"
#include "engine/ui/canvas.h"

namespace QM {

using engine::RenderTexture;

namespace {
// The direct child "img" of obj and its raw image (either may be missing in a broken template).
engine::GameObject* ImageChild(engine::Component& owner, engine::Ref<engine::RawImage>& image) {
    engine::Transform* t = owner.transform()->Find("img");
    engine::GameObject* go = t ? t->gameObject() : nullptr;
    image = go ? go->GetComponent<engine::RawImage>() : nullptr;
    return go;
}
}  // namespace

void RapidBlurEffect::Start() {
    if (!engine::GraphicsCaps::supportsImageEffects()) SetEnabled(false);
}

void RapidBlurEffect::OnRenderImage(const std::shared_ptr<RenderTexture>& source,
                                    const std::shared_ptr<engine::Texture>& destination) {
    // The frame is passed on before the listeners run, so the camera's output does not depend on
    // what they do, even when one disables this effect.
    engine::Graphics::Blit(source, destination);
    if (onEvent) onEvent->Invoke(source);
}

void UIMaskGauss::Start() {
    rawObj = ImageChild(*this, rawImage);
    // Hidden before the camera lookups, so that a failed lookup leaves no image without a frame on
    // show.
    if (rawObj) rawObj->SetActive(false);
    engine::GameObject* camObj = engine::GameObject::Find(CameraName);
    if (!camObj) return;
    effect = camObj->GetComponent<RapidBlurEffect>();
    if (!effect) return;
    effect->SetEnabled(true);
    listenedEvent_ = effect->onEvent;
    if (listenedEvent_)
        listenerId_ = listenedEvent_->AddListener([this](std::shared_ptr<RenderTexture> rt) { Grab(rt); });
}

void UIMaskGauss::StopListening() {
    // A second call does nothing, because the first drops the list. OnDestroy relies on this after
    // a grab.
    if (listenedEvent_) listenedEvent_->RemoveListener(listenerId_);
    listenedEvent_.reset();
    listenerId_ = 0;
}

void UIMaskGauss::Grab(const std::shared_ptr<RenderTexture>& rt) {
    // Returning before the listener is removed means that a null frame does not use up the one
    // grab.
    if (!rt) return;
    if (effect) effect->SetEnabled(false);
    StopListening();
    // A texture already set from elsewhere is drawn into as it is, and isCreateRt stays false, so
    // ReleaseCopy will not hand it to the pool.
    if (!renderTexture) {
        renderTexture = RenderTexture::GetTemporary(rtSize, rtSize, rt->depth(), rt->format());
        isCreateRt = true;
    }
    engine::Graphics::Blit(rt, renderTexture);
    if (rawObj) rawObj->SetActive(true);
    if (rawImage) {
        rawImage->SetTexture(renderTexture);
        const DynamicResolution& dr = DynamicResolution::Instance();
        // With dynamic resolution active only part of the copy holds the picture: scales of 0.5
        // and 0.75 give the rectangle (0, 0, 0.5, 0.75), which is stretched over the whole image.
        rawImage->SetUvRect(dr.active ? engine::Rect(0, 0, dr.widthScale, dr.heightScale)
                                      : engine::Rect(0, 0, 1, 1));
    }
    // Called last, so the callback finds the image active and its texture set.
    if (OnEnableGauss) OnEnableGauss();
}

void UIMaskGauss::ReleaseCopy() {
    if (isCreateRt && renderTexture) {
        RenderTexture::ReleaseTemporary(renderTexture);
        renderTexture.reset();
        isCreateRt = false;
    }
}

void UIMaskGauss::UIMaskDestroy() {
    ReleaseCopy();
    if (effect) effect->SetEnabled(false);
}

void UIMaskGauss::OnDestroy() {
    StopListening();
    ReleaseCopy();
}

void UISceneCanvas::Start() {
    if (engine::GameObject* camObj = engine::GameObject::Find("/UICamera")) {
        auto* canvas = gameObject()->GetComponent<engine::Canvas>();
        auto* cam = camObj->GetComponent<engine::Camera>();
        if (canvas && cam) canvas->SetWorldCamera(cam);
    }
    imgObj = ImageChild(*this, imgComp);
    listenerId_ = DynamicResolution::Instance().onRenderTextureChangedEvent.Add(
        [this](std::shared_ptr<RenderTexture> rt) { OnTexture(rt); });
}

void UISceneCanvas::OnTexture(const std::shared_ptr<RenderTexture>& rt) {
    if (imgComp) imgComp->SetTexture(rt);
    if (imgObj) imgObj->SetActive(rt != nullptr);
}

void UISceneCanvas::OnDestroy() {
    // An id of 0 means that Start never subscribed, so there is nothing to remove.
    if (listenerId_ != 0) DynamicResolution::Instance().onRenderTextureChangedEvent.Remove(listenerId_);
    listenerId_ = 0;
}

}  // namespace QM
