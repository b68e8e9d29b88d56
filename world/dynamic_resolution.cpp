/*
 * Keeps the chosen resolution level in one shared record and applies it to a list of cameras. The
 * record's SetLevel works out the scale and raises levelChanged; the behaviour's next Update takes
 * that flag down, swaps the render texture, points the cameras at it and tells the listeners.
 * OnDisable tells the listeners first, then sends the cameras back to the screen.
 */
#include "world/dynamic_resolution.h"

#include "engine/app/application.h"
#include "engine/loop/loop.h"

namespace QM {

DynamicResolution& DynamicResolution::Instance() {
    static DynamicResolution instance;
    static bool hooked = false;
    if (!hooked) {
        hooked = true;
        // Assigning a fresh record keeps references to it valid but drops its listeners along with
        // the level.
        engine::Loop::AddResetHook([] { instance = DynamicResolution(); });
    }
    return instance;
}

void DynamicResolution::SetLevel(int value) {
    if (value < 1 || value > maxLevel) return;
    level = value;
    widthScale = heightScale = nativeScale = 1;
    int w = 0, h = 0;
    GetLevelResolution(w, h);
    const int screenW = engine::Screen::width();
    nativeScale = screenW != 0 ? static_cast<float>(w) / static_cast<float>(screenW) : 1.0f;
    levelChanged = true;
}

// Height falls towards minHeight in tenths of the difference, and width keeps the aspect ratio. On
// a 1920 by 1080 screen level 1 gives 480 + 60 * 9 = 1020 high and 1813 wide, level 10 gives 480
// and 853.
void DynamicResolution::GetLevelResolution(int& width, int& height) const {
    const int W = engine::Screen::width(), H = engine::Screen::height();
    height = minHeight + ((H - minHeight) / 10) * (10 - level);
    width = H != 0 ? (W * height) / H : 0;
}

void DynamicResolutionBehaviour::SetLevel(int value) {
    if (value >= 1 && value <= DynamicResolution::maxLevel) DynamicResolution::Instance().SetLevel(value);
    SetEnabled(value != 0);
}

bool DynamicResolutionBehaviour::ScreenPointToWorldRay(const engine::Vector3& position, int cameraIdx,
                                                       engine::Ray& ray) const {
    engine::Vector3 p = position;
    // The cameras draw into the smaller texture while this is on, so screen pixels are scaled to
    // its pixels first.
    if (enabled()) {
        const float s = DynamicResolution::Instance().nativeScale;
        p.x *= s;
        p.y *= s;
    }
    if (cameraIdx >= 0 && cameraIdx < static_cast<int>(cameraList.size())) {
        if (engine::Camera* cam = cameraList[static_cast<std::size_t>(cameraIdx)].get()) {
            ray = cam->ScreenPointToRay(p);
            return true;
        }
    }
    ray = engine::Ray(engine::Vector3(0, 0, 0), engine::Vector3(0, 1, 0));
    return false;
}

void DynamicResolutionBehaviour::OnEnable() {
    auto& r = DynamicResolution::Instance();
    r.levelChanged = true;
    r.active = true;
}

void DynamicResolutionBehaviour::OnDisable() {
    auto& r = DynamicResolution::Instance();
    r.EmitRenderTextureChangedEvent(nullptr);
    for (const auto& cam : cameraList)
        if (cam) cam->targetTexture = nullptr;
    r.levelChanged = false;
    engine::RenderTexture::ReleaseTemporary(renderTexture);
    renderTexture = nullptr;
    r.nativeScale = 1;
    r.active = false;
}

void DynamicResolutionBehaviour::Update() {
    auto& r = DynamicResolution::Instance();
    if (!r.levelChanged) return;
    // Lowered before the event below, so a listener that sets a new level from there still gets
    // its rebuild in a later Update.
    r.levelChanged = false;
    engine::RenderTexture::ReleaseTemporary(renderTexture);
    int w = 0, h = 0;
    r.GetTextureSize(w, h);
    renderTexture = engine::RenderTexture::GetTemporary(w, h, 24, engine::RenderTextureFormat::Default);
    renderTexture->wrapMode = engine::TextureWrapMode::Clamp;
    renderTexture->filterMode = engine::FilterMode::Bilinear;
    for (const auto& cam : cameraList)
        if (cam) cam->targetTexture = renderTexture;
    r.EmitRenderTextureChangedEvent(renderTexture);
}

}  // namespace QM
