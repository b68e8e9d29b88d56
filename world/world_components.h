#pragma once

namespace QM {

// Registers the world's components for templates, scenes and scripts by their full names:
// streaming (BigWorldManager, SceneUtil, TriggerReceiver), tiles, tile materials, resolution,
// image and scene effects ("QM.TileInfo").
void RegisterWorldComponents();

}  // namespace QM
