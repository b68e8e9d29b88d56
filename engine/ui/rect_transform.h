#pragma once
// RectTransform: the layout rectangle of an interface element, kept beside the object's
// Transform (which stays the truth for position, rotation and scale).
//
// Contract (main thread only):
//  1. The rectangle is in the element's local space, around its pivot: rect() =
//     (-pivot * size, size), size = (anchor span in the parent rectangle) + sizeDelta.
//  2. anchoredPosition is the pivot's offset from the anchor reference point (the anchors'
//     span lerped by the pivot) in the parent rectangle; it is derived from localPosition.
//  3. Changing anchors, pivot or sizeDelta keeps the anchoredPosition of this element and of
//     every descendant element (their local positions follow), as the toolkit does when a
//     parent is resized; then OnRectTransformDimensionsChange goes to the subtree.
//  4. A parent without a RectTransform counts as a zero rectangle at its origin.

#include <array>

#include "engine/core/component.h"
#include "engine/math/math.h"

namespace engine {

class RectTransform final : public Component {
  public:
    Vector2 anchorMin() const { return anchorMin_; }
    Vector2 anchorMax() const { return anchorMax_; }
    Vector2 pivot() const { return pivot_; }
    Vector2 sizeDelta() const { return sizeDelta_; }
    void SetAnchorMin(Vector2 v);
    void SetAnchorMax(Vector2 v);
    void SetAnchors(Vector2 v) {
        SetAnchorMin(v);
        SetAnchorMax(v);
    }
    void SetPivot(Vector2 v);
    void SetSizeDelta(Vector2 v);

    Vector2 anchoredPosition() const;
    void SetAnchoredPosition(Vector2 p);
    // The rectangle in local space (see the contract).
    Rect rect() const;
    // Sets sizeDelta so that the rectangle's size on one axis (0 x, 1 y) becomes size.
    void SetSizeWithCurrentAnchors(int axis, float size);
    // The lower-left corner's offset from the lower-left anchor, and the upper-right corner's from
    // the upper-right anchor; setting one keeps the other corner where it is.
    Vector2 offsetMin() const { return anchoredPosition() - sizeDelta_ * pivot_; }
    Vector2 offsetMax() const { return anchoredPosition() + sizeDelta_ * (Vector2(1, 1) - pivot_); }
    void SetOffsetMin(Vector2 v);
    void SetOffsetMax(Vector2 v);
    enum class Edge { Left = 0, Right = 1, Top = 2, Bottom = 3 };
    // Anchors the rectangle to one edge of the parent on that edge's axis, inset from it, with the
    // given size on that axis.
    void SetInsetAndSizeFromParentEdge(Edge edge, float inset, float size);

    // Corners in the toolkit's order: bottom-left, top-left, top-right, bottom-right.
    std::array<Vector3, 4> GetLocalCorners() const;
    std::array<Vector3, 4> GetWorldCorners() const;

    // The RectTransform of the parent object, or null.
    RectTransform* parentRect() const;

  private:
    Vector2 AnchorReference() const;
    template <class F>
    void ModifyKeepingPositions(F&& change);

    Vector2 anchorMin_{0.5f, 0.5f};
    Vector2 anchorMax_{0.5f, 0.5f};
    Vector2 pivot_{0.5f, 0.5f};
    Vector2 sizeDelta_{100.0f, 100.0f};
};

// The RectTransform of obj (null for null objects or plain objects).
RectTransform* GetRect(const GameObject* obj);

}  // namespace engine
