#pragma once
// Developer switches for judging rendering cost on a device, driven by the scripts: the camera's
// full-screen image effects, the global fog, screen resolution steps, and the mip-colour and
// overdraw views of a MipmapTool on the same object. Main thread only.

#include "engine/core/core.h"

namespace QM {

// The resolution a step of `level` gives from w x h: height h - level * ((h - 480) / 5), width
// scaled alike, in 32-bit integer arithmetic. False when the current or the new height is not
// positive (no resolution can be made from it).
bool ResolutionStep(int w, int h, int level, int& newWidth, int& newHeight);

class ToolController final : public engine::Component {
  public:
    void Start() override;
    void LateUpdate() override;

    void OpenBloom(bool open);
    void OpenAntialias(bool open);  // no antialiasing effect is wired: does nothing
    void OpenDepthOfField(bool open);
    void OpenEdgeDetect(bool open);
    void OpenVignet(bool open);
    void OpenColorCorrection(bool open);
    void OpenToneMap(bool open);
    void OpenFog(bool open);
    // Asks for a resolution step, made at the next late-frame step (the last request wins).
    void SetResolution(int level);
    void SwitchMipmapMode();
    void MipmapLevel(int level);
    void OpenOverdraw(bool open);

    bool mipmapMode() const { return mMipmapMode; }

  private:
    template <class Effect>
    void Switch(bool open);

    bool mMipmapMode = false;
    bool turnResolution = false;
    int resolutionLvl = 0;
};

}  // namespace QM
