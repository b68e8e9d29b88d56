/*
 * Counts the lines alive and copies the points at each draw, so later edits stay out of
 * drawnPoints() until the next one.
 */
#include "engine/render/vector_line.h"

namespace engine {

namespace {
int g_live = 0;
}

VectorLine::VectorLine(std::string name, std::vector<Vector2> points, std::shared_ptr<Texture> texture, float width,
                       LineType type)
    : name_(std::move(name)), points_(std::move(points)), texture_(std::move(texture)), width_(width), type_(type) {
    // Move the list in: a copied vector need not keep its reserved capacity.
    if (points_.empty()) points_.resize(points_.capacity());
    ++g_live;
}

VectorLine::~VectorLine() {
    --g_live;
}

int VectorLine::liveCount() {
    return g_live;
}

void VectorLine::Draw() {
    ++draws_;
    drawn_ = points_;
}

}  // namespace engine
