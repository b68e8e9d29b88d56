#pragma once
// The vector-line drawing package: lines in screen pixels made from a point list, drawn with a
// texture, a width and a colour. The line owns its point list; callers read and write the points
// in place and ask for a draw. Nothing reaches a screen: a draw records the points it drew.
// Main thread only.

#include <memory>
#include <string>
#include <vector>

#include "engine/assets/asset.h"
#include "engine/math/math.h"

namespace engine {

enum class LineType { Continuous = 0, Discrete = 1 };

class VectorLine {
  public:
    // An empty point list is filled with (0, 0) points up to its capacity.
    VectorLine(std::string name, std::vector<Vector2> points, std::shared_ptr<Texture> texture, float width,
               LineType type);

    const std::string& name() const { return name_; }
    std::vector<Vector2>& points2() { return points_; }
    const std::vector<Vector2>& points2() const { return points_; }
    Color32 color;
    float lineWidth() const { return width_; }
    LineType lineType() const { return type_; }
    const std::shared_ptr<Texture>& texture() const { return texture_; }

    void Draw();
    int drawCount() const { return draws_; }
    // The points as the last draw took them.
    const std::vector<Vector2>& drawnPoints() const { return drawn_; }

    // Destroys the line and clears the handle.
    static void Destroy(std::unique_ptr<VectorLine>& line) { line.reset(); }
    // Lines alive now (for checks that destroyed lines are gone).
    static int liveCount();

    ~VectorLine();
    VectorLine(const VectorLine&) = delete;
    VectorLine& operator=(const VectorLine&) = delete;

  private:
    std::string name_;
    std::vector<Vector2> points_;
    std::shared_ptr<Texture> texture_;
    float width_;
    LineType type_;
    int draws_ = 0;
    std::vector<Vector2> drawn_;
};

}  // namespace engine
