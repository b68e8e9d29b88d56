// Wrappers of head turning, the monster hit and dissolve effects and the voice messages. The
// components link to the engine's component class and have no constructor; the voice manager's
// pending action is a plain integer to the scripts, its four callbacks write-only properties.

#include <memory>
#include <string>

#include "actors/head_follow.h"
#include "actors/monster_controller.h"
#include "engine/anim/animator.h"
#include "engine/core/core.h"
#include "engine/render/camera.h"
#include "platform/voice_manager.h"
#include "script/bindings/callback_member.h"
#include "script/adapters/custom_callbacks.h"
#include "script/bindings/custom/custom_classes.h"
#include "script/bindings/wrap.h"

namespace QM::Lua {
namespace {
using engine::Component;
using VM = QM::VoiceManager;
using StopAudioSpeech = Custom::VoiceManager_OnStopAudioSpeech;
using PlayAudioStart = Custom::VoiceManager_OnPlayAudioStart;
using PlayAudioEnd = Custom::VoiceManager_OnPlayAudioEnd;
using RecordVolumeChange = Custom::VoiceManager_OnRecordVolumeChangeDelegate;

// Adapts a script's action object to the controller's native callback type. It is registered below
// as an extension of the class, so m is the object the script calls it on and must not be null.
void EnableDissolve(MonsterController* m, std::shared_ptr<engine::lua::Action> done) {
    // Without an action the callback stays empty, so the controller receives an empty callback and
    // not a lambda that would dereference a null pointer.
    MonsterController::Callback fn;
    // Capturing the shared pointer by value keeps the action object alive for as long as a copy of
    // the callback exists; a capture by reference would dangle once this function returns.
    if (done) fn = [done] { (*done)(); };
    m->EnableDissolve(std::move(fn));
}
}  // namespace

// Binds the class for scripts. The target and the animator are read straight from their fields but
// written through SetTarget and SetAnimator, so a script's assignment runs the setter; the other
// properties name just a field.
void Lua_QM_HeadFollow::reg(lua_State* L) {
    // The animator is in no list: the scripts see it as the component it is.
    engine::lua::DeclareBase<engine::Animator, engine::Component>();
    using H = HeadFollow;
    // The quoted names are what scripts use, so renaming a C++ member must leave its string as it
    // is. StartFollow is overloaded in C++, so each form is picked by its full signature and both
    // share one script name.
    Class<H>(L, "QM.HeadFollow")
        .Base<Component>()
        .Overloads<Fn<OVL(void(engine::Transform*), H::StartFollow)>, Fn<OVL(void(), H::StartFollow)>>("StartFollow")
        .Method<&H::Follow>("Follow")
        .Method<&H::Stop>("Stop")
        .Method<&H::InitQuaternion>("InitQuaternion")
        .Property<&H::person>("person")
        .Property<&H::angleSensitivity>("angleSensitivity")
        .Property<&H::turnHeadLeft>("turnHeadLeft")
        .Property<&H::turnHeadRight>("turnHeadRight")
        .Property<&H::raiseHead>("raiseHead")
        .Property<&H::bowHead>("bowHead")
        .Property<&H::rotationSpeedLR>("rotationSpeedLR")
        .Property<&H::rotationSpeedUD>("rotationSpeedUD")
        .Property<&H::headScaleLeftRight>("headScaleLeftRight")
        .Property<&H::headScaleHighDown>("headScaleHighDown")
        .Property<&H::waistRatio>("waistRatio")
        .Property<&H::angleIgnoreUp>("angleIgnoreUp")
        .Property<&H::angleIgnoreLow>("angleIgnoreLow")
        .Property<&H::needAngleIgnore>("needAngleIgnore")
        .Property<&H::stopTime>("stopTime")
        .Property<&H::angleOffset>("angleOffset")
        .Property<&H::camera>("camera")
        .Property<&H::runStartAngle>("runStartAngle")
        .Property<&H::runEndAngle>("runEndAngle")
        .Property<&H::runMaxAngle>("runMaxAngle")
        .Property<&H::runAngleRadio>("runAngleRadio")
        .Property<&H::runAngleSpeed>("runAngleSpeed")
        .Property<&H::runAngleStopBaseTime>("runAngleStopBaseTime")
        .Property<&H::runAngleStopSpeed>("runAngleStopSpeed")
        .Property<&H::target, &H::SetTarget>("_target")
        .Property<&H::skeletonList>("skeletonList")
        .Property<&H::rotationCurve>("rotationCurve")
        .Property<&H::animator, &H::SetAnimator>("_animator")
        .Finish();
}

// EnableDissolve is bound through the adapter above because the member takes a native callback,
// while EnableHit and DisableDissolve bind directly. Dissolve has only a setter here, so it offers
// scripts no value to read.
void Lua_QM_MonsterController::reg(lua_State* L) {
    using M = MonsterController;
    Class<M>(L, "QM.MonsterController")
        .Base<Component>()
        .Method<&M::EnableHit>("EnableHit")
        .Extension<&EnableDissolve>("EnableDissolve")
        .Method<&M::DisableDissolve>("DisableDissolve")
        .WriteOnly<&M::SetDissolve>("Dissolve")
        .Property<&M::dissolveTime>("dissolveTime")
        .Property<&M::hitTime>("hitTime")
        .Property<&M::isDissolving>("isDissolving")
        .Property<&M::speed>("speed")
        .Finish();
}

// CheckLogin is one script name over three signatures: the pending action alone, with a string, or
// with a string and a bool. Each must stay listed for scripts to call it with that many arguments.
void Lua_QM_VoiceManager::reg(lua_State* L) {
    // Each callback entry pairs a field of the manager with the adapter type for its signature.
    // StopAudioSpeech in the callback list is the alias declared at the top, not the method of the
    // same name, so the two must be kept apart when editing.
    Class<VM>(L, "QM.VoiceManager")
        .Base<Component>()
        .Method<&VM::SetLoginAccount>("SetLoginAccount")
        .Method<&VM::Login>("Login")
        .Overloads<Fn<OVL(bool(VM::PendingAction), VM::CheckLogin)>,
                   Fn<OVL(bool(VM::PendingAction, const std::string&), VM::CheckLogin)>,
                   Fn<OVL(bool(VM::PendingAction, const std::string&, bool), VM::CheckLogin)>>("CheckLogin")
        .Method<&VM::Logout>("Logout")
        .Method<&VM::StartAudioSpeech>("StartAudioSpeech")
        .Method<&VM::StopAudioSpeech>("StopAudioSpeech")
        .Method<&VM::CancleAudioMessage>("CancleAudioMessage")
        .Method<&VM::PlayAudioByUrl>("PlayAudioByUrl")
        .Method<&VM::StartPlayAudio>("StartPlayAudio")
        .Method<&VM::StopPlayAudio>("StopPlayAudio")
        .Method<&VM::IsPlaying>("IsPlaying")
        .Method<&VM::SetVolume>("SetVolume")
        .Callback<&VM::onStopAudioSpeech, StopAudioSpeech>("onStopAudioSpeech")
        .Callback<&VM::onPlayAudioStart, PlayAudioStart>("onPlayAudioStart")
        .Callback<&VM::onPlayAudioEnd, PlayAudioEnd>("onPlayAudioEnd")
        .Callback<&VM::onRecordVolumeChange, RecordVolumeChange>("onRecordVolumeChange")
        .Finish();
}

}  // namespace QM::Lua
