/*
 * Declares, for each engine class or enum that scripts can see, an empty struct whose single
 * static function registers that type with a Lua state. The structs hold no data and serve only as
 * names to call reg on, so no object of them is needed. The wrapper sources include this header
 * and define the functions, where a body opens a builder such as Class, ValueClass or Enum, names
 * the Lua type and chains its members. A new type needs an entry here, a definition of its reg in
 * a wrapper source and a call to it.
 */
#pragma once
// Wrappers of the stand-in engine's classes (the engine list), one reg per class.

#include <lua.hpp>

namespace QM::Lua {

// The argument is used as the struct's name unchanged, so an entry has to spell out the full name,
// prefix included. The expansion already ends in a semicolon, which is why the entries below have
// none. The macro is undefined after the list so that it does not leak into the sources that
// include this header. An entry alone compiles even if its reg is defined nowhere; the gap shows
// up at link time, once something calls it.
#define QM_LUA_WRAPPER(Name)           \
    struct Name {                      \
        static void reg(lua_State* L); \
    };

// Value types.
QM_LUA_WRAPPER(Lua_engine_Vector2)
QM_LUA_WRAPPER(Lua_engine_Vector3)
QM_LUA_WRAPPER(Lua_engine_Vector4)
QM_LUA_WRAPPER(Lua_engine_Quaternion)
QM_LUA_WRAPPER(Lua_engine_Color)
// Scene objects.
QM_LUA_WRAPPER(Lua_engine_Object)
QM_LUA_WRAPPER(Lua_engine_GameObject)
QM_LUA_WRAPPER(Lua_engine_Component)
QM_LUA_WRAPPER(Lua_engine_Transform)
QM_LUA_WRAPPER(Lua_engine_UIEvent)
// Application, time, scenes, input.
QM_LUA_WRAPPER(Lua_engine_RuntimePlatform)
QM_LUA_WRAPPER(Lua_engine_Application)
QM_LUA_WRAPPER(Lua_engine_Time)
QM_LUA_WRAPPER(Lua_engine_AsyncOperation)
QM_LUA_WRAPPER(Lua_engine_LoadSceneMode)
QM_LUA_WRAPPER(Lua_engine_Scene)
QM_LUA_WRAPPER(Lua_engine_SceneManager)
QM_LUA_WRAPPER(Lua_engine_KeyCode)
QM_LUA_WRAPPER(Lua_engine_Input)
QM_LUA_WRAPPER(Lua_engine_Screen)
QM_LUA_WRAPPER(Lua_engine_Camera)
QM_LUA_WRAPPER(Lua_engine_RectTransform)
// Rendering values: rays, textures, render textures, the engine-wide shader state.
QM_LUA_WRAPPER(Lua_engine_Ray)
QM_LUA_WRAPPER(Lua_engine_Asset)
QM_LUA_WRAPPER(Lua_engine_TemplateAsset)
QM_LUA_WRAPPER(Lua_engine_Sprite)
QM_LUA_WRAPPER(Lua_engine_Texture)
QM_LUA_WRAPPER(Lua_engine_RenderTextureFormat)
QM_LUA_WRAPPER(Lua_engine_RenderTexture)
QM_LUA_WRAPPER(Lua_engine_Shader)
QM_LUA_WRAPPER(Lua_engine_Material)
QM_LUA_WRAPPER(Lua_engine_Renderer)
// Scene values and components the own classes' members take or give.
QM_LUA_WRAPPER(Lua_engine_Bounds)
QM_LUA_WRAPPER(Lua_engine_RaycastHit)
QM_LUA_WRAPPER(Lua_engine_NavMeshHit)
QM_LUA_WRAPPER(Lua_engine_NavMeshPathStatus)
QM_LUA_WRAPPER(Lua_engine_NavMeshPath)
QM_LUA_WRAPPER(Lua_engine_NavMeshAgent)
QM_LUA_WRAPPER(Lua_engine_AudioClip)
QM_LUA_WRAPPER(Lua_engine_AudioSource)
QM_LUA_WRAPPER(Lua_engine_AnimationCurve)
QM_LUA_WRAPPER(Lua_engine_Animator)
QM_LUA_WRAPPER(Lua_engine_TcpSocket)
QM_LUA_WRAPPER(Lua_engine_RuntimeAnimatorController)
QM_LUA_WRAPPER(Lua_engine_TrackAsset)
QM_LUA_WRAPPER(Lua_engine_AssetBundle)
QM_LUA_WRAPPER(Lua_engine_SceneLoadOperation)
// Interface toolkit.
QM_LUA_WRAPPER(Lua_engine_EventSystem)
QM_LUA_WRAPPER(Lua_engine_BaseEventData)
QM_LUA_WRAPPER(Lua_engine_PointerEventData)
QM_LUA_WRAPPER(Lua_engine_Button)
QM_LUA_WRAPPER(Lua_engine_Button_ButtonClickedEvent)
QM_LUA_WRAPPER(Lua_engine_Scrollbar)
QM_LUA_WRAPPER(Lua_engine_Scrollbar_Direction)
QM_LUA_WRAPPER(Lua_engine_Scrollbar_ScrollEvent)
QM_LUA_WRAPPER(Lua_engine_UIBehaviour)
QM_LUA_WRAPPER(Lua_engine_Selectable)
QM_LUA_WRAPPER(Lua_engine_Graphic)
QM_LUA_WRAPPER(Lua_engine_Image)
QM_LUA_WRAPPER(Lua_engine_Text)
QM_LUA_WRAPPER(Lua_engine_NavigationMode)
QM_LUA_WRAPPER(Lua_engine_Navigation)
QM_LUA_WRAPPER(Lua_engine_ColorBlock)
QM_LUA_WRAPPER(Lua_engine_SpriteState)
QM_LUA_WRAPPER(Lua_engine_AnimationTriggers)
QM_LUA_WRAPPER(Lua_engine_UIVertex)
QM_LUA_WRAPPER(Lua_engine_RenderMode)
QM_LUA_WRAPPER(Lua_engine_Canvas)
QM_LUA_WRAPPER(Lua_engine_EventType)
QM_LUA_WRAPPER(Lua_engine_Event)
// The tweening library.
QM_LUA_WRAPPER(Lua_engine_Ease)
QM_LUA_WRAPPER(Lua_engine_PathType)
QM_LUA_WRAPPER(Lua_engine_PathMode)
QM_LUA_WRAPPER(Lua_engine_Tween)
QM_LUA_WRAPPER(Lua_engine_Tweener)
QM_LUA_WRAPPER(Lua_engine_Sequence)
QM_LUA_WRAPPER(Lua_engine_PathTweener)
QM_LUA_WRAPPER(Lua_engine_TweenParams)
QM_LUA_WRAPPER(Lua_engine_TweenShortcuts)
QM_LUA_WRAPPER(Lua_engine_TweenAnimationComponentBase)

#undef QM_LUA_WRAPPER

}  // namespace QM::Lua
