// Wrappers of the interface graphics and model components: the polygon graphic, the drawing
// board and its point event, the screen-copy backdrop, the interface camera, the model material
// producer and the model audio name. Components have no constructor; the drawing modes and paint
// types are plain integers to the scripts.

#include "engine/core/core.h"
#include "engine/render/camera.h"
#include "script/adapters/custom_callbacks.h"
#include "script/bindings/custom/custom_classes.h"
#include "script/bindings/wrap.h"
#include "ui/drawing_board.h"
#include "ui/ui_mask_gauss.h"
#include "ui/ui_material_producer.h"
#include "ui/ui_model_components.h"
#include "ui/ui_polygon.h"

namespace QM::Lua {
namespace {
using engine::Vector2;
using engine::Vector3;

using EnableGauss = Custom::UIMaskGauss_DelegateEnableGauss;

int DrawType(const UIPolygon* p) {
    return static_cast<int>(p->drawType);
}
// The number is checked before the cast, so only 0 to 3 reach the polygon as a draw type. Any
// other value, such as -1 or 4, is dropped without an error and the polygon keeps the type it had.
void SetDrawType(UIPolygon* p, int t) {
    if (t >= 0 && t <= 3) p->SetDrawType(static_cast<UIPolygon::TriangleType>(t));
}
// The method form goes through SetDrawType above, so a script calling SetDrawType(4) and one
// assigning drawType = 4 meet the same range check.
void SetDrawTypeMethod(UIPolygon* p, int t) {
    SetDrawType(p, t);
}
// Returned by value: a script that edits the list it read changes its own copy, and the polygon
// sees the edit only when the list is assigned back.
std::vector<Vector2> VertexList(const UIPolygon* p) {
    return p->vertexList;
}
// The property form stores straight into the field and does not call UIPolygon::SetVertexList, so
// nothing that method does beyond storing happens here. Keep the two routes apart: the method form
// below is the one that runs the polygon's own setter.
void SetVertexListField(UIPolygon* p, std::vector<Vector2> v) {
    p->vertexList = std::move(v);
}
void SetVertexList(UIPolygon* p, std::vector<Vector2> v) {
    p->SetVertexList(v);
}

// AddPoint(point [, endPoint] [, noEvent]): the end point may be left out, noEvent defaults to
// true as for host callers.
void AddPoint(DrawingBoard* b, Vector3 point) {
    // Both optional arguments are left to the defaults of DrawingBoard::AddPoint.
    b->AddPoint(point);
}
void AddPointNoEvent(DrawingBoard* b, Vector3 point, bool noEvent) {
    // The flag is the third host parameter, so the absent end point has to be passed explicitly as
    // nullopt to reach it.
    b->AddPoint(point, std::nullopt, noEvent);
}
void AddSegment(DrawingBoard* b, Vector3 point, Vector3 end) {
    b->AddPoint(point, end);
}
void AddSegmentNoEvent(DrawingBoard* b, Vector3 point, Vector3 end, bool noEvent) {
    b->AddPoint(point, end, noEvent);
}
bool SetImageData(DrawingBoard* b, std::string text) {
    return b->SetImageData(text);
}
}  // namespace

void Lua_QM_UIPlayAudio::reg(lua_State* L) {
    Class<UIPlayAudio>(L, "QM.UIPlayAudio")
        .Base<engine::Component>()
        .Property<&UIPlayAudio::AudioName>("AudioName")
        .Finish();
}

void Lua_QM_UICamera::reg(lua_State* L) {
    Class<UICamera>(L, "QM.UICamera")
        .Base<engine::Component>()
        .Property<&UICamera::mCamera>("mCamera")
        .Finish();
}

void Lua_QM_UIMaterialProducer::reg(lua_State* L) {
    Class<UIMaterialProducer>(L, "QM.UIMaterialProducer")
        .Base<engine::Component>()
        .Method<&UIMaterialProducer::SetIsNpc>("SetIsNpc")
        .Finish();
}

// The event carries one Vector2 to its listeners. It is a plain event object and not a component,
// which is why it has a constructor here.
void Lua_QM_DrawingBoard_DrawPointEvent::reg(lua_State* L) {
    Class<DrawingBoard::DrawPointEvent>(L, "QM.DrawingBoard.DrawPointEvent")
        .TypedEvent<Vector2>()
        .Ctor<>()
        .Finish();
}

// Four functions share the script name AddPoint and are told apart by the number and type of
// arguments. With two arguments the second one decides: AddPoint(p, true) reaches AddPointNoEvent,
// while AddPoint(p, q) with a vector q reaches AddSegment. Writes to paintSize go through
// SetPaintSize, whereas the other properties name only their field.
void Lua_QM_DrawingBoard::reg(lua_State* L) {
    using B = DrawingBoard;
    Class<B>(L, "QM.DrawingBoard")
        .Base<engine::UIBehaviour>()
        .ExtensionOverloads<Fn<&AddPoint>, Fn<&AddPointNoEvent>, Fn<&AddSegment>, Fn<&AddSegmentNoEvent>>(
            "AddPoint")
        .Method<&B::Clean>("Clean")
        .Method<&B::CanUndo>("CanUndo")
        .Method<&B::Undo>("Undo")
        .Method<&B::GetImageData>("GetImageData")
        .Extension<&SetImageData>("SetImageData")
        .Method<&B::SaveImage>("SaveImage")
        .Property<&B::paintColor>("paintColor")
        .Property<&B::paintSize, &B::SetPaintSize>("paintSize")
        .Property<&B::paintType>("paintType")
        .Property<&B::saveStepCount>("saveStepCount")
        .Property<&B::drawEnable>("drawEnable")
        .Property<&B::onDrawPoint>("onDrawPoint")
        .Property<&B::endDrawEvent>("endDrawEvent")
        .Finish();
}

// The vertex list and the draw type can each be written in two ways, by method or by property. For
// the draw type both ways end in the same checked function; for the vertex list only the method
// runs the polygon's setter.
void Lua_QM_UIPolygon::reg(lua_State* L) {
    using P = UIPolygon;
    Class<P>(L, "QM.UIPolygon")
        .Base<engine::Graphic>()
        .Method<&P::GenVertextListPolygon>("GenVertextListPolygon")
        .Method<&P::GenVertextListTriangles>("GenVertextListTriangles")
        .Method<&P::GenVertextListTriangleFan>("GenVertextListTriangleFan")
        .Method<&P::GenVertextListTriangleStrip>("GenVertextListTriangleStrip")
        .Method<&P::ClearVertexs>("ClearVertexs")
        .Method<&P::AddVertex>("AddVertex")
        .Extension<&SetVertexList>("SetVertexList")
        .Extension<&SetDrawTypeMethod>("SetDrawType")
        .FreeProperty<&VertexList, &SetVertexListField>("vertexList")
        .FreeProperty<&DrawType, &SetDrawType>("drawType")
        .Finish();
}

// The hook needs the second template argument: EnableGauss is the callback type that carries the
// signature under which a script function is stored in OnEnableGauss.
void Lua_QM_UIMaskGauss::reg(lua_State* L) {
    using M = UIMaskGauss;
    Class<M>(L, "QM.UIMaskGauss")
        .Base<engine::Component>()
        .Method<&M::UIMaskDestroy>("UIMaskDestroy")
        .Property<&M::CameraName>("CameraName")
        .Callback<&M::OnEnableGauss, EnableGauss>("OnEnableGauss")
        .Finish();
}

}  // namespace QM::Lua
