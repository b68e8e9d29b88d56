#pragma once
// Layers: 32 numbered layers an object belongs to (GameObject::layer) and 32-bit masks of them
// that physics queries and cameras filter by.
//
// Contract (main thread only): layer names are a project setting. The engine names 0 "Default",
// 1 "TransparentFX", 2 "Ignore Raycast", 4 "Water" and 5 "UI"; a project names the rest with
// SetLayerName before it looks them up. Unknown names and numbers outside 0..31 never throw.

#include <initializer_list>
#include <string>
#include <string_view>

namespace engine {

class LayerMask {
  public:
    static constexpr int kDefaultLayer = 0;
    static constexpr int kIgnoreRaycastLayer = 2;
    static constexpr int kWaterLayer = 4;
    static constexpr int kUILayer = 5;
    // Every layer.
    static constexpr int kEverything = -1;
    // What a query filters by when the caller gives no mask: every layer but "Ignore Raycast".
    static constexpr int kDefaultRaycastLayers = ~(1 << kIgnoreRaycastLayer);

    // Layers 11, 12 and 15: what the game counts as ground and walls. The world publishes the same
    // value for its own users; character code below the world reads it from here.
    static constexpr int kBlockLayers = (1 << 11) | (1 << 12) | (1 << 15);

    // The layer with this name, or -1.
    static int NameToLayer(std::string_view name);
    // The layer's name; empty for unnamed layers and numbers outside 0..31.
    static std::string LayerToName(int layer);
    // Names layer 0..31 (an empty name clears it); false for numbers outside the range.
    static bool SetLayerName(int layer, std::string name);
    // The mask of the named layers; unknown names add nothing.
    static int GetMask(std::initializer_list<std::string_view> names);

    // Whether mask includes the layer (false for numbers outside 0..31).
    static constexpr bool Contains(int mask, int layer) {
        return layer >= 0 && layer < 32 && (static_cast<unsigned>(mask) & (1u << layer)) != 0;
    }
};

}  // namespace engine
