// Wrappers of the engine values and components that the own classes' members take or give: hit
// records of ray casts and navigation queries, navigation paths and agents, bounds, sounds and
// their sources, curves, animators, materials and the TCP socket a client socket runs on. Each
// shows what the scripts read of it; the rest stays the host's.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/anim/animation_curve.h"
#include "engine/anim/animator.h"
#include "engine/assets/asset_bundle.h"
#include "engine/assets/material.h"
#include "engine/audio/audio.h"
#include "engine/core/transform.h"
#include "engine/math/math.h"
#include "engine/nav/nav.h"
#include "engine/net/tcp_socket.h"
#include "engine/physics/physics.h"
#include "engine/render/renderer.h"
#include "engine/scenes/scene_manager.h"
#include "engine/timeline/timeline.h"
#include "script/bindings/engine/engine_classes.h"
#include "script/bindings/wrap.h"

namespace QM::Lua {
namespace {
using engine::Vector3;

// The extents reach from the centre to a face, so they are half of the size. Extents of (2, 1, 3)
// give a size of (4, 2, 6).
Vector3 BoundsSize(const engine::Bounds* b) {
    return b->extents * 2.0f;
}
// Computed at each read, so it follows later changes to center and extents. With centre (1, 1, 1)
// and extents (2, 1, 3) the result is (-1, 0, -2). A negative extent would put this corner above
// the one from BoundsMax on that axis.
Vector3 BoundsMin(const engine::Bounds* b) {
    return b->center - b->extents;
}
// The opposite corner to BoundsMin; the same numbers give (3, 2, 4).
Vector3 BoundsMax(const engine::Bounds* b) {
    return b->center + b->extents;
}
engine::Transform* HitTransform(const engine::RaycastHit* h) {
    return h->transform();
}
// Returns a list of its own, so changing it does not change the path. Each read builds the whole
// list again, so a loop over the corners should read the property once and keep the result.
std::vector<Vector3> PathCorners(const engine::NavMeshPath* p) {
    return p->corners();
}
engine::NavMeshPathStatus PathStatus(const engine::NavMeshPath* p) {
    return p->status();
}
// Returns the name as a string of its own, which stays valid whatever happens to the clip.
std::string ClipName(const engine::AudioClip* c) {
    return c->name();
}
float ClipLength(const engine::AudioClip* c) {
    return c->length();
}
// Calls Play with the state alone and so leaves the layer to the engine's default. A member
// pointer would lose that default, hence a separate function for the short call.
void PlayState(engine::Animator* a, std::string_view state) {
    a->Play(state);
}
void PlayStateOnLayer(engine::Animator* a, std::string_view state, int layer) {
    a->Play(state, layer);
}
// Fixes the call to a state and a duration; anything else CrossFade can take stays at its default
// and is out of a script's reach.
void CrossFadeState(engine::Animator* a, std::string_view state, float seconds) {
    a->CrossFade(state, seconds);
}
// Calls Stop without arguments, so a script has no way to pass any.
void StopAll(engine::Animator* a) {
    a->Stop();
}
std::string MaterialName(const engine::Material* m) {
    return m->name();
}
int SocketHandle(const engine::TcpSocket* s) {
    return s->Handle();
}
bool SocketConnected(const engine::TcpSocket* s) {
    return s->IsConnected();
}
bool SocketClosed(const engine::TcpSocket* s) {
    return s->IsClosed();
}
}  // namespace

// The centre and the extents are the stored fields; size, min and max are worked out from them and
// have no setter. To resize a box, a script changes extents.
void Lua_engine_Bounds::reg(lua_State* L) {
    using B = engine::Bounds;
    ValueClass<B>(L, "engine.Bounds")
        .Ctor<>()
        .Property<&B::center>("center")
        .Property<&B::extents>("extents")
        .FreeProperty<&BoundsSize, nullptr>("size")
        .FreeProperty<&BoundsMin, nullptr>("min")
        .FreeProperty<&BoundsMax, nullptr>("max")
        .Finish();
}

// The point, normal and distance are plain fields of the record, while transform comes from a
// member function and so needs HitTransform as its getter.
void Lua_engine_RaycastHit::reg(lua_State* L) {
    using H = engine::RaycastHit;
    ValueClass<H>(L, "engine.RaycastHit")
        .Ctor<>()
        .Property<&H::point>("point")
        .Property<&H::normal>("normal")
        .Property<&H::distance>("distance")
        .FreeProperty<&HitTransform, nullptr>("transform")
        .Finish();
}

// The Lua name has an AI part that the C++ namespace lacks, as with the other navigation types
// here, so scripts have to use the longer name.
void Lua_engine_NavMeshHit::reg(lua_State* L) {
    using H = engine::NavMeshHit;
    ValueClass<H>(L, "engine.AI.NavMeshHit")
        .Ctor<>()
        .Property<&H::position>("position")
        .Property<&H::normal>("normal")
        .Property<&H::distance>("distance")
        .Property<&H::mask>("mask")
        .Property<&H::hit>("hit")
        .Finish();
}

// An Enum chain ends with its last Value and takes no Finish, unlike the class builders.
void Lua_engine_NavMeshPathStatus::reg(lua_State* L) {
    using S = engine::NavMeshPathStatus;
    Enum<S>(L, "engine.AI.NavMeshPathStatus")
        .Value(S::PathComplete, "PathComplete")
        .Value(S::PathPartial, "PathPartial")
        .Value(S::PathInvalid, "PathInvalid");
}

// Scripts can create a path themselves. Its corners and status have no setters, and ClearCorners
// is the one change to a path that this entry offers.
void Lua_engine_NavMeshPath::reg(lua_State* L) {
    using P = engine::NavMeshPath;
    Class<P>(L, "engine.AI.NavMeshPath")
        .Ctor<>()
        .Method<&P::ClearCorners>("ClearCorners")
        .FreeProperty<&PathCorners, nullptr>("corners")
        .FreeProperty<&PathStatus, nullptr>("status")
        .Finish();
}

// Raycast is registered with Out because it also gives a result through one of its parameters, in
// addition to its return value. As a class derived from Component it can be looked up with
// GetComponent on any object that carries one.
void Lua_engine_NavMeshAgent::reg(lua_State* L) {
    using A = engine::NavMeshAgent;
    Class<A>(L, "engine.AI.NavMeshAgent")
        .Base<engine::Component>()
        .Method<&A::Warp>("Warp")
        .Method<&A::CalculatePath>("CalculatePath")
        .Method<&A::Raycast, Out<1>>("Raycast")
        .Property<&A::areaMask, &A::SetAreaMask>("areaMask")
        .Property<&A::updatePosition, &A::SetUpdatePosition>("updatePosition")
        .Property<&A::isOnNavMesh, nullptr>("isOnNavMesh")
        .Property<&A::nextPosition, nullptr>("nextPosition")
        .Finish();
}

// No constructor is registered, so a script that needs a new clip goes through Create. Name and
// length can be read but not set.
void Lua_engine_AudioClip::reg(lua_State* L) {
    using C = engine::AudioClip;
    Class<C>(L, "engine.AudioClip")
        .Method<&C::Create>("Create")
        .FreeProperty<&ClipName, nullptr>("name")
        .FreeProperty<&ClipLength, nullptr>("length")
        .Finish();
}

// Settings such as clip and volume go through the engine's setters rather than straight into
// fields, so the source can act on a change. isPlaying has no setter: playback is controlled by
// the Play, Stop and Pause functions.
void Lua_engine_AudioSource::reg(lua_State* L) {
    using S = engine::AudioSource;
    Class<S>(L, "engine.AudioSource")
        .Base<engine::Component>()
        .Method<&S::Play>("Play")
        .Method<&S::PlayDelayed>("PlayDelayed")
        .Method<&S::Stop>("Stop")
        .Method<&S::Pause>("Pause")
        .Method<&S::UnPause>("UnPause")
        .Property<&S::clip, &S::SetClip>("clip")
        .Property<&S::volume, &S::SetVolume>("volume")
        .Property<&S::mute, &S::SetMute>("mute")
        .Property<&S::loop, &S::SetLoop>("loop")
        .Property<&S::time, &S::SetTime>("time")
        .Property<&S::isPlaying, nullptr>("isPlaying")
        .Finish();
}

// OVL picks the AddKey that takes two floats and returns an int; other forms of it are not offered
// to scripts. The length has no setter and is changed by adding or removing keys.
void Lua_engine_AnimationCurve::reg(lua_State* L) {
    using C = engine::AnimationCurve;
    ValueClass<C>(L, "engine.AnimationCurve")
        .Ctor<>()
        .Method<&C::Linear>("Linear")
        .Method<&C::Constant>("Constant")
        .Method<&C::EaseInOut>("EaseInOut")
        .Method<&C::Evaluate>("Evaluate")
        .Overloads<Fn<OVL(int(float, float), C::AddKey)>>("AddKey")
        .Method<&C::RemoveKey>("RemoveKey")
        .Property<&C::length, nullptr>("length")
        .Finish();
}

// Play, CrossFade and Stop are registered as extensions, that is, free functions whose first
// parameter is the animator. A call of Play with "Run" goes to PlayState, and one with "Run" and 1
// goes to PlayStateOnLayer.
void Lua_engine_Animator::reg(lua_State* L) {
    using A = engine::Animator;
    Class<A>(L, "engine.Animator")
        .Base<engine::Component>()
        .ExtensionOverloads<Fn<&PlayState>, Fn<&PlayStateOnLayer>>("Play")
        .Extension<&CrossFadeState>("CrossFade")
        .Extension<&StopAll>("Stop")
        .Method<&A::SetTrigger>("SetTrigger")
        .Method<&A::ResetTrigger>("ResetTrigger")
        .Method<&A::IsTriggerSet>("IsTriggerSet")
        .Method<&A::IsInTransition>("IsInTransition")
        .Property<&A::layerCount, nullptr>("layerCount")
        .Finish();
}

// GetColor and SetColor are pinned to the forms that take the property by name. The const in the
// signature of GetColor is part of the member's type, and without it OVL would not match.
void Lua_engine_Material::reg(lua_State* L) {
    using M = engine::Material;
    using SV = std::string_view;
    Class<M>(L, "engine.Material")
        .Method<&M::Instantiate>("Instantiate")
        .Method<&M::GetFloat>("GetFloat")
        .Method<&M::SetFloat>("SetFloat")
        .Method<&M::GetInt>("GetInt")
        .Method<&M::SetInt>("SetInt")
        .Method<&M::GetVector>("GetVector")
        .Method<&M::SetVector>("SetVector")
        .Overloads<Fn<OVL(engine::Color(SV) const, M::GetColor)>>("GetColor")
        .Overloads<Fn<OVL(void(SV, const engine::Color&), M::SetColor)>>("SetColor")
        .Method<&M::HasProperty>("HasProperty")
        .Method<&M::EnableKeyword>("EnableKeyword")
        .Method<&M::DisableKeyword>("DisableKeyword")
        .Method<&M::IsKeywordEnabled>("IsKeywordEnabled")
        .FreeProperty<&MaterialName, nullptr>("name")
        .Property<&M::shader, &M::SetShader>("shader")
        .Property<&M::renderQueue, &M::SetRenderQueue>("renderQueue")
        .Finish();
}

void Lua_engine_TcpSocket::reg(lua_State* L) {
    // The connection a client socket runs on: scripts read its state and hand it back, nothing
    // more (its operations belong to the socket's own threads).
    Class<engine::TcpSocket>(L, "engine.Net.TcpSocket")
        .FreeProperty<&SocketHandle, nullptr>("Handle")
        .FreeProperty<&SocketConnected, nullptr>("Connected")
        .FreeProperty<&SocketClosed, nullptr>("Closed")
        .Finish();
}

void Lua_engine_RuntimeAnimatorController::reg(lua_State* L) {
    using C = engine::RuntimeAnimatorController;
    Class<C>(L, "engine.RuntimeAnimatorController").Ctor<>().Property<&C::name>("name").Finish();
}

// No constructor is registered, so scripts can only work with tracks that the host hands them.
void Lua_engine_TrackAsset::reg(lua_State* L) {
    using T = engine::TrackAsset;
    Class<T>(L, "engine.Timeline.TrackAsset").Property<&T::name>("name").Finish();
}

// Lets scripts look into a bundle but neither open nor unload one, since no such function is
// registered. Both path and loaded are without setters.
void Lua_engine_AssetBundle::reg(lua_State* L) {
    using B = engine::AssetBundle;
    Class<B>(L, "engine.AssetBundle")
        .Method<&B::GetAllAssetNames>("GetAllAssetNames")
        .Method<&B::GetAllScenePaths>("GetAllScenePaths")
        .Method<&B::Contains>("Contains")
        .Property<&B::path, nullptr>("path")
        .Property<&B::loaded, nullptr>("loaded")
        .Finish();
}

// Adds no members of its own. The entry places the class under AsyncOperation, so a script holding
// a scene load uses the members registered there.
void Lua_engine_SceneLoadOperation::reg(lua_State* L) {
    Class<engine::SceneLoadOperation>(L, "engine.SceneLoadOperation").Base<engine::AsyncOperation>().Finish();
}

// AddComponent with this class fails with the text given here, yet GetComponent with it is useful:
// IsA accepts derived classes, so it finds the first live mesh or skinned mesh renderer whose own
// class is registered with Lua.
void Lua_engine_Renderer::reg(lua_State* L) {
    using R = engine::Renderer;
    Class<R>(L, "engine.Renderer")
        .Base<engine::Component>()
        .NotCreatable("is an abstract base (a scene adds a mesh or skinned mesh renderer)")
        .Property<&R::sharedMaterial, &R::SetSharedMaterial>("sharedMaterial")
        .Property<&R::sharedMaterials, &R::SetSharedMaterials>("sharedMaterials")
        .Property<&R::materialCount, nullptr>("materialCount")
        .Property<&R::lightmapIndex>("lightmapIndex")
        .Property<&R::isVisible, nullptr>("isVisible")
        .Property<&R::isPartOfStaticBatch, nullptr>("isPartOfStaticBatch")
        .Finish();
}

}  // namespace QM::Lua
