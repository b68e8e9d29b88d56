// Wrappers of the interface widgets: the input field with its markup model, rich-text labels,
// buttons and their events, check buttons, progress bars, recycling and scaling scroll lists,
// screen fitting, the touch layer and the localisation table. Widgets link to the toolkit's
// classes they derive from, except the few the scripts see as plain components (screen fitting,
// progress bar, check button), and have no constructor; their event classes can be made by
// scripts. Enumerations of members read and write their numbers.

#include <map>

#include "engine/anim/animator.h"
#include "engine/core/core.h"
#include "engine/render/camera.h"
#include "engine/ui/canvas.h"
#include "engine/ui/image.h"
#include "engine/ui/key_event.h"
#include "engine/ui/scrollbar.h"
#include "engine/ui/selectable.h"
#include "engine/ui/text.h"
#include "script/adapters/custom_callbacks.h"
#include "script/bindings/custom/custom_classes.h"
#include "script/bindings/wrap.h"
#include "ui/ext_button.h"
#include "ui/ext_input_field.h"
#include "ui/grid_layout_group.h"
#include "ui/layer.h"
#include "ui/localization_mananger.h"
#include "ui/loop_scroll_rect.h"
#include "ui/progress_bar_9sprite.h"
#include "ui/qm_selectable.h"
#include "ui/radio_button.h"
#include "ui/rich_text.h"
#include "ui/scalable_scroll_rect.h"
#include "ui/screen_fit.h"

