#pragma once
// Screen fitting: the interface is laid out for a design resolution (1334 x 750 by default) and
// fitted to the device's screen.
//
//  - QM::CanvasScaler computes a root canvas's scale factor as the toolkit's scaler does, once per
//    enabling (never per frame); in scale-with-screen-size mode it first picks its width-or-height
//    match from the screen's aspect against the design's. Disabling hands the canvas 1 and 100.
//  - ScreenAutoFitBase::GetRootCanvasSize: the root canvas in design units for this screen, in
//    single precision (2340 x 1080 gives 1624 x 750, not 1625).
//  - ScreenAutoFitByType scales or resizes its rectangle to that size when it starts.
//  - ScreenAutoFitBorder sets the side insets of a horizontally stretched rectangle.
//  - UIRoot names the window layer roots and reports the pointer while the screen is touched.
//
// Main thread only.

#include <functional>
#include <memory>
#include <string>

#include "engine/core/object.h"
#include "engine/math/math.h"
#include "engine/ui/ui_behaviour.h"
#include "engine/ui/ui_event.h"

namespace engine {
class Canvas;
class GameObject;
class RectTransform;
}  // namespace engine

namespace QM {

class CanvasScaler : public engine::UIBehaviour {
  public:
    enum class ScaleMode { ConstantPixelSize = 0, ScaleWithScreenSize = 1, ConstantPhysicalSize = 2 };
    enum class ScreenMatchMode { MatchWidthOrHeight = 0, Expand = 1, Shrink = 2 };
    enum class Unit { Centimeters = 0, Millimeters = 1, Inches = 2, Points = 3, Picas = 4 };

    static int designWidth;
    static int designHeight;
    static constexpr float kLogBase = 2.0f;

    // The properties only store; a change takes effect at the next enabling.
    ScaleMode uiScaleMode() const { return m_UiScaleMode; }
    void SetUiScaleMode(ScaleMode m) { m_UiScaleMode = m; }
    float referencePixelsPerUnit() const { return m_ReferencePixelsPerUnit; }
    void SetReferencePixelsPerUnit(float v) { m_ReferencePixelsPerUnit = v; }
    float scaleFactor() const { return m_ScaleFactor; }
    void SetScaleFactor(float v) { m_ScaleFactor = v; }
    engine::Vector2 referenceResolution() const { return m_ReferenceResolution; }
    void SetReferenceResolution(engine::Vector2 v) { m_ReferenceResolution = v; }
    ScreenMatchMode screenMatchMode() const { return m_ScreenMatchMode; }
    void SetScreenMatchMode(ScreenMatchMode m) { m_ScreenMatchMode = m; }
    float matchWidthOrHeight() const { return m_MatchWidthOrHeight; }
    void SetMatchWidthOrHeight(float v) { m_MatchWidthOrHeight = v; }
    Unit physicalUnit() const { return m_PhysicalUnit; }
    void SetPhysicalUnit(Unit u) { m_PhysicalUnit = u; }
    float fallbackScreenDPI() const { return m_FallbackScreenDPI; }
    void SetFallbackScreenDPI(float v) { m_FallbackScreenDPI = v; }
    float defaultSpriteDPI() const { return m_DefaultSpriteDPI; }
    void SetDefaultSpriteDPI(float v) { m_DefaultSpriteDPI = v; }
    float dynamicPixelsPerUnit() const { return m_DynamicPixelsPerUnit; }
    void SetDynamicPixelsPerUnit(float v) { m_DynamicPixelsPerUnit = v; }

  protected:
    void OnEnable() override;
    void OnDisable() override;

    virtual void Handle();
    virtual void HandleWorldCanvas();
    virtual void HandleConstantPixelSize();
    virtual void HandleScaleWithScreenSize();
    virtual void HandleConstantPhysicalSize();

    // Hand a value to the canvas only when it differs from the last one handed.
    void SetScaleFactorOnCanvas(float scaleFactor);
    void SetReferencePixelsPerUnitOnCanvas(float referencePixelsPerUnit);

  private:
    ScaleMode m_UiScaleMode = ScaleMode::ConstantPixelSize;
    float m_ReferencePixelsPerUnit = 100.0f;
    float m_ScaleFactor = 1.0f;
    engine::Vector2 m_ReferenceResolution{800.0f, 600.0f};
    ScreenMatchMode m_ScreenMatchMode = ScreenMatchMode::MatchWidthOrHeight;
    float m_MatchWidthOrHeight = 0.0f;
    Unit m_PhysicalUnit = Unit::Points;
    float m_FallbackScreenDPI = 96.0f;
    float m_DefaultSpriteDPI = 96.0f;
    float m_DynamicPixelsPerUnit = 1.0f;
    engine::Ref<engine::Canvas> m_Canvas;
    float m_PrevScaleFactor = 1.0f;
    float m_PrevReferencePixelsPerUnit = 100.0f;
};

enum class ScreenAutoFitType {
    AUTO_FIT_WIDTH = 0,
    AUTO_FIT_HEIGHT = 1,
    AUTO_FIT_EXPAND = 2,
    AUTO_FIT_SHRINK = 3,
    AUTO_FIT_SIZE = 4,
    AUTO_FIT_SIZE_W = 5
};

class ScreenAutoFitBase : public engine::UIBehaviour {
  public:
    // The root canvas's size in design units for the current screen (whole units, as floats).
    static engine::Vector2 GetRootCanvasSize();
};

class ScreenAutoFitByType : public ScreenAutoFitBase {
  public:
    using DelegateAutoFitCompleted = std::function<void()>;

    ScreenAutoFitType fitType = ScreenAutoFitType::AUTO_FIT_EXPAND;
    DelegateAutoFitCompleted AutoFitCompleted;

    // Applies the fit to the own rectangle now. A rectangle with no width or height has no
    // defined scale: the scaling types then leave it unchanged (logged).
    void StartFit();

  protected:
    void Start() override;
};

class ScreenAutoFitBorder : public ScreenAutoFitBase {
  public:
    // Sets the left and right insets of a horizontally stretched rectangle (the vertical offsets
    // become 0); nothing for a rectangle anchored at one horizontal point. deviceName is unused.
    void AutoFitByDeviceName(const std::string& deviceName, float offsetLeft, float offsetRight);
};

class UIRoot : public engine::UIBehaviour {
  public:
    class OnTouchEvent : public engine::UIEvent<engine::Vector3> {};

    std::shared_ptr<OnTouchEvent> onTouchedEvent = std::make_shared<OnTouchEvent>();
    engine::Ref<engine::GameObject> rootDialogue;
    engine::Ref<engine::GameObject> rootOthers;

  protected:
    void Update() override;
};

}  // namespace QM
