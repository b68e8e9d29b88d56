#pragma once
// Virtual lighting of models: the light direction, colour and intensity of the system's own
// shaders and the six-colour ambient term ("_pointCloud0" .. "_pointCloud5", one colour per axis
// direction +x, -x, +y, -y, +z, -z), fed by five small components. Main thread only, once per
// frame.

#include <array>
#include <memory>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/math/color.h"
#include "engine/math/vector3.h"

namespace engine {
class Material;
class SkinnedMeshRenderer;
}  // namespace engine

namespace QM {

// Publishes its object's forward as the global virtual-light direction.
class VirtualLightFollow : public engine::Component {
  public:
    void Update() override;
};

// Sets the virtual-light direction (its own forward) and colour on the own materials of one
// model's skinned renderers, re-collected every frame so it follows model changes untold.
class RenderTarget : public engine::Component {
  public:
    engine::Ref<engine::GameObject> _model_node;

    // Refreshes the renderer list from the active skinned renderers under the model (the model
    // itself included). Despite its name it sets no direction: the frame step does.
    void SetVirtualLitDir();
    void Update() override;

    const std::vector<engine::SkinnedMeshRenderer*>& renderers() const { return smrs; }
    engine::Color color() const { return _Color; }
    void SetColor(const engine::Color& c) { _Color = c; }

  private:
    void Collect(engine::GameObject* go);
    // Refilled in place every frame: the steady state allocates nothing.
    std::vector<engine::SkinnedMeshRenderer*> smrs;
    engine::Color _Color{1, 1, 1, 1};
};

// Samples the scene's light probes at its own position every frame and writes the six ambient
// colours into its model's materials while a weather is current.
class LightProbesController : public engine::Component {
  public:
    std::array<engine::Vector3, 6> Directions{
        {{0, 1, 0}, {0, -1, 0}, {1, 0, 0}, {-1, 0, 0}, {0, 0, -1}, {0, 0, 1}}};
    std::array<engine::Color, 6> Results{};

    void Start() override;
    void Update() override;

    const std::vector<std::shared_ptr<engine::Material>>& materials() const { return Mats; }

  private:
    std::vector<std::shared_ptr<engine::Material>> Mats;
};

// Writes white into the six ambient globals every frame.
class TMPFogInfo : public engine::Component {
  public:
    void Update() override;
};

// Switches the scene's ambient lighting to flat white when it starts.
class RenderController : public engine::Component {
  public:
    void Start() override;
};

}  // namespace QM
