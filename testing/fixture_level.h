#pragma once
// The fixture level shared by tests, benchmarks and the demo: a template (data/fixture_level.json)
// of box colliders and navigation markers, and its navigation mesh.
//
// Layout (world units, ground at y = 0 unless said):
//   floor      x -20..20, z -20..15 on layer 11, with a pool cut out at x -20..-12, z -20..-12
//   pool       bottom at y = -4.5; a trigger box "Water" (layer 4) fills it up to y = 0
//   island     x -5..5, z 18..24 beyond a 3-unit gap; link "GapLink" (area 2) joins z 14.2 to 18.8
//   wall       x 4.5..5.5, z -6..6, 3 high, layer 12
//   ledge      x -13..-7, z 7..13, top at y = 2, layer 15
//   stairs     x 11..15: steps of 0.3 rising along +z from z -16 to a landing (top y = 1.2) at
//              z -12..-8, layer 15
//   road       navigation area 3 over x -2..2, z -20..15; every other ground is area 0

#include "engine/core/game_object.h"
#include "engine/math/math.h"

namespace qmtest {

struct FixtureLevel {
    static constexpr float kLedgeTop = 2.0f;
    static constexpr float kPoolBottom = -4.5f;
    static constexpr float kStepHeight = 0.3f;
    static constexpr float kLandingTop = 1.2f;
    static constexpr int kFloorLayer = 11;
    static constexpr int kWallLayer = 12;
    static constexpr int kLedgeLayer = 15;
    static constexpr int kRoadArea = 3;
    static constexpr int kJumpArea = 2;

    // The template file.
    static const char* TemplatePath();
    // Registers the collider and navigation components, builds the level under a new root and
    // builds its navigation mesh from layers 11, 12 and 15. Null (with a test failure) on error.
    static engine::GameObject* Load();
};

}  // namespace qmtest
