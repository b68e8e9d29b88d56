/*
 * Draws rain over the camera image and drives lightning and the rain dome through global shader
 * values. For each image OnRenderImage has StepImage advance a clock and four drops and hand them
 * to a material made on demand, then blits through that material, or copies the image when it
 * cannot. Lightning works from accumulated time and returns the light to its stored base intensity
 * between flashes.
 */
#include "world/rain.h"

#include <cmath>
#include <limits>
#include <random>

#include "engine/assets/material.h"
#include "engine/core/transform.h"
#include "engine/log/log.h"
#include "engine/loop/time.h"
#include "engine/math/mathf.h"
#include "engine/render/shader.h"
#include "resources/resources_manager.h"

namespace QM {

using engine::Shader;

// Changes base by dividing natural logarithms: x = 8 and base 2 give 3. Callers must expect NaN
// and compare so that it fails.
double LogBase(double x, double base) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    if (base <= 0.0 || base == 1.0 || x <= 0.0 || std::isnan(base) || std::isnan(x)) return nan;
    return std::log(x) / std::log(base);
}

namespace {
// One generator with a fixed seed serves both random functions, so their sequence repeats from run
// to run for the same calls.
std::mt19937& Generator() {
    static std::mt19937 g(20161122u);
    return g;
}
}  // namespace

std::function<float(float, float)> RainFX::randomFloat = [](float lo, float hi) {
    // The distribution leaves out its upper bound, so the bound is moved one float up to let hi
    // itself come out.
    return std::uniform_real_distribution<float>(lo, std::nextafter(hi, hi + 1.0f))(Generator());
};
std::function<int(int)> RainFX::randomInt = [](int n) {
    return n <= 0 ? 0 : std::uniform_int_distribution<int>(0, n - 1)(Generator());
};

const engine::AnimationCurve& RainFX::DropCurve() {
    static const engine::AnimationCurve curve = [] {
        // Keys with smooth tangents: interior keys take the slope through their neighbours
        // weighted by the spans, the ends the slope towards their one neighbour.
        const float t[5] = {0, 64, 128, 255, 300};
        const float v[5] = {0.01f, 5, 80, 255, 255};
        std::vector<engine::Keyframe> keys;
        for (int i = 0; i < 5; ++i) {
            float slope;
            if (i == 0) {
                slope = (v[1] - v[0]) / (t[1] - t[0]);
            } else if (i == 4) {
                slope = (v[4] - v[3]) / (t[4] - t[3]);
            } else {
                // Each side's slope is weighted by the other side's span, so the nearer neighbour
                // counts more. At key 255 the spans are 127 and 45 and the slopes 1.378 and 0,
                // giving 1.378 * 45 / 172, about 0.36.
                const float d1 = t[i] - t[i - 1], d2 = t[i + 1] - t[i];
                const float m1 = (v[i] - v[i - 1]) / d1, m2 = (v[i + 1] - v[i]) / d2;
                slope = (m1 * d2 + m2 * d1) / (d1 + d2);
            }
            keys.push_back(engine::Keyframe{t[i], v[i], slope, slope});
        }
        return engine::AnimationCurve(std::move(keys));
    }();
    return curve;
}

void RainFX::Start() {
    Texture2 = ABTools::ResourcesManager::Load<engine::Texture>(kTexture2Path);
    Texture3 = ABTools::ResourcesManager::Load<engine::Texture>(kTexture3Path);
    SCShader = engine::Shader::Find(kShaderName);
    if (!engine::GraphicsCaps::supportsImageEffects()) {
        engine::Log::Warning("[RainFX] the device cannot run image effects: rain effect turned off");
        SetEnabled(false);
    }
}

void RainFX::OnRenderImage(const std::shared_ptr<engine::RenderTexture>& source,
                           const std::shared_ptr<engine::Texture>& destination) {
    // A weather switch may enable the effect again after it turned itself off: the image still
    // has to reach the destination, unchanged.
    if (!source || !engine::GraphicsCaps::supportsImageEffects() ||
        !StepImage(source->width(), source->height())) {
        engine::Graphics::Blit(source, destination);
        return;
    }
    engine::Graphics::Blit(source, destination, SCMaterial);
}

// Only the material goes; the clock and the drops keep their values, and the next image after
// enabling builds a new material.
void RainFX::OnDisable() {
    if (SCMaterial) SCMaterial->Destroy();
    SCMaterial.reset();
}

