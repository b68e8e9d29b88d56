#pragma once
// Lights and the scene's ambient lighting, as recorded state: nothing is lit, tests and shaders'
// readers take the values back. A light shines along its transform's forward; its rotation is
// the transform's. Main thread only.

#include "engine/core/component.h"
#include "engine/math/color.h"

namespace engine {

enum class LightType { Spot = 0, Directional = 1, Point = 2 };

class Light final : public Component {
  public:
    LightType type = LightType::Directional;
    Color color{1, 1, 1, 1};
    float intensity = 1.0f;
    float range = 10.0f;
};

// How the scene's ambient light is given: the sky, three gradient colours, one flat colour, or
// custom probe data.
enum class AmbientMode { Skybox = 0, Trilight = 1, Flat = 3, Custom = 4 };

// The scene's class-wide lighting settings. Reset with the engine world.
class RenderSettings {
  public:
    static AmbientMode ambientMode();
    static void SetAmbientMode(AmbientMode mode);
    // The flat ambient colour (the sky colour of the gradient).
    static Color ambientLight();
    static void SetAmbientLight(const Color& c);
    // Back to the defaults (skybox, a dim grey), as a new scene world starts.
    static void Reset();
};

// Registers "Engine.Light" with its fields (type, color, intensity, range) for templates.
void RegisterLightComponents();

}  // namespace engine
