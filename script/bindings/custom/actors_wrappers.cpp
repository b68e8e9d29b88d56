// Wrappers of the character, movement and input classes. Components link to the engine's
// component class and have no constructor; the parameter records can be made by scripts. The
// movement status numbers and the joystick's radius base are plain integers to the scripts.

#include <array>

#include "actors/anim_extension.h"
#include "actors/hero_input_controller.h"
#include "actors/look_on_model_controller.h"
#include "actors/move_controller.h"
#include "actors/move_controller_with_agent.h"
#include "actors/moving_status.h"
#include "actors/play_fight_joystick.h"
#include "actors/player_controller.h"
#include "actors/position_stabilizer.h"
#include "actors/small_behaviours.h"
#include "engine/core/core.h"
#include "engine/render/camera.h"
#include "engine/scenes/scene_manager.h"
#include "engine/tween/tween.h"
#include "engine/ui/rect_transform.h"
#include "script/adapters/custom_callbacks.h"
#include "script/bindings/custom/custom_classes.h"
#include "script/bindings/wrap.h"

namespace QM::Lua {
namespace {
using engine::Component;
using engine::NavMeshHit;
using engine::NavMeshPath;
using engine::RaycastHit;
using engine::Vector3;

// Callback types of the callback properties: the own family's (script/adapters/custom_callbacks.h).
using MC = QM::MoveController;
using StatusChanged = Custom::MoveController_StatusChangedHandler;
using AutoPathingStart = Custom::MoveController_AutoPathingStartHandler;
using AutoPathingEnd = Custom::MoveController_AutoPathingEndHandler;
using AutoPathingStartRush = Custom::MoveController_AutoPathingStartRushHandler;
using ExitCurrentStatus = Custom::MoveController_ExitCurrentStatusHandler;
using MovingCoroutineEnd = Custom::MoveController_MovingCoroutineEndHandler;
using MoveChangeToSwim = Custom::MoveController_ChangeToSwimHandler;
using PC = QM::PlayerController;
using DropToEdge = Custom::PlayerController_DropToEdgeHandler;
using PositionChanged = Custom::PlayerController_PositionChangedHandler;
using PlayerChangeToSwim = Custom::PlayerController_ChangeToSwimHandler;
using StartRush = Custom::PlayerController_StartRushHandler;
using FirstTouch = Custom::MoveTowardsTarget_FirstTouchHandler;
using EaseCallback = Custom::Tween_EaseFunction;

// The 43 jump values under their names, in the record's order.
constexpr std::array<const char*, JumpParameters::kCount> kJumpNames = {
    "upSpeed_1",     "accelerate_1_1", "speed_1_1",      "time_1_1",  "accelerate_1_2", "speed_1_2",
    "time_1_2",      "accelerate_1_3", "speed_1_3",      "time_1_3",  "upSpeed_2",      "accelerate_2_1",
    "speed_2_1",     "time_2_1",       "accelerate_2_2", "speed_2_2", "time_2_2",       "accelerate_2_3",
    "speed_2_3",     "time_2_3",       "upSpeed_3",      "accelerate_3_1", "speed_3_1", "time_3_1",
    "accelerate_3_2", "speed_3_2",     "time_3_2",       "accelerate_3_3", "speed_3_3", "time_3_3",
    "upSpeed_4",     "accelerate_4_1", "speed_4_1",      "time_4_1",  "accelerate_4_2", "speed_4_2",
    "time_4_2",      "accelerate_4_3", "speed_4_3",      "time_4_3",  "downSpeed",      "downAccelerate",
    "downMinSpeed",
};
// The index is a template argument, so each jump value gets a getter of its own with its own
// address, which is the form FreeProperty takes. A single getter with a run-time index could not
// stand as a template argument there.
template <int I>
float JumpValue(const JumpParameters* p) {
    // The index needs no check here because JumpValues instantiates this with 0 to kCount - 1. The
    // name at the same place in kJumpNames is the script's name for the value: index 10 is
    // upSpeed_2, index 42 is downMinSpeed.
    return p->values[I];
}
// The writing half of the pair. It must use the same index as JumpValue, or a script would read
// back a different value from the one it wrote.
template <int I>
void SetJumpValue(JumpParameters* p, float v) {
    // This changes the record the pointer refers to and nothing else. A controller takes the
    // numbers when the record is passed to SetJumpParameters.
    p->values[I] = v;
}
// The fold over the comma operator makes one FreeProperty call per index, from left to right,
// pairing kJumpNames[I] with values[I]. In the name table a stage s from 1 to 4 starts at (s - 1)
// * 10, and accelerate_s_k follows at 1 + (k - 1) * 3 from there: accelerate_3_2 is 20 + 1 + 3 =
// 24. Moving a name without moving its value in the record would silently bind it to another
// number.
template <int... I>
void JumpValues(Class<JumpParameters>& c, std::integer_sequence<int, I...>) {
    (c.FreeProperty<&JumpValue<I>, &SetJumpValue<I>>(kJumpNames[I]), ...);
}

// Scripts hold the 43 numbers as one record, while the controller's method takes the bare array,
// so this function unpacks it. It is registered under the method's own name, so scripts see a
// single SetJumpParameters that accepts the record.
void SetJumpParameters(PC* p, const JumpParameters& j) {
    p->SetJumpParameters(j.values);
}
// The check is static and looks at the status number alone. The unnamed controller parameter
// exists because Extension binds functions whose first parameter is the object the script calls
// on; the object's state plays no part in the answer.
bool IsChangePositionStatus(MC*, int status) {
    return MC::IsChangePositionStatus(status);
}
// Same shape as IsChangePositionStatus: the status asked about is the argument, not the
// controller's current one. To test the current one, a script passes the controller's Status.
bool IsNonInterruptStatus(MC*, int status) {
    return MC::IsNonInterruptStatus(status);
}

// The joystick's move event lives in the component: scripts get the object itself.
PlayFightJoystick::OnMoveHandler* JoystickOnMove(PlayFightJoystick* j) {
    // The address of the member is handed out, not a copy, so listeners a script adds go onto the
    // event the stick itself holds. The pointer leads into the component and is valid just as long
    // as the component exists.
    return &j->onMove;
}
// Assignment from a script replaces the contents of the component's event and keeps the event
// object in place, so a pointer handed out earlier by JoystickOnMove still refers to the live
// event. The script's own event object stays separate from it.
void SetJoystickOnMove(PlayFightJoystick* j, PlayFightJoystick::OnMoveHandler* e) {
    // A null event leaves the present listeners as they are; it does not clear them.
    if (e != nullptr) j->onMove = *e;
}

// Turns a script's ease callback into the engine's function type for GetBezierPath and
// DOBezierPathEased. The lambda holds the shared pointer by value, so the script callback stays
// alive for as long as the engine keeps the function, which for a tween can be long after the
// script call has returned.
engine::EaseFunction EaseOf(const std::shared_ptr<EaseCallback>& cb) {
    // No callback gives an empty function. Wrapping a null pointer instead would give a function
    // that looks set and then dereferences null on its first call.
    if (!cb) return {};
    return [cb](float t, float d, float a, float p) { return (*cb)(t, d, a, p); };
}
// Takes the points by value, so the list built from the script's argument belongs to this call.
// The scripts' ease type differs from the engine's, which is why the method is not bound directly.
std::vector<Vector3> GetBezierPath(std::vector<Vector3> points, float time, std::shared_ptr<EaseCallback> ease) {
    return AnimExtension::GetBezierPath(points, time, EaseOf(ease));
}
// The transform is an ordinary first argument, as AnimExtension has no part in the call beyond
// giving the function its name. The callback is optional, and the sequence comes back as a shared
// pointer for the script to hold.
std::shared_ptr<engine::Sequence> DOPath(engine::Transform* t, std::vector<Vector3> points,
                                         std::shared_ptr<Custom::Tween_Callback> done) {
    // Stays empty when the script gives no callback, so the engine receives "no callback" and not
    // a wrapper around null.
    AnimExtension::TweenCallback fn;
    // The shared pointer is captured by value because the callback can run after this function has
    // returned, when the parameter is gone.
    if (done) fn = [done] { (*done)(); };
    return AnimExtension::DOPath(t, points, std::move(fn));
}
// Exists apart from DOBezierPathEased because a default argument is not part of a function's
// address. Registering two functions is what gives scripts both a three-argument and a
// four-argument call.
std::shared_ptr<engine::PathTweener> DOBezierPath(engine::Transform* t, std::vector<Vector3> points, float time) {
    return AnimExtension::DOBezierPath(t, points, time);
}
// The form with an ease. The script's callback passes through EaseOf, and the engine then has
// shared ownership of it through the function it receives.
std::shared_ptr<engine::PathTweener> DOBezierPathEased(engine::Transform* t, std::vector<Vector3> points, float time,
                                                       std::shared_ptr<EaseCallback> ease) {
    // A null ease still goes to the four-argument engine call, with an empty function; it does not
    // fall back to the three-argument form.
    return AnimExtension::DOBezierPath(t, points, time, EaseOf(ease));
}
}  // namespace

// The record has a constructor without arguments, so a script makes one, fills in the five numbers
// and passes it to the constructor of QM.PositionStabilizer.
void Lua_QM_PositionStabilizerParameter::reg(lua_State* L) {
    using P = PositionStabilizerParameter;
    // The strings are the names scripts look up, while the template arguments are the C++ members.
    // The two are independent, so renaming a member leaves scripts working as long as the string
    // stays.
    Class<P>(L, "QM.PositionStabilizerParameter")
        .Ctor<>()
        .Property<&P::minSpeed>("minSpeed")
        .Property<&P::maxSpeed>("maxSpeed")
        .Property<&P::closeDistance>("closeDistance")
        .Property<&P::forwardAcceleration>("forwardAcceleration")
        .Property<&P::tangentialAcceleration>("tangentialAcceleration")
        .Finish();
}

// Not a component: scripts create it themselves, and the single constructor requires a parameter
// record, passed as a shared pointer. The parameter record therefore has to be made first.
void Lua_QM_PositionStabilizer::reg(lua_State* L) {
    using P = PositionStabilizer;
    // enable is written through SetEnable, so a script's assignment runs the method and does not
    // store straight into a field. targetPosition and IsStarted are offered for reading, and a
    // script influences them just through the methods listed here.
    Class<P>(L, "QM.PositionStabilizer")
        .Ctor<std::shared_ptr<PositionStabilizerParameter>>()
        .Method<&P::ResetPosition>("ResetPosition")
        .Method<&P::Stop>("Stop")
        .Method<&P::InputPosition>("InputPosition")
        .Method<&P::UpdateToTarget>("UpdateToTarget")
        .ReadOnly<&P::targetPosition>("targetPosition")
        .Property<&P::enable, &P::SetEnable>("enable")
        .ReadOnly<&P::IsStarted>("IsStarted")
        .Finish();
}

// Position syncing is started and stopped by method calls; the class adds no properties to those
// of the engine's component.
void Lua_QM_PositionSyncMgr::reg(lua_State* L) {
    Class<PositionSyncMgr>(L, "QM.PositionSyncMgr")
        .Base<Component>()
        .Method<&PositionSyncMgr::StartSyncPos>("StartSyncPos")
        .Method<&PositionSyncMgr::StopSyncPos>("StopSyncPos")
        .Finish();
}

// The three event properties without arguments are the ones scripts can use, and their classes are
// registered further down with QM_PLAIN_EVENT. The switches each pair a reader with a setter
// method, so an assignment goes through the component.
void Lua_QM_HeroInputController::reg(lua_State* L) {
    using H = HeroInputController;
    // The strings must match what scripts write, including the spelling of SceneTapEnabeld, since
    // lookup goes by that exact text. Names marked Hidden are recorded without binding a member; a
    // new event can move out of that group once its event class is registered.
    Class<H>(L, "QM.HeroInputController")
        .Base<Component>()
        .Property<&H::onJoystickMoveStart>("onJoystickMoveStart")
        .Property<&H::onJoystickMoveEnd>("onJoystickMoveEnd")
        .Property<&H::onClickMount>("onClickMount")
        .Property<&H::SceneTapEnabeld, &H::SetSceneTapEnabeld>("SceneTapEnabeld")
        .Property<&H::TouchPadMoveEnabled, &H::SetTouchPadMoveEnabled>("TouchPadMoveEnabled")
        .Property<&H::JoystickEnabled, &H::SetJoystickEnabled>("JoystickEnabled")
        .Property<&H::JoystickVisible, &H::SetJoystickVisible>("JoystickVisible")
        .Property<&H::MountEnabled, &H::SetMountEnabled>("MountEnabled")
        .Property<&H::RotatePadMoveEnabled, &H::SetRotatePadMoveEnabled>("RotatePadMoveEnabled")
        .Property<&H::PinchEnabled, &H::SetPinchEnabled>("PinchEnabled")
        // Event fields whose event classes no list registers, and the touch kit's handlers.
        .Hidden("onJoystickMove")
        .Hidden("onTouchPadMove")
        .Hidden("onTouchPadPinch")
        .Hidden("onTouchPadPinchGesture")
        .Hidden("onSceneTap")
        .Hidden("onRotatePadMove")
        .Hidden("onTouchPadMoveStart")
        .Hidden("onTouchPadMoveEnd")
        .Hidden("onTouchPadPinchStart")
        .Hidden("onTouchPadPinchEnd")
        .Hidden("MountClick")
        .Hidden("JoystickMoveStart")
        .Hidden("JoystickMove")
        .Hidden("JoystickMoveEnd")
        .Hidden("TouchPadMoveStart")
        .Hidden("TouchPadMove")
        .Hidden("TouchPadMoveEnd")
        .Hidden("TouchPadTap")
        .Hidden("RotatePadMove")
        .Finish();
}

// The parameterless events link to the engine's parameterless event class.
#define QM_PLAIN_EVENT(Wrapper, Type, Name)                                     \
    void Wrapper::reg(lua_State* L) {                                           \
        Class<Type>(L, Name).Base<engine::UIEvent<>>().Ctor<>().Finish();       \
    }
// Each use defines the reg function of one wrapper. The base supplies the listener calls, and the
// empty constructor lets a script build an event of exactly the type that the matching property of
// HeroInputController takes.
QM_PLAIN_EVENT(Lua_QM_HeroInputController_OnJoystickMoveStartHandler, HeroInputController::OnJoystickMoveStartHandler,
               "QM.HeroInputController.OnJoystickMoveStartHandler")
QM_PLAIN_EVENT(Lua_QM_HeroInputController_OnJoystickMoveEndHandler, HeroInputController::OnJoystickMoveEndHandler,
               "QM.HeroInputController.OnJoystickMoveEndHandler")
QM_PLAIN_EVENT(Lua_QM_HeroInputController_OnClickMountHandler, HeroInputController::OnClickMountHandler,
               "QM.HeroInputController.OnClickMountHandler")
#undef QM_PLAIN_EVENT

void Lua_QM_JumpParameters::reg(lua_State* L) {
    using J = JumpParameters;
    // The registration is held in a named variable because JumpValues takes it by reference in the
    // middle of the work. Elsewhere the chain runs from creation to Finish in one expression.
    auto c = ValueClass<J>(L, "QM.JumpParameters");
    // The four getters look values up by method call, beside the named properties that JumpValues
    // adds for the same record.
    c.Ctor<>()
        .Method<&J::GetUpSpeed>("GetUpSpeed")
        .Method<&J::GetAccelerate>("GetAccelerate")
        .Method<&J::GetTime>("GetTime")
        .Method<&J::GetSpeed>("GetSpeed");
    // Expands to the indices 0 to 42. The sequence and the length of kJumpNames both come from
    // kCount, so the two can't differ in length; only the order of the names has to be kept by
    // hand.
    JumpValues(c, std::make_integer_sequence<int, J::kCount>{});
    // Has to come after JumpValues, so that the jump properties belong to the class before its
    // registration is closed.
    c.Finish();
}

// The class is driven by setter methods alone. There are no properties, so a script can't read
// back the camera, the object or the speed through this wrapper.
void Lua_QM_LookOnModelController::reg(lua_State* L) {
    using C = LookOnModelController;
    Class<C>(L, "QM.LookOnModelController")
        .Base<Component>()
        .Method<&C::SetGameObjectRotateEnabled>("SetGameObjectRotateEnabled")
        .Method<&C::SetCameraPinchEnabled>("SetCameraPinchEnabled")
        .Method<&C::SetRotateGameObject>("SetRotateGameObject")
        .Method<&C::SetCamera>("SetCamera")
        .Method<&C::SetRotateSpeed>("SetRotateSpeed")
        .Finish();
}

// Statuses are plain integers, so newStatus and oldStatus take the same numbers as the
// controller's SetMoveStatus and Status.
void Lua_QM_MovingStatusChangeData::reg(lua_State* L) {
    using D = MovingStatusChangeData;
    // Two constructors take four arguments and differ in the last one, a bool or an int. Lua keeps
    // booleans and numbers apart, so (5, false, "a", true) fits the first and (5, false, "a", 3)
    // fits the second. A script must therefore not pass 0 or 1 where it means a boolean.
    Class<D>(L, "QM.MovingStatusChangeData")
        .Ctors<Ctor<>, Ctor<int>, Ctor<int, bool, std::string>, Ctor<int, bool, std::string, bool>,
               Ctor<int, bool, std::string, int>>()
        .Property<&D::newStatus>("newStatus")
        .Property<&D::isFromServer>("isFromServer")
        .Property<&D::action>("action")
        .Property<&D::oldStatus>("oldStatus")
        .Property<&D::ignorePosition>("ignorePosition")
        .Finish();
}

// Status is read-only here and is changed by SetMoveStatus or ExitCurrentStatus, and IsAutoPathing
// likewise has no setter. Most other values pair a reader with a setter, so assigning them runs
// the controller's own code.
void Lua_QM_MoveController::reg(lua_State* L) {
    // The number in Out counts parameters from zero and marks the one the C++ method fills in.
    // Raycast(to, hit) has its hit at 1 and Raycast(from, to, hit) at 2, while both HitGround
    // forms keep it at 1 because their extra floats follow it. Inserting a parameter before the
    // result means changing this number. OnAutoPathingEndRush shares its callback type with
    // OnAutoPathingEnd; the other callbacks each have their own.
    Class<MC>(L, "QM.MoveController")
        .Base<Component>()
        .Method<&MC::CalculatePath, Out<1>>("CalculatePath")
        .Overloads<Fn<OVL(bool(const Vector3&, NavMeshHit&), MC::Raycast), Out<1>>,
                   Fn<OVL(bool(const Vector3&, const Vector3&, NavMeshHit&), MC::Raycast), Out<2>>>("Raycast")
        .Overloads<Fn<OVL(bool(const Vector3&, RaycastHit&, float), MC::HitGround), Out<1>>,
                   Fn<OVL(bool(const Vector3&, RaycastHit&, float, float), MC::HitGround), Out<1>>>("HitGround")
        .Method<&MC::GetClosestPoint, Out<1>>("GetClosestPoint")
        .Method<&MC::AutoPathing>("AutoPathing")
        .Method<&MC::AutoPathingWithFly>("AutoPathingWithFly")
        .Method<&MC::AutoPathingWithLine>("AutoPathingWithLine")
        .Method<&MC::GetJumpWithLinePosition>("GetJumpWithLinePosition")
        .Method<&MC::JumpWithLine>("JumpWithLine")
        .Method<&MC::MoveToWithLine>("MoveToWithLine")
        .Extension<&IsChangePositionStatus>("IsChangePositionStatus")
        .Extension<&IsNonInterruptStatus>("IsNonInterruptStatus")
        .Method<&MC::SetMoveStatus>("SetMoveStatus")
        .Method<&MC::ExitCurrentStatus>("ExitCurrentStatus")
        .Method<&MC::StopPathing>("StopPathing")
        .Method<&MC::StopMovingCoroutine>("StopMovingCoroutine")
        .Method<&MC::MoveToPoint>("MoveToPoint")
        .Method<&MC::LandingToWalkablePosition>("LandingToWalkablePosition")
        .Method<&MC::PauseMoveToPoint>("PauseMoveToPoint")
        .Method<&MC::GetPauseMoveToPoint>("GetPauseMoveToPoint")
        .Method<&MC::SetPauseMoveToPoint>("SetPauseMoveToPoint")
        .Method<&MC::ResumeMoveToPoint>("ResumeMoveToPoint")
        .Method<&MC::ResetRushDistance>("ResetRushDistance")
        .Method<&MC::StopCheckRush>("StopCheckRush")
        .Method<&MC::JumpDownToPoint>("JumpDownToPoint")
        .Method<&MC::ClearPool>("ClearPool")
        .Method<&MC::AddPool>("AddPool")
        .Method<&MC::FirstCheckPosition>("FirstCheckPosition")
        .Callback<&MC::OnStatusChanged, StatusChanged>("OnStatusChanged")
        .Callback<&MC::OnAutoPathingStart, AutoPathingStart>("OnAutoPathingStart")
        .Callback<&MC::OnAutoPathingEnd, AutoPathingEnd>("OnAutoPathingEnd")
        .Callback<&MC::OnAutoPathingStartRush, AutoPathingStartRush>("OnAutoPathingStartRush")
        .Callback<&MC::OnAutoPathingEndRush, AutoPathingEnd>("OnAutoPathingEndRush")
        .Callback<&MC::OnExitCurrentStatus, ExitCurrentStatus>("OnExitCurrentStatus")
        .Callback<&MC::OnMovingCoroutineEnd, MovingCoroutineEnd>("OnMovingCoroutineEnd")
        .Callback<&MC::OnChangeToSwim, MoveChangeToSwim>("OnChangeToSwim")
        .Property<&MC::Speed, &MC::SetSpeed>("Speed")
        .Property<&MC::RushSpeed, &MC::SetRushSpeed>("RushSpeed")
        .Property<&MC::MoveToHitGround, &MC::SetMoveToHitGround>("MoveToHitGround")
        .Property<&MC::RotationSpeedRate, &MC::SetRotationSpeedRate>("RotationSpeedRate")
        .Property<&MC::MoveStatusSpeed, &MC::SetMoveStatusSpeed>("MoveStatusSpeed")
        .Property<&MC::MoveToYSpeed, &MC::SetMoveToYSpeed>("MoveToYSpeed")
        .Property<&MC::MoveToSpeed, &MC::SetMoveToSpeed>("MoveToSpeed")
        .Property<&MC::StopDistance, &MC::SetStopDistance>("StopDistance")
        .ReadOnly<&MC::Status>("Status")
        .Property<&MC::Action, &MC::SetAction>("Action")
        .Property<&MC::EnableAutoPathing, &MC::SetEnableAutoPathing>("EnableAutoPathing")
        .Property<&MC::EnableDebugLine, &MC::SetEnableDebugLine>("EnableDebugLine")
        .Property<&MC::IsMovingToPoint, &MC::SetIsMovingToPoint>("IsMovingToPoint")
        .ReadOnly<&MC::IsAutoPathing>("IsAutoPathing")
        .Property<&MC::AutoPathingJumpUpSpeed, &MC::SetAutoPathingJumpUpSpeed>("AutoPathingJumpUpSpeed")
        .Property<&MC::StepHeight, &MC::SetStepHeight>("StepHeight")
        .Property<&MC::MoveWithLine, &MC::SetMoveWithLine>("MoveWithLine")
        .Property<&MC::FaceToTarget, &MC::SetFaceToTarget>("FaceToTarget")
        .Property<&MC::MoveToMaxSpeedOffset, &MC::SetMoveToMaxSpeedOffset>("MoveToMaxSpeedOffset")
        .Property<&MC::MaxArcPathOffset, &MC::SetMaxArcPathOffset>("MaxArcPathOffset")
        .Property<&MC::MoveTime, &MC::SetMoveTime>("MoveTime")
        .Property<&MC::MoveToAcc, &MC::SetMoveToAcc>("MoveToAcc")
        .Property<&MC::WaterHeight, &MC::SetWaterHeight>("WaterHeight")
        .Property<&MC::MaxDeltaY, &MC::SetMaxDeltaY>("MaxDeltaY")
        .Property<&MC::NeedJumpDistance, &MC::SetNeedJumpDistance>("NeedJumpDistance")
        .Finish();
}

namespace {
// The scratch list maker needs no object; the scripts call it on one.
std::vector<Vector3> CreateVectors(MoveControllerWithAgent*, int size) {
    // The requested size is checked against the script allocation limit before the vector is
    // built, as count times element size. The test for a positive size must come first: cast to an
    // unsigned type, -1 would become an enormous count. Zero and negative sizes skip the check and
    // go to CreateVectors as they are.
    if (size > 0) engine::lua::CheckScriptAllocation(static_cast<std::size_t>(size), sizeof(Vector3), "An array");
    // A static call, so the controller the script used is ignored and its state is unchanged.
    return MoveControllerWithAgent::CreateVectors(size);
}
}  // namespace

// With MoveController as its base, the wrapper offers that class's callbacks, properties and
// movement calls without listing them again.
void Lua_QM_MoveControllerWithAgent::reg(lua_State* L) {
    using A = MoveControllerWithAgent;
    // SetMoveStatus, CalculatePath and Raycast are bound again from this class, so a script that
    // calls them on an agent controller gets the entries made here. Their Out positions have to
    // follow this class's signatures, just as those in the base wrapper follow its own.
    // GetNextWalkPosition returns its position through parameter 1. Agent can be read but not
    // replaced.
    Class<A>(L, "QM.MoveControllerWithAgent")
        .Base<MC>()
        .Extension<&CreateVectors>("CreateVectors")
        .Method<&A::CanAutoPathingHere>("CanAutoPathingHere")
        .Method<&A::ResetAreaPoints>("ResetAreaPoints")
        .Method<&A::SetMoveStatus>("SetMoveStatus")
        .Method<&A::CalculatePath, Out<1>>("CalculatePath")
        .Overloads<Fn<OVL(bool(const Vector3&, NavMeshHit&), A::Raycast), Out<1>>,
                   Fn<OVL(bool(const Vector3&, const Vector3&, NavMeshHit&), A::Raycast), Out<2>>>("Raycast")
        .Method<&A::Warp>("Warp")
        .Method<&A::GetNextWalkPosition, Out<1>>("GetNextWalkPosition")
        .ReadOnly<&A::Agent>("Agent")
        .Property<&A::MaxDistanceToNavMesh, &A::SetMaxDistanceToNavMesh>("MaxDistanceToNavMesh")
        .Finish();
}

// The base is the engine's component and not MoveController, so nothing registered there is
// reachable here. Members with the same name, such as ClearPool, AddPool, RushSpeed and MaxDeltaY,
// are bound separately, and a change to one wrapper does not carry over to the other.
void Lua_QM_PlayerController::reg(lua_State* L) {
    // OnChangeToSwim uses a callback type of its own, distinct from the one MoveController uses
    // under the same name. CameraForward can be written but not read, while JumpStage and
    // IsJoystickMoving can be read but not written. SetJumpParameters goes through the free
    // function above, which takes the whole record.
    Class<PC>(L, "QM.PlayerController")
        .Base<Component>()
        .Extension<&SetJumpParameters>("SetJumpParameters")
        .Method<&PC::GetLastUploadDuring>("GetLastUploadDuring")
        .Method<&PC::ResetRushDistance>("ResetRushDistance")
        .Method<&PC::StartJump>("StartJump")
        .Method<&PC::GetJumpUpSpeed>("GetJumpUpSpeed")
        .Method<&PC::StopJump>("StopJump")
        .Method<&PC::ResetJump>("ResetJump")
        .Method<&PC::CheckJumpDown>("CheckJumpDown")
        .Method<&PC::ClearPool>("ClearPool")
        .Method<&PC::AddPool>("AddPool")
        .Method<&PC::FirstCheckWater>("FirstCheckWater")
        .Method<&PC::MoveToInstant>("MoveToInstant")
        .Callback<&PC::OnDropToEdge, DropToEdge>("OnDropToEdge")
        .Callback<&PC::OnPositionChanged, PositionChanged>("OnPositionChanged")
        .Callback<&PC::OnChangeToSwim, PlayerChangeToSwim>("OnChangeToSwim")
        .Callback<&PC::OnStartRush, StartRush>("OnStartRush")
        .Property<&PC::PositionChangedNoticeDuring, &PC::SetPositionChangedNoticeDuring>("PositionChangedNoticeDuring")
        .Property<&PC::NeedHitGround, &PC::SetNeedHitGround>("NeedHitGround")
        .Property<&PC::MaxDeltaY, &PC::SetMaxDeltaY>("MaxDeltaY")
        .ReadOnly<&PC::JumpStage>("JumpStage")
        .Property<&PC::RunSpeed, &PC::SetRunSpeed>("RunSpeed")
        .Property<&PC::WaterHeight, &PC::SetWaterHeight>("WaterHeight")
        .ReadOnly<&PC::IsJoystickMoving>("IsJoystickMoving")
        .Property<&PC::JumpSpeed, &PC::SetJumpSpeed>("JumpSpeed")
        .Property<&PC::JumpAccelerate, &PC::SetJumpAccelerate>("JumpAccelerate")
        .Property<&PC::JumpUpSpeed, &PC::SetJumpUpSpeed>("JumpUpSpeed")
        .Property<&PC::HasNextJump, &PC::SetHasNextJump>("HasNextJump")
        .Property<&PC::RunTurnAngle, &PC::SetRunTurnAngle>("RunTurnAngle")
        .Property<&PC::JumpTurnAngle, &PC::SetJumpTurnAngle>("JumpTurnAngle")
        .Property<&PC::RideTurnAngle, &PC::SetRideTurnAngle>("RideTurnAngle")
        .Property<&PC::StartRushDistance, &PC::SetStartRushDistance>("StartRushDistance")
        .Property<&PC::JumpMinHeight, &PC::SetJumpMinHeight>("JumpMinHeight")
        .Property<&PC::Height, &PC::SetHeight>("Height")
        .Property<&PC::RunDownSpeed, &PC::SetRunDownSpeed>("RunDownSpeed")
        .Property<&PC::RunUpSpeed, &PC::SetRunUpSpeed>("RunUpSpeed")
        .Property<&PC::JumpDownSpeed, &PC::SetJumpDownSpeed>("JumpDownSpeed")
        .Property<&PC::Radius, &PC::SetRadius>("Radius")
        .Property<&PC::RunJumpMinHeight, &PC::SetRunJumpMinHeight>("RunJumpMinHeight")
        .Property<&PC::RideHeight, &PC::SetRideHeight>("RideHeight")
        .Property<&PC::Center, &PC::SetCenter>("Center")
        .Property<&PC::EnableJump, &PC::SetEnableJump>("EnableJump")
        .WriteOnly<&PC::SetCameraForward>("CameraForward")
        .Property<&PC::SwimSpeed, &PC::SetSwimSpeed>("SwimSpeed")
        .Property<&PC::RushSpeed, &PC::SetRushSpeed>("RushSpeed")
        .Property<&PC::PoolCheckEnable, &PC::SetPoolCheckEnable>("PoolCheckEnable")
        .Finish();
}

// Two classes are registered by this one function: the joystick and its move event, whose
// listeners receive a Vector2. The event class has a constructor, so a script can also build one
// and assign it to onMove.
void Lua_QM_PlayFightJoystick::reg(lua_State* L) {
    using J = PlayFightJoystick;
    // onMove uses a pair of free functions so that reading it yields the component's own event;
    // the null check in the setter applies to script assignments too. The pointer handlers and
    // LateUpdate are ordinary methods here, so a script can call them directly, outside the
    // engine's own calls.
    Class<J>(L, "QM.PlayFightJoystick")
        .Base<Component>()
        .FreeProperty<&JoystickOnMove, &SetJoystickOnMove>("onMove")
        .Property<&J::thumb>("thumb")
        .Property<&J::radiusBase>("radiusBase")
        .Property<&J::radiusBaseValue>("radiusBaseValue")
        .Property<&J::skillDistance>("skillDistance")
        .Property<&J::visible, &J::SetVisible>("visible")
        .Property<&J::IsNoReturnThumb, &J::SetIsNoReturnThumb>("IsNoReturnThumb")
        .Property<&J::IsNoOffsetThumb, &J::SetIsNoOffsetThumb>("IsNoOffsetThumb")
        .Method<&J::OnPointerClick>("OnPointerClick")
        .Method<&J::OnDrag>("OnDrag")
        .Method<&J::SetStartOffsetPos>("SetStartOffsetPos")
        .Method<&J::GetStartOffsetPos>("GetStartOffsetPos")
        .Method<&J::OnPointerUp>("OnPointerUp")
        .Method<&J::GetRadius>("GetRadius")
        .Method<&J::LateUpdate>("LateUpdate")
        .Finish();
    // The stick's move event, in no list: registered after the class, whose onMove hands it over.
    Class<J::OnMoveHandler>(L, "QM.PlayFightJoystick.OnMoveHandler").TypedEvent<engine::Vector2>().Ctor<>().Finish();
}

// The properties name members without a separate setter, unlike visible on PlayFightJoystick.
// After changing one, a script has UpdataEffect and GetTargetPosition to call.
void Lua_QM_PlayFightJoystickController::reg(lua_State* L) {
    using J = PlayFightJoystickController;
    Class<J>(L, "QM.PlayFightJoystickController")
        .Base<Component>()
        .Method<&J::UpdataEffect>("UpdataEffect")
        .Method<&J::GetTargetPosition>("GetTargetPosition")
        .Property<&J::head>("head")
        .Property<&J::body>("body")
        .Property<&J::distance>("distance")
        .Property<&J::type>("type")
        .Property<&J::vctOffsetY>("vctOffsetY")
        .Finish();
}

// GetBezierPath, DOPath and DOBezierPath are free functions from the top of the file, standing in
// for AnimExtension's own so that script callbacks can be converted first. FindGameObjectInScene
// and DrawLine have no callback and are bound directly.
void Lua_QM_AnimExtension::reg(lua_State* L) {
    // These are bound with Method and not Extension: their first parameter is a list or a
    // transform, not an AnimExtension, so scripts pass it explicitly. The DOBezierPath overloads
    // differ in argument count, three without an ease and four with one.
    Class<AnimExtension>(L, "QM.AnimExtension")
        .Ctor<>()
        .Method<&GetBezierPath>("GetBezierPath")
        .Method<&AnimExtension::FindGameObjectInScene>("FindGameObjectInScene")
        .Method<&AnimExtension::DrawLine>("DrawLine")
        .Method<&DOPath>("DOPath")
        .Overloads<Fn<&DOBezierPath>, Fn<&DOBezierPathEased>>("DOBezierPath")
        .Finish();
}

// MainPlayer can be assigned but not read back, so a script that needs the player later has to
// keep its own reference.
void Lua_QM_LandingIndicator::reg(lua_State* L) {
    using C = LandingIndicator;
    Class<C>(L, "QM.LandingIndicator")
        .Base<Component>()
        .WriteOnly<&C::SetMainPlayer>("MainPlayer")
        .Property<&C::RaycastDistance, &C::SetRaycastDistance>("RaycastDistance")
        .Finish();
}

// The leading underscore in _start is part of the name scripts use. The four members have no
// setter method, so an assignment runs no extra code of the component.
void Lua_QM_LineLink::reg(lua_State* L) {
    using C = LineLink;
    Class<C>(L, "QM.LineLink")
        .Base<Component>()
        .Property<&C::adjustToCenter>("adjustToCenter")
        .Property<&C::source>("source")
        .Property<&C::target>("target")
        .Property<&C::_start>("_start")
        .Finish();
}

// A script can set target and speed as plain properties, attach OnFirstTouch, and control the
// movement with StartMove and StopMove. The callback has its own type, so functions given to it
// are converted to FirstTouch.
void Lua_QM_MoveTowardsTarget::reg(lua_State* L) {
    using C = MoveTowardsTarget;
    Class<C>(L, "QM.MoveTowardsTarget")
        .Base<Component>()
        .Method<&C::StartMove>("StartMove")
        .Method<&C::StopMove>("StopMove")
        .Property<&C::target>("target")
        .Property<&C::speed>("speed")
        .Callback<&C::OnFirstTouch, FirstTouch>("OnFirstTouch")
        .Finish();
}

// prefabPath is written through SetPrefabPath, so assigning it runs the component's code, while
// prefabObject has no such setter.
void Lua_QM_NestedPrefab::reg(lua_State* L) {
    using C = NestedPrefab;
    Class<C>(L, "QM.NestedPrefab")
        .Base<Component>()
        .Property<&C::prefabObject>("prefabObject")
        .Property<&C::prefabPath, &C::SetPrefabPath>("prefabPath")
        .Finish();
}

}  // namespace QM::Lua