engine::Material* RainFX::EnsureMaterial() {
    if (!SCMaterial && SCShader) SCMaterial = std::make_shared<engine::Material>("RainFX", SCShader->name());
    return SCMaterial.get();
}

bool RainFX::StepImage(int width, int height) {
    if (!SCShader) return false;
    engine::Material* m = EnsureMaterial();
    TimeX += engine::Time::deltaTime();
    if (TimeX > 100.0f) TimeX = 0.0f;
    m->SetFloat("_TimeX", TimeX);
    m->SetFloat("_Value", Fade);
    m->SetFloat("_Speed", Speed);
    m->SetVector("_ScreenResolution",
                 engine::Vector4(static_cast<float>(width), static_cast<float>(height), 0, 0));
    static constexpr const char* kNames[4] = {"Coord1", "Coord2", "Coord3", "Coord4"};
    for (std::size_t i = 0; i < Coord.size(); ++i) {
        engine::Vector4& c = Coord[i];
        // The drop clock counts images, not seconds. From 0 it reaches 254 after 508 images and
        // passes it on the 509th, when the drop is reborn at a random place with clock 0 and a w
        // of 0, 1 or 2.
        c.z += 0.5f;
        if (c.z > 254.0f)
            c = engine::Vector4(randomFloat(0.0f, 0.9f), randomFloat(0.2f, 1.1f), 0.0f,
                                static_cast<float>(randomInt(3)));
        // The shader gets the curve's value in z while Coord keeps the clock; a clock of 128 sends
        // 80.
        m->SetVector(kNames[i], engine::Vector4(c.x, c.y, std::trunc(DropCurve().Evaluate(c.z)), c.w));
    }
    m->SetTexture("Texture2", Texture2);
    m->SetTexture("Texture3", Texture3);
    return true;
}

void RainLighting::Start() {
    mMainLight = GetComponent<engine::Light>();
    mIntensity = mMainLight ? mMainLight->intensity : 0.0f;
    mTime = 0.0f;
    Shader::SetGlobalFloat("_LightingIntensity", 1.0f);
}

void RainLighting::Update() {
    mTime += engine::Time::deltaTime();
    // This is 1 / ln(mFrequency * sin(mTime)), and NaN while the sine is not positive, which rules
    // out a flash. With the defaults at time 3, k is about -0.51 and L about 1.05; 0.1 / tan(3) is
    // about -0.70 and rounds to -1, so it flashes.
    const float k =
        static_cast<float>(LogBase(std::exp(1.0), static_cast<double>(mFrequency * std::sin(mTime))));
    const float L = mMinIntensity - mLastTime * k;
    bool flash = false;
    if (L <= mTreeLightIntensity) {  // a NaN fails the test
        // Rounded as a float, halves to even: the quotient is huge near the tangent's zeros.
        const float b = std::nearbyint(mFrequency * mLastTime / std::tan(mFrequency * mTime));
        flash = b < 0.0f;
    }
    engine::Light* light = mMainLight.get();
    if (flash) {
        if (!mIsBolting) {
            mIsBolting = true;
            mBoltBeginTime = mTime;
        }
        Shader::SetGlobalFloat("_LightingIntensity", L * 3.0f);
        // Added on every flashing frame, so the light climbs until the first frame without a flash
        // restores the base.
        if (light) light->intensity += mAdditiveIntensity;
    } else {
        Shader::SetGlobalFloat("_LightingIntensity", 1.0f);
        if (light) light->intensity = mIntensity;
    }
    // The strength falls from 1 to 0 over mBoltTime, even after the flash ends: a quarter of the
    // way in it is 0.75. A mBoltTime of 0 fails this test, so the division is not reached.
    if (mIsBolting && mTime < mBoltBeginTime + mBoltTime) {
        Shader::SetGlobalFloat("_EffectStrength",
                               engine::Mathf::Clamp01(1.0f - (mTime - mBoltBeginTime) / mBoltTime));
    } else {
        Shader::SetGlobalFloat("_EffectStrength", 0.0f);
        mIsBolting = false;
    }
}

void RainDomeController::Update() {
    // Speed scales the step, not the total, so changing mSpeed alters the pace without a jump in
    // the animation.
    mTime += engine::Time::deltaTime() * mSpeed;
    mInfo.y = mTime;
    mInfo.z = mOpacity;
    Shader::SetGlobalVector("_RainParam", mInfo);
    transform()->SetRotation(engine::Quaternion::identity());
}

}  // namespace QM
