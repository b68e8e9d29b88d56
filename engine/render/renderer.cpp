#include "engine/render/renderer.h"

namespace engine {

Material* Renderer::material() {
    if (!own_) {
        own_ = shared_ ? shared_->Instantiate() : std::make_shared<Material>("Default-Material");
        shared_ = own_;
    }
    return own_.get();
}

}  // namespace engine
