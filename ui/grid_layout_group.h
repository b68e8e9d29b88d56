#pragma once
// QM::GridLayoutGroup: a grid of the children of its rectangle, constrained by a fixed column or
// row count, whose cells need not be uniform: a cell width (height) of 0 or less makes every
// column (row) as wide (high) as its widest (highest) child, the children keeping their own size
// on that axis.
//
// ContentSizeFitterExt: sizes its own rectangle to its content's preferred size, the width capped
// by maxWidth and rounded up plus one unit (a bubble that grows to a maximum width, then wraps).
// maxWidth starts at 0, which makes the rectangle 1 wide until it is set.
//
// Both run in the toolkit's layout rebuild: horizontal input, horizontal layout, vertical input,
// vertical layout. Main thread only.

#include <vector>

#include "engine/math/math.h"
#include "engine/ui/layout.h"
#include "engine/ui/layout_group.h"
#include "engine/ui/ui_behaviour.h"

namespace QM {

class GridLayoutGroup : public engine::LayoutGroup {
  public:
    enum class Corner { UpperLeft = 0, UpperRight = 1, LowerLeft = 2, LowerRight = 3 };
    enum class Axis { Horizontal = 0, Vertical = 1 };
    enum class Constraint { FixedColumnCount = 1, FixedRowCount = 2 };

    Corner startCorner() const { return m_StartCorner; }
    void SetStartCorner(Corner v);
    Axis startAxis() const { return m_StartAxis; }
    void SetStartAxis(Axis v);
    engine::Vector2 cellSize() const { return m_CellSize; }
    void SetCellSize(engine::Vector2 v);
    engine::Vector2 spacing() const { return m_Spacing; }
    void SetSpacing(engine::Vector2 v);
    Constraint constraint() const { return m_Constraint; }
    void SetConstraint(Constraint v);
    int constraintCount() const { return m_ConstraintCount; }
    // Stores at least 1.
    void SetConstraintCount(int v);

    // The grid's columns and rows for the present children, and the cells along the start axis.
    void GetActualCellCountXY(int& actualCellCountX, int& actualCellCountY, int& cellsPerMainAxis) const;
    // Column widths and row heights from the children's current sizes, as running sums.
    void CalcGridOffset();

    void CalculateLayoutInputHorizontal() override;
    void CalculateLayoutInputVertical() override;
    void SetLayoutHorizontal() override;
    void SetLayoutVertical() override;

    float totalOffsetPositionX = 0.0f;
    float totalOffsetPositionY = 0.0f;
    std::vector<float> offsetPositionX;
    std::vector<float> offsetPositionY;

  private:
    // The constraint's column and row counts (0, 0 for an unknown constraint value).
    void ConstraintCounts(int& columns, int& rows) const;
    // The (column, row) of layout child k.
    void CellOf(int k, int countX, int countY, int cellsPerMainAxis, int& column, int& row) const;

    Corner m_StartCorner = Corner::UpperLeft;
    Axis m_StartAxis = Axis::Horizontal;
    engine::Vector2 m_CellSize{100.0f, 100.0f};
    engine::Vector2 m_Spacing{0.0f, 0.0f};
    Constraint m_Constraint = Constraint::FixedColumnCount;
    int m_ConstraintCount = 1;
    std::vector<float> columnWidths_, rowHeights_;
};

class ContentSizeFitterExt : public engine::UIBehaviour, public engine::ILayoutSelfController {
  public:
    int maxWidth() const { return m_maxWidth; }
    // Stores the cap and rebuilds the own rectangle's layout at once.
    void SetMaxWidth(int v);

    void SetLayoutHorizontal() override;
    void SetLayoutVertical() override;

  protected:
    void OnEnable() override;
    void OnDisable() override;
    void OnRectTransformDimensionsChange() override;

  private:
    void SetDirty();

    int m_maxWidth = 0;
    engine::DrivenRectTransformTracker m_Tracker;
};

}  // namespace QM
