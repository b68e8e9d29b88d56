/*
 * Arranges layout children in a grid under a fixed column or row count, and fits a second
 * component's rectangle to its content. The grid's passes build on each other: SetLayoutHorizontal
 * sizes the children, CalculateLayoutInputVertical measures them through CalcGridOffset, and
 * SetLayoutVertical places them on both axes from the stored widths and heights. Measuring and
 * placing both use GetActualCellCountXY and CellOf, so a child lands in the column and row it was
 * measured for. Changed grid settings only mark the layout dirty.
 */
#include "ui/grid_layout_group.h"

#include <algorithm>
#include <cmath>

#include "engine/core/game_object.h"
#include "engine/ui/canvas_update_registry.h"
#include "engine/ui/rect_transform.h"

namespace QM {

namespace {
int CeilToInt(float v) {
    return static_cast<int>(std::ceil(v));
}
// lo when v < lo, else hi when v > hi, else v (so lo wins when hi < lo).
int ClampCount(int v, int lo, int hi) {
    if (v < lo) return lo;
    if (v > hi) return hi;
    return v;
}
}  // namespace

void GridLayoutGroup::SetStartCorner(Corner v) {
    // Here and in the setters below, an unchanged value returns early, so repeated assignments do
    // not request a rebuild.
    if (v == m_StartCorner) return;
    m_StartCorner = v;
    SetDirty();
}
void GridLayoutGroup::SetStartAxis(Axis v) {
    if (v == m_StartAxis) return;
    m_StartAxis = v;
    SetDirty();
}
void GridLayoutGroup::SetCellSize(engine::Vector2 v) {
    if (v == m_CellSize) return;
    m_CellSize = v;
    SetDirty();
}
void GridLayoutGroup::SetSpacing(engine::Vector2 v) {
    if (v == m_Spacing) return;
    m_Spacing = v;
    SetDirty();
}
void GridLayoutGroup::SetConstraint(Constraint v) {
    if (v == m_Constraint) return;
    m_Constraint = v;
    SetDirty();
}
void GridLayoutGroup::SetConstraintCount(int v) {
    // Clamped before the comparison, so passing 0 while 1 is stored counts as no change. The
    // minimum of 1 also keeps ConstraintCounts from dividing by zero.
    v = std::max(1, v);
    if (v == m_ConstraintCount) return;
    m_ConstraintCount = v;
    SetDirty();
}

// The constrained side is the setting itself, however few children there are; the other side is
// the number of lines needed to hold them, 0 without children.
void GridLayoutGroup::ConstraintCounts(int& columns, int& rows) const {
    const float n = static_cast<float>(rectChildren().size());
    columns = rows = 0;
    if (m_Constraint == Constraint::FixedColumnCount) {
        columns = m_ConstraintCount;
        // Subtracting 0.001 keeps a rounding error just above a whole number from adding a row. 7
        // children in 3 columns give 2.332, rounded up to 3 rows; 6 children give 1.999, rounded
        // up to 2.
        rows = CeilToInt(n / static_cast<float>(columns) - 0.001f);
    } else if (m_Constraint == Constraint::FixedRowCount) {
        rows = m_ConstraintCount;
        columns = CeilToInt(n / static_cast<float>(rows) - 0.001f);
    }
}

void GridLayoutGroup::GetActualCellCountXY(int& actualCellCountX, int& actualCellCountY,
                                           int& cellsPerMainAxis) const {
    const int n = static_cast<int>(rectChildren().size());
    int cellCountX = 1, cellCountY = 1;
    if (m_Constraint == Constraint::FixedColumnCount || m_Constraint == Constraint::FixedRowCount)
        ConstraintCounts(cellCountX, cellCountY);
    // With no cell along the start axis there is no row to count (and nothing to divide by).
    auto linesFor = [n](int perLine) {
        return perLine > 0 ? CeilToInt(static_cast<float>(n) / static_cast<float>(perLine)) : 0;
    };
    if (m_StartAxis == Axis::Horizontal) {
        // The per-line count stays as the constraint gives it, while the counts used for alignment
        // shrink to the children. 2 children in 5 fixed columns: cellsPerMainAxis is 5, the counts
        // are 2 by 1.
        cellsPerMainAxis = cellCountX;
        actualCellCountX = ClampCount(cellCountX, 1, n);
        actualCellCountY = ClampCount(cellCountY, 1, linesFor(cellsPerMainAxis));
    } else {
        // Filling downwards can use fewer columns than the constraint names: 4 children in 3 fixed
        // columns need 2 rows, so each column takes 2 and only 2 columns are counted.
        cellsPerMainAxis = cellCountY;
        actualCellCountY = ClampCount(cellCountY, 1, n);
        actualCellCountX = ClampCount(cellCountX, 1, linesFor(cellsPerMainAxis));
    }
}

void GridLayoutGroup::CellOf(int k, int countX, int countY, int cellsPerMainAxis, int& column,
                             int& row) const {
    const int per = std::max(cellsPerMainAxis, 1);
    if (m_StartAxis == Axis::Horizontal) {
        column = k % per;
        row = k / per;
    } else {
        column = k / per;
        row = k % per;
    }
    // The corner's number holds both directions: odd values are right corners, 2 and 3 are lower
    // ones, so the enum values must not be reordered. With 3 columns filled row by row, child 3 is
    // at column 0, row 1; starting from UpperRight mirrors it to column 3 - 1 - 0 = 2.
    const int corner = static_cast<int>(m_StartCorner);
    if (corner % 2 == 1) column = countX - 1 - column;
    if (corner / 2 == 1) row = countY - 1 - row;
}

// Reads the children's current rectangles, so it must run after SetLayoutHorizontal has sized
// them.
void GridLayoutGroup::CalcGridOffset() {
    int countX = 0, countY = 0, perAxis = 0;
    GetActualCellCountXY(countX, countY, perAxis);
    columnWidths_.assign(static_cast<std::size_t>(std::max(countX, 0)), 0.0f);
    rowHeights_.assign(static_cast<std::size_t>(std::max(countY, 0)), 0.0f);
    const auto& children = rectChildren();
    for (int k = 0; k < static_cast<int>(children.size()); ++k) {
        int column = 0, row = 0;
        CellOf(k, countX, countY, perAxis, column, row);
        const engine::Vector2 size = children[static_cast<std::size_t>(k)]->rect().size();
        if (column >= 0 && column < countX) {
            float& w = columnWidths_[static_cast<std::size_t>(column)];
            w = std::max(w, size.x);
        }
        if (row >= 0 && row < countY) {
            float& h = rowHeights_[static_cast<std::size_t>(row)];
            h = std::max(h, size.y);
        }
    }
    auto sums = [](const std::vector<float>& sizes, std::vector<float>& out) {
        out.clear();
        // The leading 0 gives entry i the start of column or row i, and makes the list one longer
        // than the sizes. Widths 10, 30, 20 become 0, 10, 40, 60, with 60 returned as the total.
        // Spacing is not included.
        out.push_back(0.0f);
        for (float s : sizes) out.push_back(out.back() + s);
        return out.back();
    };
    totalOffsetPositionX = sums(columnWidths_, offsetPositionX);
    totalOffsetPositionY = sums(rowHeights_, offsetPositionY);
}

void GridLayoutGroup::CalculateLayoutInputHorizontal() {
    LayoutGroup::CalculateLayoutInputHorizontal();
    int columns = 0, rows = 0;
    ConstraintCounts(columns, rows);
    // Each column brings one spacing, but there is one gap fewer than columns, so one comes off: 3
    // columns of 100 with spacing 10 take 3 * 110 - 10 = 320 plus padding.
    const float width = static_cast<float>(m_Padding.horizontal()) +
                        static_cast<float>(columns) * (m_CellSize.x + m_Spacing.x) - m_Spacing.x;
    SetLayoutInputForAxis(width, width, -1.0f, 0);
}

void GridLayoutGroup::CalculateLayoutInputVertical() {
    // Has to come first: the totals read below for measured columns and rows are set here.
    CalcGridOffset();
    int columns = 0, rows = 0;
    ConstraintCounts(columns, rows);
    const float width =
        m_CellSize.x > 0.0f
            ? static_cast<float>(m_Padding.horizontal()) +
                  static_cast<float>(columns) * (m_CellSize.x + m_Spacing.x) - m_Spacing.x
            : static_cast<float>(m_Padding.horizontal()) + totalOffsetPositionX +
                  static_cast<float>(columns - 1) * m_Spacing.x;
    const float height =
        m_CellSize.y > 0.0f
            ? static_cast<float>(m_Padding.vertical()) + static_cast<float>(rows) * (m_CellSize.y + m_Spacing.y) -
                  m_Spacing.y
            : static_cast<float>(m_Padding.vertical()) + totalOffsetPositionY +
                  static_cast<float>(rows - 1) * m_Spacing.y;
    // The width is reported again because measured column widths are known only now, after the
    // horizontal pass.
    SetLayoutInputForAxis(width, width, -1.0f, 0);
    SetLayoutInputForAxis(height, height, -1.0f, 1);
}

void GridLayoutGroup::SetLayoutHorizontal() {
    for (engine::RectTransform* child : rectChildren()) {
        m_Tracker.Add(this, child);
        // Both anchors sit at the parent's upper left corner, so sizeDelta is the child's actual
        // size and not an addition to a stretched one.
        child->SetAnchorMin(engine::Vector2(0.0f, 1.0f));
        child->SetAnchorMax(engine::Vector2(0.0f, 1.0f));
        const engine::Vector2 own = child->sizeDelta();
        engine::Vector2 size = m_CellSize;
        // The constraint picks which axis the grid dictates: fixed columns set the width and keep
        // the child's own height, fixed rows do the reverse.
        if (m_Constraint == Constraint::FixedColumnCount) size = engine::Vector2(m_CellSize.x, own.y);
        if (m_Constraint == Constraint::FixedRowCount) size = engine::Vector2(own.x, m_CellSize.y);
        child->SetSizeDelta(size);
    }
}

// Places both axes here, since x may depend on column widths that did not exist during
// SetLayoutHorizontal.
void GridLayoutGroup::SetLayoutVertical() {
    int countX = 0, countY = 0, perAxis = 0;
    GetActualCellCountXY(countX, countY, perAxis);
    // Length of the whole block without padding, used to align it. Measured sizes 10 and 30 with
    // spacing 5 give 10 + 30 + 5 = 45.
    auto required = [](float cell, const std::vector<float>& sizes, int count, float spacing) {
        float total = 0.0f;
        for (int i = 0; i < count; ++i)
            total += cell > 0.0f ? cell : (i < static_cast<int>(sizes.size()) ? sizes[static_cast<std::size_t>(i)] : 0.0f);
        return total + static_cast<float>(count - 1) * spacing;
    };
    const float startX = GetStartOffset(0, required(m_CellSize.x, columnWidths_, countX, m_Spacing.x));
    const float startY = GetStartOffset(1, required(m_CellSize.y, rowHeights_, countY, m_Spacing.y));
    auto offsetAt = [](const std::vector<float>& offsets, int i) {
        return i >= 0 && i < static_cast<int>(offsets.size()) ? offsets[static_cast<std::size_t>(i)] : 0.0f;
    };
    const auto& children = rectChildren();
    for (int k = 0; k < static_cast<int>(children.size()); ++k) {
        int column = 0, row = 0;
        CellOf(k, countX, countY, perAxis, column, row);
        // A measured column starts after the widths before it plus one spacing per column passed:
        // offset 40 at column 2 with spacing 5 gives startX + 50.
        const float x = m_CellSize.x > 0.0f
                            ? startX + static_cast<float>(column) * (m_CellSize.x + m_Spacing.x)
                            : startX + offsetAt(offsetPositionX, column) + static_cast<float>(column) * m_Spacing.x;
        const float y = m_CellSize.y > 0.0f
                            ? startY + static_cast<float>(row) * (m_CellSize.y + m_Spacing.y)
                            : startY + offsetAt(offsetPositionY, row) + static_cast<float>(row) * m_Spacing.y;
        SetChildAlongAxis(children[static_cast<std::size_t>(k)], 0, x);
        SetChildAlongAxis(children[static_cast<std::size_t>(k)], 1, y);
    }
}

// ---- ContentSizeFitterExt ----------------------------------------------------------------------------

void ContentSizeFitterExt::SetMaxWidth(int v) {
    // Rebuilds even for an unchanged value.
    m_maxWidth = v;
    engine::LayoutRebuilder::ForceRebuildLayoutImmediate(engine::GetRect(gameObject()));
}

void ContentSizeFitterExt::SetLayoutHorizontal() {
    // Cleared in the horizontal pass alone; the vertical pass follows and adds to the same
    // tracker.
    m_Tracker.Clear();
    engine::RectTransform* rect = engine::GetRect(gameObject());
    if (!rect) return;
    m_Tracker.Add(this, rect);
    const float preferred = engine::LayoutUtility::GetPreferredWidth(rect);
    // With a cap of 200, a preferred width of 150.3 becomes 152, and one of 500 becomes 201.
    const float width = std::ceil(std::min(static_cast<float>(m_maxWidth), preferred)) + 1.0f;
    rect->SetSizeWithCurrentAnchors(0, width);
}

void ContentSizeFitterExt::SetLayoutVertical() {
    engine::RectTransform* rect = engine::GetRect(gameObject());
    if (!rect) return;
    m_Tracker.Add(this, rect);
    // The height is asked for after the width was applied, so wrapped content can answer for its
    // final width.
    rect->SetSizeWithCurrentAnchors(1, engine::LayoutUtility::GetPreferredHeight(rect));
}

void ContentSizeFitterExt::SetDirty() {
    if (!IsActive()) return;
    engine::LayoutRebuilder::MarkLayoutForRebuild(engine::GetRect(gameObject()));
}

void ContentSizeFitterExt::OnEnable() {
    SetDirty();
}

void ContentSizeFitterExt::OnDisable() {
    m_Tracker.Clear();
    // Marks directly, because SetDirty drops the request when the component is not active.
    engine::LayoutRebuilder::MarkLayoutForRebuild(engine::GetRect(gameObject()));
}

void ContentSizeFitterExt::OnRectTransformDimensionsChange() {
    // Size changes during a rebuild, including those this fitter makes, must not request another
    // one.
    if (!engine::CanvasUpdateRegistry::IsRebuildingLayout()) SetDirty();
}

}  // namespace QM