namespace QM::Lua {
namespace {
using engine::PointerEventData;
using engine::Vector2;

// A callback property the host offers only as a setter of a std::function: the scripts' list of
// callbacks for one object, kept while the object lives, installed through the setter.
template <class C, class CB, auto Set>
int SetFunctionProperty(lua_State* L) {
    // The work is done in a lambda that returns nothing, so its early return leaves only the
    // lambda, and the count of results given to Lua is whatever CallbackSetter returns.
    return detail::CallbackSetter(L, [&] {
        // The object comes from the Lua stack first; slot 2 holds the assigned value.
        // checkDelegateCustom fills cb from it and returns op, which is passed on unchanged for
        // Apply to carry out on the list.
        C* self = engine::lua::CheckSelf<C>(L);
        std::shared_ptr<CB> cb;
        int op = LuaDelegation::checkDelegateCustom<CB>(L, 2, cb);
        using List = engine::lua::Delegate<CB>;
        // Being a static inside a template, this map exists once per combination of class,
        // callback type and setter, so the layer's touch callbacks and the input field's
        // validation callbacks never share one. The key is a bare address, which says nothing
        // about whether the object still lives; the Ref stored beside the list answers that.
        static std::map<const C*, std::pair<engine::Ref<C>, std::shared_ptr<List>>> lists;
        // Entries of dead objects go before the lookup, because a new object may be given the
        // address of an old one. If A dies and B is created at the same address, B's first
        // callback would otherwise join the list left by A. The sweep walks the whole map, so an
        // assignment costs time in proportion to the objects that have callbacks, and a dead
        // object's list stays until the next assignment to the same property.
        std::erase_if(lists, [](const auto& e) { return e.second.first.get() == nullptr; });
        // The index operator makes a new entry with an empty Ref and no list when the object has
        // none, and the lines below fill both. References into a std::map survive other insertions
        // and erasures, so this one holds until its own entry is erased.
        auto& entry = lists[self];
        // Must be set before the next call: an entry left with an empty Ref would look dead to the
        // sweep above and lose its callbacks.
        entry.first = engine::Ref<C>(self);
        // An existing list is kept and changed in place. The function installed earlier holds the
        // same shared pointer, so it sees the change as well.
        if (!entry.second) entry.second = std::make_shared<List>();
        entry.second->Apply(op, std::move(cb));
        // The list can be empty after Apply, for instance when its last callback was taken out, or
        // when a removal was asked for on an object that had none and the entry was only just
        // made. Then neither the map nor the host keeps anything for the object.
        if (entry.second->empty()) {
            // This destroys the node that entry refers to, so nothing after it may use entry; the
            // setter call that follows needs only self.
            lists.erase(self);
            (self->*Set)(nullptr);
            // Without this return the code would go on to read the list from the erased entry and
            // install it again.
            return;
        }
        (self->*Set)(DelegateFunction<CB>{entry.second});
    });
}

using ParseRichText = Custom::ExtInputField_DelegateParseRichText;
using ValidateInput = Custom::ExtInputField_OnValidateInput;
using LayerTouch = Custom::Layer_LayerTouchEvent;
using AutoFitCompleted = Custom::ScreenAutoFitByType_DelegateAutoFitCompleted;
using HrefOnClick = Custom::RichText_DelegateHrefOnClick;
using UpdateItem = Custom::LoopScrollRect_DelegateUpdateItem;
using ValidateCheck = Custom::RadioButton_ValidateCheckable;

// A free function, since the constant belongs to the class and there is no object to read it from.
// Each read builds a new string, so nothing a script does with the result reaches the host's
// constant.
std::u16string NoBreakingSpace() {
    return ExtText::noBreakingSpace;
}
std::u16string BreakingSpace() {
    return ExtText::breakingSpace;
}

// Gives the address of the source held inside the list, not a copy, so a script that writes a
// field of the result changes the list's own settings. Such a write skips SetPrefabPool and
// therefore does not clear bHasInitPool. The pointer is good only as long as the list exists.
LoopScrollPrefabSource* PrefabPool(LoopScrollRect* r) {
    return &r->prefabPool;
}
// The list owns its source, so a written source is taken as settings: its default pool's name,
// size and template replace the list's, whose pools stay (items out in cells still go back to
// them) and whose default pool is made again from the new settings on the next fill.
void SetPrefabPool(LoopScrollRect* r, LoopScrollPrefabSource* src) {
    // The source is a member held by value, so there is no empty state that nil could stand for.
    // The check comes first, so a refused assignment leaves the list unchanged.
    if (src == nullptr) throw engine::lua::HostError("prefabPool: the list keeps a source; nil cannot replace it");
    // A script that reads prefabPool and assigns the result back passes the list's own source.
    // Returning here keeps bHasInitPool as it was, so the default pool is not made a second time
    // for settings that did not change.
    if (src == &r->prefabPool) return;
    // The values are copied and src is not kept, so changing src later has no effect on the list
    // until it is assigned again. Its pools and its own bHasInitPool are left behind on purpose:
    // only these three settings cross over.
    r->prefabPool.prefabName = src->prefabName;
    r->prefabPool.poolSize = src->poolSize;
    r->prefabPool.prefabObj = src->prefabObj;
    // Cleared last, once all three new settings are in place. A field added to the copied settings
    // belongs above this line.
    r->prefabPool.bHasInitPool = false;
}
// The host's accessor returns a reference to the event inside the list, and its address is passed
// on, so listeners a script adds through the result are added to the list's own event.
LoopScrollRect::ScrollRectEvent* ScrollValueChanged(LoopScrollRect* r) {
    return &r->onValueChanged();
}
void SetScrollValueChanged(LoopScrollRect* r, LoopScrollRect::ScrollRectEvent* e) {
    // Assigning nil changes nothing here, unlike prefabPool, which raises an error. Otherwise the
    // given event is copied over the list's own: the list does not take the script's object, and
    // an event pointer read earlier still points at the list's event, now with the new contents.
    if (e != nullptr) r->onValueChanged() = *e;
}
bool EnableLoopMode(const LoopScrollRect* r) {
    return r->mEnableLoopMode;
}
// Writes the flag and nothing more: the cells are neither refilled nor laid out again by the
// assignment, so a script that needs that has to ask for it separately.
void SetEnableLoopMode(LoopScrollRect* r, bool v) {
    r->mEnableLoopMode = v;
}
// Default arguments are not part of a C++ function's type, so a binding made from the member
// pointer asks for every argument. This wrapper lets the compiler fill in the defaults and gives
// scripts the short call; the full form is registered beside it under the same name.
void RefillCells(LoopScrollRect* r) {
    r->RefillCells();
}
// The short form for filling from the end, with the host's defaults, for the same reason as
// RefillCells above.
void RefillCellsFromEnd(LoopScrollRect* r) {
    r->RefillCellsFromEnd();
}
// Only the index comes from the script; the host's remaining parameters take their default values.
// Scripts that want to give them use the full member registered under the same name.
void ScrollToItemIdx(LoopScrollRect* r, int index) {
    r->ScrollToItemIdx(index);
}
void ScrollToTop(LoopScrollRect* r) {
    r->ScrollToTop();
}
void ScrollToBottom(LoopScrollRect* r) {
    r->ScrollToBottom();
}
// The host method takes pointers to containers, so the converted Lua tables are received by value
// and lent to it. Both vectors are destroyed when this function returns: the host must copy
// whatever it wants to keep, and changes it makes to them do not reach the script's tables.
void UpdateItemPoolMap(LoopScrollRect* r, std::vector<int> indices, std::vector<std::string> poolNames) {
    r->UpdateItemPoolMap(&indices, &poolNames);
}
// The short form of the member: the script gives the state alone and the host's default serves for
// the rest.
void SetCheck(RadioButton* b, bool check) {
    b->SetCheck(check);
}
}  // namespace

// All three members are bound without a setter, so assigning one replaces the field and runs no
// further host code.
void Lua_QM_UIRoot::reg(lua_State* L) {
    Class<UIRoot>(L, "QM.UIRoot")
        .Base<engine::Component>()
        .Property<&UIRoot::onTouchedEvent>("onTouchedEvent")
        .Property<&UIRoot::rootDialogue>("rootDialogue")
        .Property<&UIRoot::rootOthers>("rootOthers")
        .Finish();
}

// Scripts can construct this event, which is what allows them to assign a new one to
// onTouchedEvent. The type given to TypedEvent has to match the argument the event is raised with.
void Lua_QM_UIRoot_OnTouchEvent::reg(lua_State* L) {
    Class<UIRoot::OnTouchEvent>(L, "QM.UIRoot.OnTouchEvent").TypedEvent<engine::Vector3>().Ctor<>().Finish();
}

// A property written with two pointers reads through the first and writes through the second.
// Assigning maxWidth from a script therefore runs SetMaxWidth, as a call from host code would.
void Lua_QM_ContentSizeFitterExt::reg(lua_State* L) {
    using F = ContentSizeFitterExt;
    Class<F>(L, "QM.ContentSizeFitterExt")
        .Base<engine::UIBehaviour>()
        .Method<&F::SetLayoutHorizontal>("SetLayoutHorizontal")
        .Method<&F::SetLayoutVertical>("SetLayoutVertical")
        .Property<&F::maxWidth, &F::SetMaxWidth>("maxWidth")
        .Finish();
}

// Lua names are case-sensitive, so onBeginDrag and OnBeginDrag are two different keys: the first
// is the callback scripts may set, the second is declared hidden. The three drag callbacks are
// reached through their members, while onTouchEvent has only a setter in the host and so goes
// through SetFunctionProperty, which keeps the list of callbacks itself.
void Lua_QM_Layer::reg(lua_State* L) {
    Class<Layer>(L, "QM.Layer")
        .Base<engine::Selectable>()
        .Callback<&Layer::onBeginDrag, LayerTouch>("onBeginDrag")
        .Callback<&Layer::onDrag, LayerTouch>("onDrag")
        .Callback<&Layer::onEndDrag, LayerTouch>("onEndDrag")
        .Property<&Layer::swallowEvent>("swallowEvent")
        .EventSetter("onTouchEvent", &SetFunctionProperty<Layer, LayerTouch, &Layer::SetOnTouchEvent>)
        .Hidden("OnBeginDrag")
        .Hidden("OnDrag")
        .Hidden("OnEndDrag")
        .Hidden("OnPointerClick")
        .Hidden("OnPointerDown")
        .Hidden("OnPointerUp")
        .Finish();
}

void Lua_QM_LocalizationMananger::reg(lua_State* L) {
    using M = LocalizationMananger;
    Class<M>(L, "QM.LocalizationMananger")
        .Ctor<>()
        .Method<&M::UpdateLocalizeInfo>("UpdateLocalizeInfo")
        .Method<&M::UpdateLocalizeList>("UpdateLocalizeList")
        .Method<&M::AddText>("AddText")
        .Method<&M::RemoveText>("RemoveText")
        .Method<&M::GetTextStringByTextId>("GetTextStringByTextId")
        .Finish();
}

// A script can construct a source from a name, or from a name and a pool size. Assigning it to a
// list's prefabPool hands over only the settings that SetPrefabPool copies; pools added to the
// script's own source do not follow.
void Lua_QM_LoopScrollPrefabSource::reg(lua_State* L) {
    using S = LoopScrollPrefabSource;
    Class<S>(L, "QM.LoopScrollPrefabSource")
        .Ctors<Ctor<std::string>, Ctor<std::string, int>>()
        .Method<&S::CheckHasInitPool>("CheckHasInitPool")
        .Method<&S::CheckIsDefaultPool>("CheckIsDefaultPool")
        .Method<&S::SetRootGameObject>("SetRootGameObject")
        .Method<&S::InitPool>("InitPool")
        .Method<&S::CheckHasPool>("CheckHasPool")
        .Method<&S::AddNewPool>("AddNewPool")
        .Method<&S::GetObject>("GetObject")
        .Method<&S::ReturnObjectToPool>("ReturnObjectToPool")
        .Method<&S::ClearPool>("ClearPool")
        .Method<&S::SetDefaultPool>("SetDefaultPool")
        .Property<&S::prefabName>("prefabName")
        .Property<&S::poolSize>("poolSize")
        .Property<&S::prefabObj>("prefabObj")
        .Finish();
}

void Lua_QM_ScreenAutoFitBorder::reg(lua_State* L) {
    // Registered before the fitting base, so the scripts see it as a plain component.
    Class<ScreenAutoFitBorder>(L, "QM.ScreenAutoFitBorder")
        .Base<engine::Component>()
        .Method<&ScreenAutoFitBorder::AutoFitByDeviceName>("AutoFitByDeviceName")
        .Finish();
}

// ScreenAutoFitByType names this class as its base, so this registration has to come before that
// one, and GetRootCanvasSize reaches it from here without being listed again.
void Lua_QM_ScreenAutoFitBase::reg(lua_State* L) {
    Class<ScreenAutoFitBase>(L, "QM.ScreenAutoFitBase")
        .Base<engine::Component>()
        .Method<&ScreenAutoFitBase::GetRootCanvasSize>("GetRootCanvasSize")
        .Finish();
}

// An enumeration's chain ends with its last value and has no Finish, unlike the class chains. A
// new enumerator is unknown to scripts by name until it gets a line here.
void Lua_QM_ScreenAutoFitType::reg(lua_State* L) {
    using T = ScreenAutoFitType;
    Enum<T>(L, "QM.ScreenAutoFitType")
        .Value(T::AUTO_FIT_WIDTH, "AUTO_FIT_WIDTH")
        .Value(T::AUTO_FIT_HEIGHT, "AUTO_FIT_HEIGHT")
        .Value(T::AUTO_FIT_EXPAND, "AUTO_FIT_EXPAND")
        .Value(T::AUTO_FIT_SHRINK, "AUTO_FIT_SHRINK")
        .Value(T::AUTO_FIT_SIZE, "AUTO_FIT_SIZE")
        .Value(T::AUTO_FIT_SIZE_W, "AUTO_FIT_SIZE_W");
}

// StartFit is declared hidden, so the parts meant for scripts are the fit type, which is written
// straight to its field, and the completion callback.
void Lua_QM_ScreenAutoFitByType::reg(lua_State* L) {
    using F = ScreenAutoFitByType;
    Class<F>(L, "QM.ScreenAutoFitByType")
        .Base<ScreenAutoFitBase>()
        .Property<&F::fitType>("fitType")
        .Callback<&F::AutoFitCompleted, AutoFitCompleted>("AutoFitCompleted")
        .Hidden("StartFit")
        .Finish();
}

// The properties fall into three kinds. zoomScale and scaleWithParent are written straight to
// their fields; those with a setter run host code on assignment; animator can only be read.
// Turning a setter pair into a bare field would still compile for a public data member, but would
// skip whatever the setter does.
void Lua_QM_QMSelectable::reg(lua_State* L) {
    using S = QMSelectable;
    Class<S>(L, "QM.QMSelectable")
        .Base<engine::UIBehaviour>()
        .Method<&S::IsInteractable>("IsInteractable")
        .Method<&S::OnPointerDown>("OnPointerDown")
        .Method<&S::OnPointerUp>("OnPointerUp")
        .Method<&S::OnPointerEnter>("OnPointerEnter")
        .Method<&S::OnPointerExit>("OnPointerExit")
        .Property<&S::zoomScale>("zoomScale")
        .Property<&S::scaleWithParent>("scaleWithParent")
        .Property<&S::isCheck, &S::SetIsCheck>("isCheck")
        .Property<&S::navigation, &S::SetNavigation>("navigation")
        .Property<&S::transition, &S::SetTransition>("transition")
        .Property<&S::colors, &S::SetColors>("colors")
        .Property<&S::spriteState, &S::SetSpriteState>("spriteState")
        .Property<&S::animationTriggers, &S::SetAnimationTriggers>("animationTriggers")
        .Property<&S::targetGraphic, &S::SetTargetGraphic>("targetGraphic")
        .Property<&S::interactable, &S::SetInteractable>("interactable")
        .Property<&S::image, &S::SetImage>("image")
        .ReadOnly<&S::animator>("animator")
        .Finish();
}

// The two design sizes are bound as plain fields, so changing them runs no host code at that
// moment. The other properties go through their setters, one call per assignment, so a script that
// changes several of them calls the host once for each.
void Lua_QM_CanvasScaler::reg(lua_State* L) {
    using S = CanvasScaler;
    Class<S>(L, "QM.CanvasScaler")
        .Base<engine::UIBehaviour>()
        .Property<&S::designWidth>("designWidth")
        .Property<&S::designHeight>("designHeight")
        .Property<&S::uiScaleMode, &S::SetUiScaleMode>("uiScaleMode")
        .Property<&S::referencePixelsPerUnit, &S::SetReferencePixelsPerUnit>("referencePixelsPerUnit")
        .Property<&S::scaleFactor, &S::SetScaleFactor>("scaleFactor")
        .Property<&S::referenceResolution, &S::SetReferenceResolution>("referenceResolution")
        .Property<&S::screenMatchMode, &S::SetScreenMatchMode>("screenMatchMode")
        .Property<&S::matchWidthOrHeight, &S::SetMatchWidthOrHeight>("matchWidthOrHeight")
        .Property<&S::physicalUnit, &S::SetPhysicalUnit>("physicalUnit")
        .Property<&S::fallbackScreenDPI, &S::SetFallbackScreenDPI>("fallbackScreenDPI")
        .Property<&S::defaultSpriteDPI, &S::SetDefaultSpriteDPI>("defaultSpriteDPI")
        .Property<&S::dynamicPixelsPerUnit, &S::SetDynamicPixelsPerUnit>("dynamicPixelsPerUnit")
        .Finish();
}

// The click, down, up and exit handlers are bound from this class, although QMSelectable already
// lists the last three; OnPointerEnter is not repeated and comes from the base. The events are
// assigned through setters, whereas the long-click times, enableLongTouch and onClickEventData are
// bare fields.
void Lua_QM_ExtButton::reg(lua_State* L) {
    using B = ExtButton;
    Class<B>(L, "QM.ExtButton")
        .Base<QMSelectable>()
        .Method<&B::OnPointerClick>("OnPointerClick")
        .Method<&B::OnPointerDown>("OnPointerDown")
        .Method<&B::OnPointerUp>("OnPointerUp")
        .Method<&B::OnPointerExit>("OnPointerExit")
        .Property<&B::longClickIntervalTime>("longClickIntervalTime")
        .Property<&B::longClickNeedTime>("longClickNeedTime")
        .Property<&B::onClickEventData>("onClickEventData")
        .Property<&B::enableLongTouch>("enableLongTouch")
        .Property<&B::onDoubleClick, &B::Set_onDoubleClick>("onDoubleClick")
        .Property<&B::onLongTouchTrigger, &B::Set_onLongTouchTrigger>("onLongTouchTrigger")
        .Property<&B::onLongTouchStart, &B::Set_onLongTouchStart>("onLongTouchStart")
        .Property<&B::onPointUp, &B::Set_onPointUp>("onPointUp")
        .Property<&B::onPointExit, &B::Set_onPointExit>("onPointExit")
        .Property<&B::onPointDown, &B::Set_onPointDown>("onPointDown")
        .Property<&B::onClick, &B::Set_onClick>("onClick")
        .Finish();
}

// The events with no argument link to the engine's parameterless event class; the others to the
// typed-event adapter of their argument, registered right before them.
#define QM_PLAIN_EVENT(Wrapper, Type, Name)                               \
    void Wrapper::reg(lua_State* L) {                                     \
        Class<Type>(L, Name).Base<engine::UIEvent<>>().Ctor<>().Finish(); \
    }
// Arg is written exactly as the event passes it: PointerEventData& keeps its reference, so the
// binding is for the event data itself and not for a copy. An Arg with a comma outside
// parentheses, such as a map type, would be split into two macro arguments and needs an alias
// first.
#define QM_TYPED_EVENT(Wrapper, Type, Name, Arg)                          \
    void Wrapper::reg(lua_State* L) {                                     \
        Class<Type>(L, Name).TypedEvent<Arg>().Ctor<>().Finish();         \
    }
// Each use expands to a complete definition of one wrapper's reg function, so no semicolon
// follows. The wrapper must already be declared with a reg member, and the choice of macro has to
// agree with the event's base: a typed event registered as a plain one would be linked to the
// wrong base class.
QM_PLAIN_EVENT(Lua_QM_ExtButton_ButtonClickedEvent, ExtButton::ButtonClickedEvent, "QM.ExtButton.ButtonClickedEvent")
QM_TYPED_EVENT(Lua_QM_ExtButton_ButtonClickedTouchEventData, ExtButton::ButtonClickedTouchEventData,
               "QM.ExtButton.ButtonClickedTouchEventData", engine::Vector3)
QM_PLAIN_EVENT(Lua_QM_ExtButton_LongClickEvent, ExtButton::LongClickEvent, "QM.ExtButton.LongClickEvent")
QM_PLAIN_EVENT(Lua_QM_ExtButton_LongClickStartEvent, ExtButton::LongClickStartEvent, "QM.ExtButton.LongClickStartEvent")
QM_PLAIN_EVENT(Lua_QM_ExtButton_DoubleClickedEvent, ExtButton::DoubleClickedEvent, "QM.ExtButton.DoubleClickedEvent")
QM_PLAIN_EVENT(Lua_QM_ExtButton_PointerExitEvent, ExtButton::PointerExitEvent, "QM.ExtButton.PointerExitEvent")
QM_TYPED_EVENT(Lua_QM_ExtButton_PointUpEvent, ExtButton::PointUpEvent, "QM.ExtButton.PointUpEvent", engine::Vector3)
QM_TYPED_EVENT(Lua_QM_ExtButton_ButtonPointDownEvent, ExtButton::ButtonPointDownEvent,
               "QM.ExtButton.ButtonPointDownEvent", engine::Vector3)
QM_TYPED_EVENT(Lua_QM_ExtDragButton_ButtonOnDragEventData, ExtDragButton::ButtonOnDragEventData,
               "QM.ExtDragButton.ButtonOnDragEventData", PointerEventData&)
QM_TYPED_EVENT(Lua_QM_ExtInputField_SubmitEvent, ExtInputField::SubmitEvent, "QM.ExtInputField.SubmitEvent",
               std::u16string)
QM_TYPED_EVENT(Lua_QM_ExtInputField_OnChangeEvent, ExtInputField::OnChangeEvent, "QM.ExtInputField.OnChangeEvent",
               std::u16string)
QM_PLAIN_EVENT(Lua_QM_LoopScrollRect_ScrollClickedEvent, LoopScrollRect::ScrollClickedEvent,
               "QM.LoopScrollRect.ScrollClickedEvent")
QM_PLAIN_EVENT(Lua_QM_LoopScrollRect_ScrollMoveEndEvent, LoopScrollRect::ScrollMoveEndEvent,
               "QM.LoopScrollRect.ScrollMoveEndEvent")
QM_TYPED_EVENT(Lua_QM_ProgressBar9Sprite_ProgessUpdatePercentEventData, ProgressBar9Sprite::ProgessUpdatePercentEventData,
               "QM.ProgressBar9Sprite.ProgessUpdatePercentEventData", float)
QM_PLAIN_EVENT(Lua_QM_RadioButton_RadioButtonClickEvent, RadioButton::RadioButtonClickEvent,
               "QM.RadioButton.RadioButtonClickEvent")
QM_TYPED_EVENT(Lua_QM_ScalableScrollRect_ScrollDragEvent, ScalableScrollRect::ScrollDragEvent,
               "QM.ScalableScrollRect.ScrollDragEvent", PointerEventData&)
QM_TYPED_EVENT(Lua_QM_ScalableScrollRect_ScrollDragEndEvent, ScalableScrollRect::ScrollDragEndEvent,
               "QM.ScalableScrollRect.ScrollDragEndEvent", PointerEventData&)
#undef QM_PLAIN_EVENT
#undef QM_TYPED_EVENT

void Lua_QM_ExtDragButton::reg(lua_State* L) {
    using B = ExtDragButton;
    // Scripts follow a drag through the three event properties, while the pointer handlers of
    // similar name are declared hidden. Click and long-touch members are not repeated, as they
    // come from ExtButton, which must therefore be registered earlier.
    Class<B>(L, "QM.ExtDragButton")
        .Base<ExtButton>()
        .Property<&B::onDragEventData>("onDragEventData")
        .Property<&B::onBeginDrag>("onBeginDrag")
        .Property<&B::onEndDrag>("onEndDrag")
        .Hidden("OnBeginDrag")
        .Hidden("OnDrag")
        .Hidden("OnEndDrag")
        .Finish();
}

// Two callbacks take different routes. OnDelegateParseRichText is a member that can be bound
// directly, while onValidateInput can only be set in the host and uses SetFunctionProperty with
// its own list. The spelling onValueChange is declared hidden, so scripts have to use
// onValueChanged. State such as isFocused and wasCanceled, and the layout sizes, are registered
// without a setter, so they can be read but not assigned.
void Lua_QM_ExtInputField::reg(lua_State* L) {
    using F = ExtInputField;
    Class<F>(L, "QM.ExtInputField")
        .Base<engine::Selectable>()
        .Method<&F::GetTotalText>("GetTotalText")
        .Method<&F::MoveTextEnd>("MoveTextEnd")
        .Method<&F::MoveTextStart>("MoveTextStart")
        .Method<&F::OnBeginDrag>("OnBeginDrag")
        .Method<&F::OnDrag>("OnDrag")
        .Method<&F::OnEndDrag>("OnEndDrag")
        .Method<&F::OnPointerDown>("OnPointerDown")
        .Method<&F::ProcessEvent>("ProcessEvent")
        .Method<&F::OnUpdateSelected>("OnUpdateSelected")
        .Method<&F::ForceLabelUpdate>("ForceLabelUpdate")
        .Method<&F::Rebuild>("Rebuild")
        .Method<&F::LayoutComplete>("LayoutComplete")
        .Method<&F::GraphicUpdateComplete>("GraphicUpdateComplete")
        .Method<&F::ActivateInputField>("ActivateInputField")
        .Method<&F::OnSelect>("OnSelect")
        .Method<&F::OnPointerClick>("OnPointerClick")
        .Method<&F::DeactivateInputField>("DeactivateInputField")
        .Method<&F::OnDeselect>("OnDeselect")
        .Method<&F::OnSubmit>("OnSubmit")
        .Method<&F::CalculateLayoutInputHorizontal>("CalculateLayoutInputHorizontal")
        .Method<&F::CalculateLayoutInputVertical>("CalculateLayoutInputVertical")
        .Callback<&F::OnDelegateParseRichText, ParseRichText>("OnDelegateParseRichText")
        .Property<&F::richTextComponent, &F::SetRichTextComponent>("richTextComponent")
        .Property<&F::shouldHideMobileInput, &F::SetShouldHideMobileInput>("shouldHideMobileInput")
        .ReadOnly<&F::richText>("richText")
        .Property<&F::text, &F::SetText>("text")
        .ReadOnly<&F::isFocused>("isFocused")
        .Property<&F::caretBlinkRate, &F::SetCaretBlinkRate>("caretBlinkRate")
        .Property<&F::caretWidth, &F::SetCaretWidth>("caretWidth")
        .Property<&F::textComponent, &F::SetTextComponent>("textComponent")
        .Property<&F::placeholder, &F::SetPlaceholder>("placeholder")
        .Property<&F::caretColor, &F::SetCaretColor>("caretColor")
        .Property<&F::customCaretColor, &F::SetCustomCaretColor>("customCaretColor")
        .Property<&F::selectionColor, &F::SetSelectionColor>("selectionColor")
        .Property<&F::onEndEdit, &F::SetOnEndEdit>("onEndEdit")
        .Property<&F::onValueChanged, &F::SetOnValueChanged>("onValueChanged")
        .EventSetter("onValidateInput", &SetFunctionProperty<F, ValidateInput, &F::SetOnValidateInput>)
        .Property<&F::characterLimit, &F::SetCharacterLimit>("characterLimit")
        .Property<&F::contentType, &F::SetContentType>("contentType")
        .Property<&F::lineType, &F::SetLineType>("lineType")
        .Property<&F::inputType, &F::SetInputType>("inputType")
        .Property<&F::keyboardType, &F::SetKeyboardType>("keyboardType")
        .Property<&F::characterValidation, &F::SetCharacterValidation>("characterValidation")
        .Property<&F::readOnly, &F::SetReadOnly>("readOnly")
        .ReadOnly<&F::multiLine>("multiLine")
        .Property<&F::asteriskChar, &F::SetAsteriskChar>("asteriskChar")
        .ReadOnly<&F::wasCanceled>("wasCanceled")
        .Property<&F::caretPosition, &F::SetCaretPosition>("caretPosition")
        .Property<&F::selectionAnchorPosition, &F::SetSelectionAnchorPosition>("selectionAnchorPosition")
        .Property<&F::selectionFocusPosition, &F::SetSelectionFocusPosition>("selectionFocusPosition")
        .ReadOnly<&F::minWidth>("minWidth")
        .ReadOnly<&F::preferredWidth>("preferredWidth")
        .ReadOnly<&F::flexibleWidth>("flexibleWidth")
        .ReadOnly<&F::minHeight>("minHeight")
        .ReadOnly<&F::preferredHeight>("preferredHeight")
        .ReadOnly<&F::flexibleHeight>("flexibleHeight")
        .ReadOnly<&F::layoutPriority>("layoutPriority")
        .Hidden("ScreenToLocal")
        .Hidden("onValueChange")
        .Finish();
}

// The two space strings go through the free functions above because they belong to the class and
// not to an object. textId is written through SetTextId, so assigning it runs host code rather
// than just storing a number.
void Lua_QM_ExtText::reg(lua_State* L) {
    Class<ExtText>(L, "QM.ExtText")
        .Base<engine::Text>()
        .Method<&ExtText::ReplaceSpace>("ReplaceSpace")
        .Method<&ExtText::EnableSpaceBreaking>("EnableSpaceBreaking")
        .Method<&ExtText::SetVerticesDirty>("SetVerticesDirty")
        .ReadOnly<&NoBreakingSpace>("noBreakingSpace")
        .ReadOnly<&BreakingSpace>("breakingSpace")
        .Property<&ExtText::textId, &ExtText::SetTextId>("textId")
        .Finish();
}

void Lua_QM_LoopScrollRect::reg(lua_State* L) {
    using R = LoopScrollRect;
    // Where a short form exists, Overloads puts the free wrapper and the full member under one Lua
    // name; inside the list the unqualified name is the wrapper and the one with R is the member.
    // SetNormalizedPosition has more than one overload, so its bare address would be ambiguous,
    // and OVL picks the one that takes a Vector2. The members bound through FreeProperty use the
    // accessors above, which hand out the list's own source and event.
    Class<R>(L, "QM.LoopScrollRect")
        .Base<engine::UIBehaviour>()
        .NotCreatable("is an abstract base (add QM.LoopHorizontalScrollRect or QM.LoopVerticalScrollRect)")
        .Method<&R::GetItemTypeStart>("GetItemTypeStart")
        .Method<&R::GetItemTypeEnd>("GetItemTypeEnd")
        .Method<&R::SetViewSize>("SetViewSize")
        .Method<&R::SetAutoFitViewMaxSizeValue>("SetAutoFitViewMaxSizeValue")
        .Method<&R::GetSizeToFill>("GetSizeToFill")
        .Method<&R::SetTotalCount>("SetTotalCount")
        .Method<&R::ClearCells>("ClearCells")
        .Method<&R::RefreshCells>("RefreshCells")
        .Overloads<Fn<&RefillCellsFromEnd>, Fn<&R::RefillCellsFromEnd>>("RefillCellsFromEnd")
        .Overloads<Fn<&RefillCells>, Fn<&R::RefillCells>>("RefillCells")
        .Method<&R::OnUpdateItem>("OnUpdateItem")
        .Method<&R::Rebuild>("Rebuild")
        .Method<&R::LayoutComplete>("LayoutComplete")
        .Method<&R::GraphicUpdateComplete>("GraphicUpdateComplete")
        .Method<&R::IsActive>("IsActive")
        .Method<&R::StopMovement>("StopMovement")
        .Method<&R::OnScroll>("OnScroll")
        .Method<&R::OnInitializePotentialDrag>("OnInitializePotentialDrag")
        .Method<&R::OnBeginDrag>("OnBeginDrag")
        .Method<&R::OnEndDrag>("OnEndDrag")
        .Method<&R::OnDrag>("OnDrag")
        .Method<&R::SetEnableDrag>("SetEnableDrag")
        .Method<&R::IsEnableDrag>("IsEnableDrag")
        .Method<&R::SetEnableAutoUpdateDragStatus>("SetEnableAutoUpdateDragStatus")
        .Method<&R::IsScrolledBottom>("IsScrolledBottom")
        .Method<&R::IsScrolledTop>("IsScrolledTop")
        .Method<&R::CalculateLayoutInputHorizontal>("CalculateLayoutInputHorizontal")
        .Method<&R::CalculateLayoutInputVertical>("CalculateLayoutInputVertical")
        .Method<&R::ForceUpdateLayoutImmediate>("ForceUpdateLayoutImmediate")
        .Method<&R::SetLayoutHorizontal>("SetLayoutHorizontal")
        .Method<&R::SetLayoutVertical>("SetLayoutVertical")
        .Method<&R::AddPrefabTemplate>("AddPrefabTemplate")
        .Method<&R::UpdateItemPoolMapByIndex>("UpdateItemPoolMapByIndex")
        .Extension<&UpdateItemPoolMap>("UpdateItemPoolMap")
        .Method<&R::AddItemByPollName>("AddItemByPollName")
        .Method<&R::RemoveItem>("RemoveItem")
        .Method<&R::RemoveItemByIndex>("RemoveItemByIndex")
        .Method<&R::GetItemIndexBytItem>("GetItemIndexBytItem")
        .Method<&R::GetItemByIdx>("GetItemByIdx")
        .Method<&R::OnPointerClick>("OnPointerClick")
        .Method<&R::SetDefaultPool>("SetDefaultPool")
        .Overloads<Fn<&ScrollToItemIdx>, Fn<&R::ScrollToItemIdx>>("ScrollToItemIdx")
        .Overloads<Fn<&ScrollToTop>, Fn<&R::ScrollToTop>>("ScrollToTop")
        .Overloads<Fn<&ScrollToBottom>, Fn<&R::ScrollToBottom>>("ScrollToBottom")
        .FreeProperty<&PrefabPool, &SetPrefabPool>("prefabPool")
        .Property<&R::totalCount>("totalCount")
        .Property<&R::threshold>("threshold")
        .Property<&R::reverseDirection>("reverseDirection")
        .Property<&R::itemUIScale>("itemUIScale")
        .Property<&R::imgUp>("imgUp")
        .Property<&R::imgDown>("imgDown")
        .Callback<&R::OnUpdateItemForDelegate, UpdateItem>("OnUpdateItemForDelegate")
        .Property<&R::onClickEvent>("onClickEvent")
        .Property<&R::bEnableAutoFitViewSize>("bEnableAutoFitViewSize")
        .Property<&R::onAutoFitSizeEvent>("onAutoFitSizeEvent")
        .Property<&R::onMoveEnd>("onMoveEnd")
        .Property<&R::onMoving>("onMoving")
        .Property<&R::content, &R::SetContent>("content")
        .Property<&R::horizontal, &R::SetHorizontal>("horizontal")
        .Property<&R::vertical, &R::SetVertical>("vertical")
        .Property<&R::movementType, &R::SetMovementType>("movementType")
        .Property<&R::elasticity, &R::SetElasticity>("elasticity")
        .Property<&R::inertia, &R::SetInertia>("inertia")
        .Property<&R::decelerationRate, &R::SetDecelerationRate>("decelerationRate")
        .Property<&R::scrollSensitivity, &R::SetScrollSensitivity>("scrollSensitivity")
        .Property<&R::viewport, &R::SetViewport>("viewport")
        .Property<&R::horizontalScrollbar, &R::SetHorizontalScrollbar>("horizontalScrollbar")
        .Property<&R::verticalScrollbar, &R::SetVerticalScrollbar>("verticalScrollbar")
        .Property<&R::horizontalScrollbarVisibility, &R::SetHorizontalScrollbarVisibility>(
            "horizontalScrollbarVisibility")
        .Property<&R::verticalScrollbarVisibility, &R::SetVerticalScrollbarVisibility>("verticalScrollbarVisibility")
        .Property<&R::horizontalScrollbarSpacing, &R::SetHorizontalScrollbarSpacing>("horizontalScrollbarSpacing")
        .Property<&R::verticalScrollbarSpacing, &R::SetVerticalScrollbarSpacing>("verticalScrollbarSpacing")
        .FreeProperty<&ScrollValueChanged, &SetScrollValueChanged>("onValueChanged")
        .Property<&R::velocity, &R::SetVelocity>("velocity")
        .FreeProperty<&EnableLoopMode, &SetEnableLoopMode>("enableLoopMode")
        .Property<&R::normalizedPosition, OVL(void(Vector2), R::SetNormalizedPosition)>("normalizedPosition")
        .Property<&R::horizontalNormalizedPosition, &R::SetHorizontalNormalizedPosition>(
            "horizontalNormalizedPosition")
        .Property<&R::verticalNormalizedPosition, &R::SetVerticalNormalizedPosition>("verticalNormalizedPosition")
        .ReadOnly<&R::minWidth>("minWidth")
        .ReadOnly<&R::preferredWidth>("preferredWidth")
        .ReadOnly<&R::flexibleWidth>("flexibleWidth")
        .ReadOnly<&R::minHeight>("minHeight")
        .ReadOnly<&R::preferredHeight>("preferredHeight")
        .ReadOnly<&R::flexibleHeight>("flexibleHeight")
        .ReadOnly<&R::layoutPriority>("layoutPriority")
        .Finish();
    // The scroll and fit events are in no list: the list's entry registers them after the class,
    // as its properties hand them over (their listener operations come from their bases).
    Class<R::ScrollRectEvent>(L, "QM.LoopScrollRect.ScrollRectEvent").TypedEvent<engine::Vector2>().Ctor<>().Finish();
    // The fit event carries no argument and links straight to the parameterless event class, while
    // the scroll event above needs the typed form for its Vector2. Both can be constructed, so
    // scripts can make one and assign it to onAutoFitSizeEvent or onValueChanged.
    Class<R::AutoFitSizeEvent>(L, "QM.LoopScrollRect.AutoFitSizeEvent").Base<engine::UIEvent<>>().Ctor<>().Finish();
}

// Nothing is added here: the members scripts use on it are those of LoopScrollRect. The class
// still needs its own registration, because the base is marked as not creatable and this is one of
// the two that its message tells scripts to add.
void Lua_QM_LoopHorizontalScrollRect::reg(lua_State* L) {
    Class<LoopHorizontalScrollRect>(L, "QM.LoopHorizontalScrollRect").Base<LoopScrollRect>().Finish();
}

// The C++ type is nested in LoopScrollRect, but its Lua name sits directly under QM, so scripts
// must not look for it inside the list class.
void Lua_QM_ScrollDirection::reg(lua_State* L) {
    using D = LoopScrollRect::ScrollDirection;
    Enum<D>(L, "QM.ScrollDirection").Value(D::HORIZONTAL, "HORIZONTAL").Value(D::VERTICAL, "VERTICAL");
}

// The vertical counterpart, again with no members of its own; a member wanted on both directions
// belongs in the LoopScrollRect chain.
void Lua_QM_LoopVerticalScrollRect::reg(lua_State* L) {
    Class<LoopVerticalScrollRect>(L, "QM.LoopVerticalScrollRect").Base<LoopScrollRect>().Finish();
}

// percent is bound as the bare field, so assigning it from a script stores the number and runs no
// host code; SetPercent and UpdateProgressPercent are the calls that do. The direction differs:
// progressDirection goes through its setter, whereas DefaultDirection is a plain field.
// progressBarSize is declared hidden.
void Lua_QM_ProgressBar9Sprite::reg(lua_State* L) {
    using P = ProgressBar9Sprite;
    Class<P>(L, "QM.ProgressBar9Sprite")
        .Base<engine::Component>()
        .Method<&P::SetPercent>("SetPercent")
        .Method<&P::UpdateProgressPercent>("UpdateProgressPercent")
        .Method<&P::UpdateProgressDirection>("UpdateProgressDirection")
        .Method<&P::OnDragButtonDrag>("OnDragButtonDrag")
        .Method<&P::Start>("Start")
        .Property<&P::DefaultDirection>("DefaultDirection")
        .Property<&P::progressBar>("progressBar")
        .Property<&P::progressBg>("progressBg")
        .Property<&P::onUpdatePercent>("onUpdatePercent")
        .Property<&P::onSliderUpEvent>("onSliderUpEvent")
        .Property<&P::onSliderDownEvent>("onSliderDownEvent")
        .Property<&P::percent>("percent")
        .Property<&P::fullSize>("fullSize")
        .Property<&P::minSize>("minSize")
        .Property<&P::dragBar>("dragBar")
        .Property<&P::progressDirection, &P::SetProgressDirection>("progressDirection")
        .Hidden("progressBarSize")
        .Finish();
}

// The state can be changed in two ways: by assigning isCheck, which runs SetIsCheck, or by calling
// SetCheck, with the state alone or with the member's full arguments. The two node references and
// bEnableUncheck are plain fields, so changing them runs nothing in the button.
void Lua_QM_RadioButton::reg(lua_State* L) {
    using B = RadioButton;
    Class<B>(L, "QM.RadioButton")
        .Base<engine::Component>()
        .Overloads<Fn<&SetCheck>, Fn<&B::SetCheck>>("SetCheck")
        .Property<&B::ndSelect>("ndSelect")
        .Property<&B::ndUnselect>("ndUnselect")
        .Property<&B::bEnableUncheck>("bEnableUncheck")
        .Callback<&B::OnValidateCheck, ValidateCheck>("OnValidateCheck")
        .Property<&B::onCheck, &B::SetOnCheck>("onCheck")
        .Property<&B::onClick, &B::SetOnClick>("onClick")
        .Property<&B::isCheck, &B::SetIsCheck>("isCheck")
        .Property<&B::touchEnable, &B::SetTouchEnable>("touchEnable")
        .Finish();
}

// The image members come from the engine's class; only the size update is added, and scripts have
// to call it themselves when they want it.
void Lua_QM_RawSizeImage::reg(lua_State* L) {
    Class<RawSizeImage>(L, "QM.RawSizeImage")
        .Base<engine::Image>()
        .Method<&RawSizeImage::UpdateImageSize>("UpdateImageSize")
        .Finish();
}

// The text property joins two classes: it reads through the engine's Text and writes through
// SetText of this class, so assigning text and calling SetText end in the same function. Relying
// on the inherited property instead would leave that choice to the base's registration. The
// preferred sizes are likewise bound from this class and can only be read.
void Lua_QM_RichText::reg(lua_State* L) {
    using R = RichText;
    Class<R>(L, "QM.RichText")
        .Base<ExtText>()
        .Method<&R::SetVerticesDirty>("SetVerticesDirty")
        .Method<&R::SetText>("SetText")
        .Callback<&R::OnHrefOnClickDelegate, HrefOnClick>("OnHrefOnClickDelegate")
        .Property<&R::enableTouchEvent, &R::SetEnableTouchEvent>("enableTouchEvent")
        .Property<&engine::Text::text, &R::SetText>("text")
        .ReadOnly<&R::preferredHeight>("preferredHeight")
        .ReadOnly<&R::preferredWidth>("preferredWidth")
        .Hidden("OnPointerClick")
        .Finish();
}

// OnDrag and OnEndDrag are listed again so that the pointers name this class rather than
// LoopScrollRect; the rest of the list's members are inherited. Both drag events are plain fields
// here, and their types are the ones registered above with a PointerEventData reference as
// argument.
void Lua_QM_ScalableScrollRect::reg(lua_State* L) {
    using S = ScalableScrollRect;
    Class<S>(L, "QM.ScalableScrollRect")
        .Base<LoopScrollRect>()
        .Method<&S::OnDrag>("OnDrag")
        .Method<&S::OnEndDrag>("OnEndDrag")
        .Property<&S::onDragEvent>("onDragEvent")
        .Property<&S::onDragEndEvent>("onDragEndEvent")
        .Finish();
}

}  // namespace QM::Lua
