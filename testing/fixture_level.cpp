/*
 * Registers the component types, instantiates the template text, then builds the navigation mesh,
 * recording a test failure and returning null when the template or the mesh fails.
 */
#include "testing/fixture_level.h"

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "engine/core/layers.h"
#include "engine/core/template.h"
#include "engine/nav/nav.h"
#include "engine/physics/physics.h"

namespace qmtest {

const char* FixtureLevel::TemplatePath() {
    return QM_TESTING_DATA_DIR "/fixture_level.json";
}

engine::GameObject* FixtureLevel::Load() {
    engine::RegisterPhysicsComponents();
    engine::RegisterNavComponents();
    std::ifstream in(TemplatePath());
    std::stringstream text;
    text << in.rdbuf();
    engine::GameObject* root = engine::InstantiateFromText(text.str());
    if (!root) {
        ADD_FAILURE() << "fixture level did not load from " << TemplatePath();
        return nullptr;
    }
    // The mesh is built from what is in the scene, so the level has to be instantiated first.
    if (!engine::NavMesh::BuildFromScene(engine::LayerMask::kBlockLayers)) {
        ADD_FAILURE() << "fixture level navigation mesh did not build";
        return nullptr;
    }
    return root;
}

}  // namespace qmtest
