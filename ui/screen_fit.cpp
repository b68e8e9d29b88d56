/*
 * Fits the interface to the screen in two independent ways that share the static design size.
 * CanvasScaler fetches its canvas on enabling, and Handle picks one method by render mode and
 * scale mode; each of these ends in the two setters, which write to the canvas. The auto-fit
 * components instead compute the root canvas size from the screen and change the scale, size or
 * offsets of their own rectangle. UIRoot is separate and polls the event system for a held
 * pointer.
 */
#include "ui/screen_fit.h"

#include <algorithm>
#include <cmath>

#include "engine/app/application.h"
#include "engine/core/game_object.h"
#include "engine/log/log.h"
#include "engine/ui/canvas.h"
#include "engine/ui/event_system.h"
#include "engine/ui/rect_transform.h"

namespace QM {

// Read by both CanvasScaler and GetRootCanvasSize, so a change must come before the scaler is
// enabled and the fits run; neither is computed again by itself.
int CanvasScaler::designWidth = 1334;
int CanvasScaler::designHeight = 750;

namespace {
// The platform's logarithm and power run in double precision and hand back single floats.
float LogBase(float v, float base) {
    return static_cast<float>(std::log(static_cast<double>(v)) / std::log(static_cast<double>(base)));
}
float PowF(float base, float e) {
    return static_cast<float>(std::pow(static_cast<double>(base), static_cast<double>(e)));
}
}  // namespace

// ---- CanvasScaler ----------------------------------------------------------------------------------

void CanvasScaler::OnEnable() {
    // Must come before Handle, which does nothing without a canvas.
    m_Canvas = GetComponent<engine::Canvas>();
    Handle();
}

void CanvasScaler::OnDisable() {
    SetScaleFactorOnCanvas(1.0f);
    SetReferencePixelsPerUnitOnCanvas(100.0f);
}

void CanvasScaler::Handle() {
    engine::Canvas* canvas = m_Canvas.get();
    if (!canvas || !canvas->isRootCanvas()) return;
    // Tested before the scale mode, so m_UiScaleMode has no effect on a world-space canvas.
    if (canvas->renderMode == engine::RenderMode::WorldSpace) {
        HandleWorldCanvas();
        return;
    }
    switch (m_UiScaleMode) {
        case ScaleMode::ConstantPixelSize: HandleConstantPixelSize(); break;
        case ScaleMode::ScaleWithScreenSize: HandleScaleWithScreenSize(); break;
        case ScaleMode::ConstantPhysicalSize: HandleConstantPhysicalSize(); break;
        default: break;
    }
}

void CanvasScaler::HandleWorldCanvas() {
    SetScaleFactorOnCanvas(m_DynamicPixelsPerUnit);
    SetReferencePixelsPerUnitOnCanvas(m_ReferencePixelsPerUnit);
}

void CanvasScaler::HandleConstantPixelSize() {
    SetScaleFactorOnCanvas(m_ScaleFactor);
    SetReferencePixelsPerUnitOnCanvas(m_ReferencePixelsPerUnit);
}

void CanvasScaler::HandleScaleWithScreenSize() {
    const float sw = static_cast<float>(engine::Screen::width());
    const float sh = static_cast<float>(engine::Screen::height());
    const float dw = static_cast<float>(designWidth);
    const float dh = static_cast<float>(designHeight);
    // A screen relatively wider than the design matches its height, any other its width.
    m_MatchWidthOrHeight = sh / dh < sw / dw ? 1.0f : 0.0f;
    float scale = 0.0f;
    switch (m_ScreenMatchMode) {
        case ScreenMatchMode::MatchWidthOrHeight: {
            // The match is 0 or 1 here, so the blend picks one of the two logarithms and the power
            // turns it back into that axis's ratio. For a 2340 x 1080 screen, a 1334 x 750 design
            // and an 800 x 600 reference, 1.44 < 1.75 gives match 1, and the scale is 1080 / 600 =
            // 1.8.
            const float logWidth = LogBase(sw / m_ReferenceResolution.x, kLogBase);
            const float logHeight = LogBase(sh / m_ReferenceResolution.y, kLogBase);
            const float logWeighted = engine::Mathf::Lerp(logWidth, logHeight, m_MatchWidthOrHeight);
            scale = PowF(kLogBase, logWeighted);
            break;
        }
        // The smaller ratio keeps the canvas at least as large as the reference on both axes, the
        // larger one at most as large. A 2340 x 1080 screen with an 800 x 600 reference gives 1.8
        // and a 1300 x 600 canvas here, but 2.925 and about 800 x 369 with Shrink.
        case ScreenMatchMode::Expand:
            scale = std::min(sw / m_ReferenceResolution.x, sh / m_ReferenceResolution.y);
            break;
        case ScreenMatchMode::Shrink:
            scale = std::max(sw / m_ReferenceResolution.x, sh / m_ReferenceResolution.y);
            break;
        default: break;
    }
    SetScaleFactorOnCanvas(scale);
    SetReferencePixelsPerUnitOnCanvas(m_ReferencePixelsPerUnit);
}

void CanvasScaler::HandleConstantPhysicalSize() {
    const float currentDpi = engine::Screen::dpi();
    // A reported dpi of 0 means that the density is unknown.
    const float dpi = currentDpi == 0.0f ? m_FallbackScreenDPI : currentDpi;
    float target = 1.0f;
    switch (m_PhysicalUnit) {
        case Unit::Centimeters: target = 2.54f; break;
        case Unit::Millimeters: target = 25.4f; break;
        case Unit::Inches: target = 1.0f; break;
        case Unit::Points: target = 72.0f; break;
        case Unit::Picas: target = 6.0f; break;
        default: break;
    }
    // target is the number of units in an inch. At 96 dpi with Points and the default fields the
    // scale is 96 / 72 = 1.333, and the reference pixels per unit become 100 * 72 / 96 = 75.
    SetScaleFactorOnCanvas(dpi / target);
    SetReferencePixelsPerUnitOnCanvas(m_ReferencePixelsPerUnit * target / m_DefaultSpriteDPI);
}

void CanvasScaler::SetScaleFactorOnCanvas(float scaleFactor) {
    // The remembered values start at 1 and 100, the same pair that OnDisable hands over, so
    // enabling again after a disable writes the computed values anew.
    if (scaleFactor == m_PrevScaleFactor) return;
    if (engine::Canvas* c = m_Canvas.get()) c->scaleFactor = scaleFactor;
    m_PrevScaleFactor = scaleFactor;
}

void CanvasScaler::SetReferencePixelsPerUnitOnCanvas(float referencePixelsPerUnit) {
    if (referencePixelsPerUnit == m_PrevReferencePixelsPerUnit) return;
    if (engine::Canvas* c = m_Canvas.get()) c->referencePixelsPerUnit = referencePixelsPerUnit;
    m_PrevReferencePixelsPerUnit = referencePixelsPerUnit;
}

// ---- ScreenAutoFit ----------------------------------------------------------------------------------

engine::Vector2 ScreenAutoFitBase::GetRootCanvasSize() {
    // Single precision throughout: 2340 x (750 / 1080) is 1624.9999 in floats and cuts to 1624.
    const float sw = static_cast<float>(engine::Screen::width());
    const float sh = static_cast<float>(engine::Screen::height());
    const float dw = static_cast<float>(CanvasScaler::designWidth);
    const float dh = static_cast<float>(CanvasScaler::designHeight);
    // The axis that fills the design exactly is returned as it is, and only the other is computed
    // and cut. A 1024 x 768 screen is relatively narrower than 1334 x 750, so its height is 768 *
    // 1334 / 1024 = 1000.5, cut to 1000.
    if (sw / dw > sh / dh) {
        const float ratio = dh / sh;
        return engine::Vector2(std::trunc(sw * ratio), dh);
    }
    const float ratio = dw / sw;
    return engine::Vector2(dw, std::trunc(sh * ratio));
}

void ScreenAutoFitByType::Start() {
    StartFit();
    // Called after the fit, also when StartFit returned early and changed nothing.
    if (AutoFitCompleted) AutoFitCompleted();
}

void ScreenAutoFitByType::StartFit() {
    engine::RectTransform* rect = engine::GetRect(gameObject());
    if (!rect) return;
    const engine::Vector2 root = GetRootCanvasSize();
    const engine::Vector2 own = rect->sizeDelta();
    const bool scaling = fitType == ScreenAutoFitType::AUTO_FIT_WIDTH ||
                         fitType == ScreenAutoFitType::AUTO_FIT_HEIGHT ||
                         fitType == ScreenAutoFitType::AUTO_FIT_EXPAND ||
                         fitType == ScreenAutoFitType::AUTO_FIT_SHRINK;
    const bool needsW = fitType != ScreenAutoFitType::AUTO_FIT_HEIGHT;
    const bool needsH = fitType != ScreenAutoFitType::AUTO_FIT_WIDTH;
    // Only the scaling types divide by the own size, and each needs just the axes it divides by: a
    // zero height does not stop AUTO_FIT_WIDTH.
    if (scaling && ((needsW && own.x == 0.0f) || (needsH && own.y == 0.0f))) {
        engine::Log::Warning("[ScreenAutoFitByType] " + gameObject()->name() +
                             " has no size to fit; its scale is left unchanged");
        return;
    }
    auto uniform = [this](float s) { transform()->SetLocalScale(engine::Vector3(s, s, s)); };
    switch (fitType) {
        case ScreenAutoFitType::AUTO_FIT_WIDTH: uniform(root.x / own.x); break;
        case ScreenAutoFitType::AUTO_FIT_HEIGHT: uniform(root.y / own.y); break;
        // The larger ratio covers the whole root, the smaller one stays inside it. A 200 x 100
        // rectangle on a 1624 x 750 root gets 8.12 here and 7.5 with AUTO_FIT_SHRINK.
        case ScreenAutoFitType::AUTO_FIT_EXPAND: uniform(std::max(root.x / own.x, root.y / own.y)); break;
        case ScreenAutoFitType::AUTO_FIT_SHRINK: uniform(std::min(root.x / own.x, root.y / own.y)); break;
        case ScreenAutoFitType::AUTO_FIT_SIZE: rect->SetSizeDelta(root); break;
        case ScreenAutoFitType::AUTO_FIT_SIZE_W: rect->SetSizeDelta(engine::Vector2(root.x, own.y)); break;
        default: break;
    }
}

void ScreenAutoFitBorder::AutoFitByDeviceName(const std::string& /*deviceName*/, float offsetLeft,
                                              float offsetRight) {
    engine::RectTransform* rect = engine::GetRect(gameObject());
    if (!rect || rect->anchorMin().x == rect->anchorMax().x) return;
    rect->SetOffsetMin(engine::Vector2(offsetLeft, 0.0f));
    rect->SetOffsetMax(engine::Vector2(offsetRight, 0.0f));
}

// ---- UIRoot ----------------------------------------------------------------------------------------

void UIRoot::Update() {
    engine::EventSystem* es = engine::EventSystem::current();
    // A held pointer counts, not just a new press, so listeners are called at every Update until
    // it is released.
    if (!es || es->heldPointerCount() == 0 || !onTouchedEvent) return;
    const engine::Vector2 p = es->pointerPosition();
    onTouchedEvent->Invoke(engine::Vector3(p.x, p.y, 0.0f));
}

}  // namespace QM
