// Wrappers of the own list's class-library string and the package entries
// whose stand-ins exist: the camera rig's brain and virtual camera, and the video package's media
// player, display graphic, media-player event and its event types.

#include "engine/device/video_player.h"
#include "engine/render/renderer.h"
#include "engine/timeline/camera_rig.h"
#include "engine/ui/image.h"
#include "script/adapters/custom_callbacks.h"
#include "script/bindings/custom/custom_classes.h"
#include "script/bindings/custom/string_class.h"
#include "script/bindings/wrap.h"

namespace QM::Lua {
namespace {
using engine::MediaPlayer;

// Taking the text by value and returning it already yields a separate string with equal contents,
// which is all that Copy needs.
std::string CopyText(std::string s) {
    return s;
}

// Returns a shared pointer, so a script that keeps the event object shares its ownership instead
// of holding a bare address inside the player.
std::shared_ptr<MediaPlayer::Event> PlayerEvents(MediaPlayer* p) {
    return p->sharedEvents();
}
// Without a callback there is nobody to receive the frame, so it returns false and never asks the
// player. Otherwise the result is the player's own answer, and the texture comes through the
// callback, which the captured shared pointer keeps alive until the player drops the function.
bool ExtractFrame(MediaPlayer* p, double seconds, std::shared_ptr<Custom::Video_ExtractFrameHandler> done) {
    if (!done) return false;
    return p->ExtractFrameAsync(seconds, [done](std::shared_ptr<engine::Texture> t) { (*done)(std::move(t)); });
}
// Stores the listener under the address of the callback object, because two lambdas cannot be
// compared when one has to be removed. The lambda also owns that object, so while the listener is
// registered its address cannot be reused by another callback and the key stays unique. A null
// callback adds nothing.
void AddPlayerListener(MediaPlayer::Event* e, std::shared_ptr<Custom::Video_MediaPlayerEventAction> cb) {
    if (!cb) return;
    const void* key = cb.get();
    e->AddListener([cb](MediaPlayer* p, MediaPlayer::EventType t, MediaPlayer::ErrorCode c) { (*cb)(p, t, c); },
                   key);
}
// Matches by object address, so it needs the same callback object that AddPlayerListener received;
// another object wrapping the same Lua function has a different key. Null is ignored.
void RemovePlayerListener(MediaPlayer::Event* e, std::shared_ptr<Custom::Video_MediaPlayerEventAction> cb) {
    if (cb) e->RemoveListenerByKey(cb.get());
}
// The noise part of a camera is optional. Reading does not create it and reports 0 when it is
// absent.
float NoiseAmplitude(const engine::VirtualCamera* c) {
    return c->noise ? c->noise->amplitudeGain : 0.0f;
}
// Creates the noise part on the first write, even when the value is 0. Setting 1.5 on a camera
// without noise makes a CameraNoise, sets its amplitudeGain to 1.5 and leaves frequencyGain at its
// initial value.
void SetNoiseAmplitude(engine::VirtualCamera* c, float v) {
    if (!c->noise) c->noise = std::make_unique<engine::CameraNoise>();
    c->noise->amplitudeGain = v;
}
// Reads the same optional noise object as NoiseAmplitude, with the same 0 when there is none.
float NoiseFrequency(const engine::VirtualCamera* c) {
    return c->noise ? c->noise->frequencyGain : 0.0f;
}
// Either setter may be the first to create the shared noise object; the other then finds it and
// changes only its own gain.
void SetNoiseFrequency(engine::VirtualCamera* c, float v) {
    if (!c->noise) c->noise = std::make_unique<engine::CameraNoise>();
    c->noise->frequencyGain = v;
}
}  // namespace

// Some script names share one host function: ToLower with ToLowerInvariant, ToUpper with
// ToUpperInvariant, and Compare with CompareOrdinal. Changing one of those functions therefore
// changes both names. Substring, IndexOf and Remove each offer two host functions under one name
// through Overloads, and Format, Concat and Join carry the ParamArray mark for their variable
// arguments.
void Lua_String::reg(lua_State* L) {
    using S = String;
    Class<S>(L, "String")
        .Ctor<std::string>()
        .Method<&S::GetTypeCode>("GetTypeCode")
        .Method<&S::ToCharArray>("ToCharArray")
        .Method<&S::Split>("Split")
        .Overloads<Fn<&S::Substring>, Fn<&S::SubstringLength>>("Substring")
        .Method<&S::Trim>("Trim")
        .Method<&S::TrimStart>("TrimStart")
        .Method<&S::TrimEnd>("TrimEnd")
        .Method<&S::CompareTo>("CompareTo")
        .Method<&S::EndsWith>("EndsWith")
        .Method<&S::IndexOfAny>("IndexOfAny")
        .Overloads<Fn<&S::IndexOf>, Fn<&S::IndexOfFrom>>("IndexOf")
        .Method<&S::LastIndexOf>("LastIndexOf")
        .Method<&S::LastIndexOfAny>("LastIndexOfAny")
        .Method<&S::Contains>("Contains")
        .Method<&S::Normalize>("Normalize")
        .Method<&S::IsNormalized>("IsNormalized")
        .Overloads<Fn<&S::Remove>, Fn<&S::RemoveCount>>("Remove")
        .Method<&S::PadLeft>("PadLeft")
        .Method<&S::PadRight>("PadRight")
        .Method<&S::StartsWith>("StartsWith")
        .Method<&S::Replace>("Replace")
        .Method<&S::ToLower>("ToLower")
        .Method<&S::ToLower>("ToLowerInvariant")
        .Method<&S::ToUpper>("ToUpper")
        .Method<&S::ToUpper>("ToUpperInvariant")
        .Method<&S::Insert>("Insert")
        .Method<&S::Compare>("Compare")
        .Method<&S::Compare>("CompareOrdinal")
        .Method<&S::IsNullOrEmpty>("IsNullOrEmpty")
        .Method<&S::Format, ParamArray>("Format")
        .Method<&CopyText>("Copy")
        .Method<&S::Concat, ParamArray>("Concat")
        .Method<&S::Intern>("Intern")
        .Method<&S::IsInterned>("IsInterned")
        .Method<&S::Join, ParamArray>("Join")
        .Operator<&S::Equal>("op_Equality")
        .Operator<&S::NotEqual>("op_Inequality")
        .Property<&S::kEmpty>("Empty")
        .Property<&S::Length, nullptr>("Length")
        .Indexer<&S::CharAt, nullptr>()
        .Finish();
}

// Assigning ActiveVirtualCamera from a script goes through SetActiveVirtualCamera, so any work the
// host does on a switch is not bypassed.
void Lua_engine_CameraBrain::reg(lua_State* L) {
    using B = engine::CameraBrain;
    Class<B>(L, "engine.CameraBrain")
        .Base<engine::Component>()
        .Property<&B::ActiveVirtualCamera, &B::SetActiveVirtualCamera>("ActiveVirtualCamera")
        .Finish();
}

// Scripts see two plain properties, although the values live in the optional noise object; the
// free functions above hide whether it exists yet.
void Lua_engine_VirtualCamera::reg(lua_State* L) {
    Class<engine::VirtualCamera>(L, "engine.VirtualCamera")
        .Base<engine::Component>()
        .FreeProperty<&NoiseAmplitude, &SetNoiseAmplitude>("NoiseAmplitudeGain")
        .FreeProperty<&NoiseFrequency, &SetNoiseFrequency>("NoiseFrequencyGain")
        .Finish();
}

// Links to Graphic instead of directly to Component, so scripts can treat it as a UI graphic.
// CurrentMediaPlayer is written through SetPlayer.
void Lua_VideoDisplayGraphic::reg(lua_State* L) {
    using D = engine::DisplayGraphic;
    Class<D>(L, "VideoDisplayGraphic")
        .Base<engine::Graphic>()
        .Property<&D::player, &D::SetPlayer>("CurrentMediaPlayer")
        .Property<&D::noDefaultDisplay>("NoDefaultDisplay")
        .Finish();
}

// Playback state such as IsOpen, CurrentTime and Duration is bound with nullptr for the setter, so
// scripts change it through methods like Play and Seek; Loop is the one property without that
// restriction. Events hands out the event object whose listener methods are registered in
// Lua_MediaPlayerEvent.
void Lua_VideoMediaPlayer::reg(lua_State* L) {
    using M = MediaPlayer;
    engine::RegisterVideoComponents();  // scripts add players by type
    Class<M>(L, "VideoMediaPlayer")
        .Base<engine::Component>()
        .Method<&M::OpenMedia>("OpenMedia")
        .Method<&M::CloseMedia>("CloseMedia")
        .Method<&M::Play>("Play")
        .Method<&M::Pause>("Pause")
        .Method<&M::Stop>("Stop")
        .Method<&M::Rewind>("Rewind")
        .Method<&M::Seek>("Seek")
        .Extension<&ExtractFrame>("ExtractFrameAsync")
        .FreeProperty<&PlayerEvents, nullptr>("Events")
        .Property<&M::isOpen, nullptr>("IsOpen")
        .Property<&M::isPlaying, nullptr>("IsPlaying")
        .Property<&M::isFinished, nullptr>("IsFinished")
        .Property<&M::currentTime, nullptr>("CurrentTime")
        .Property<&M::duration, nullptr>("Duration")
        .Property<&M::width, nullptr>("Width")
        .Property<&M::height, nullptr>("Height")
        .Property<&M::mediaPath, nullptr>("MediaPath")
        .Property<&M::loop>("Loop")
        .Finish();
}

// The three TypedEvent arguments follow the order in which the listener lambda above receives
// them: player, event type, error code. A change to the event's signature has to be made in both
// places. Adding and removing go through the keyed helpers, not the event's own methods.
void Lua_MediaPlayerEvent::reg(lua_State* L) {
    using E = MediaPlayer::Event;
    Class<E>(L, "MediaPlayerEvent")
        .TypedEvent<MediaPlayer*, MediaPlayer::EventType, MediaPlayer::ErrorCode>()
        .Ctor<>()
        .Extension<&AddPlayerListener>("AddListener")
        .Extension<&RemovePlayerListener>("RemoveListener")
        .Finish();
}

// Each enumerator needs its own Value line to be reachable by name from scripts. Unlike the Class
// chains, this one ends without a Finish call.
void Lua_MediaPlayerEvent_EventType::reg(lua_State* L) {
    using T = MediaPlayer::EventType;
    Enum<T>(L, "MediaPlayerEvent.EventType")
        .Value(T::MetaDataReady, "MetaDataReady")
        .Value(T::ReadyToPlay, "ReadyToPlay")
        .Value(T::Started, "Started")
        .Value(T::FirstFrameReady, "FirstFrameReady")
        .Value(T::FinishedPlaying, "FinishedPlaying")
        .Value(T::Closing, "Closing")
        .Value(T::Error, "Error");
}

}  // namespace QM::Lua
