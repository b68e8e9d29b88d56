/*
 * Holds a table of named Lua fragments and hands it out by reference, doing no script work of its
 * own. A caller walks the table to paste each fragment into a protected call inside one boot
 * script, then walks it again to look for the line that fragment's name should have printed.
 * Fragments run in table order within one Lua state, so engine-wide settings such as shader
 * globals carry over from one to the next, while their locals do not.
 */
#pragma once
// Script snippets that use, as a game's scripts would, the values and members that reach the
// scripts only through registered classes: each raises (through assert) when something is out of
// reach. Run in-process on the real start-up lists and through qm-client with a boot script.

#include <string>
#include <vector>

namespace qmtest {

// A plain aggregate, so each braced entry in the table fills name first and code second. Both
// pointers refer to string literals, which live for the whole program; nothing here owns or frees
// them.
struct ReachSnippet {
    // Pasted between single quotes in a Lua print call, so a quote, backslash or line break in it
    // would spoil the boot script. It must also be unique, because success is found by text:
    // RenderTextures passes when the output holds "[boot] RenderTextures ok" and a line end.
    const char* name;
    // Becomes the body of a function given to pcall, so a failed assert is reported for this entry
    // and the later ones still run. A syntax error is different: the boot script is compiled as a
    // whole, and one bad fragment stops them all.
    const char* code;
};

// Both walks of a caller see the same entries in the same order, since every call returns the one
// list. Being inline, the function can be included in several source files and they still share
// that list.
inline const std::vector<ReachSnippet>& ReachSnippets() {
    // Built on the first call. Values such as 0.5 and 0.25 are exact in binary and are compared
    // with ==, while 0.473 is not and needs a tolerance. The ray built with direction (0, 0, 4)
    // must come back with z 1, so GetPoint(3) gives z 3 and not 12. WeatherRecords only asks
    // whether _FogInfo exists, so an earlier entry that set it would let the check pass without
    // the blend.
    static const std::vector<ReachSnippet> snippets = {
        {"SkillAimStick", R"(
            local go = engine.GameObject('stick')
            local stick = go:AddComponent(QM.PlayFightJoystick)
            local aim = go:AddComponent(QM.PlayFightJoystickController)
            assert(stick ~= nil and aim ~= nil)
            local seen = nil
            stick.onMove:AddListener(function(v) seen = v end)
            stick.onMove:Invoke(engine.Vector2(0.5, 0))
            assert(seen ~= nil and seen.x == 0.5, 'the stick reports its moves')
        )"},
        {"DownloadableContent", R"(
            local go = engine.GameObject('dlc')
            local dlc = go:AddComponent(QM.ABTools.DlcManager)
            assert(dlc ~= nil and type(dlc.IsInit) == 'boolean')
        )"},
        {"RayOutOfTheResolutionCameras", R"(
            local go = engine.GameObject('cams')
            local cam = go:AddComponent(engine.Camera)
            local d = go:AddComponent(QM.DynamicResolutionBehaviour)
            d.cameraList = {cam}
            local n = 0
            for c in Tovel.iter(d.cameraList) do n = n + 1; assert(c == cam) end
            assert(n == 1, 'the list a script set reads back')
            local hit, ray = d:ScreenPointToWorldRay(engine.Vector3(10, 10, 0), 0)
            assert(hit == true, 'the listed camera casts the ray')
            local dir = ray.direction
            assert(type(ray.origin.x) == 'number' and math.abs(dir.x * dir.x + dir.y * dir.y + dir.z * dir.z - 1) < 1e-4)
            local p = ray:GetPoint(2)
            assert(math.abs(p.z - (ray.origin.z + 2 * ray.direction.z)) < 1e-4)
            local own = engine.Ray(engine.Vector3(0, 0, 0), engine.Vector3(0, 0, 4))
            assert(own.direction.z == 1 and own:GetPoint(3).z == 3)
        )"},
        {"RenderTextures", R"(
            local rt = engine.RenderTexture(64, 32, 16)
            assert(rt.width == 64 and rt.height == 32 and rt.depth == 16)
            local go = engine.GameObject('rt')
            local d = go:AddComponent(QM.DynamicResolutionBehaviour)
            d.renderTexture = rt
            assert(d.renderTexture == rt and d.renderTexture.height == 32)
            local shadow = go:AddComponent(QM.ShadowMapCamera)
            shadow.depthShadowMap = engine.RenderTexture(128, 128, 24, engine.RenderTextureFormat.Depth)
            assert(shadow.depthShadowMap.width == 128)
            assert(shadow.depthShadowMap.format == engine.RenderTextureFormat.Depth)
            shadow.depthCaptureShader = engine.Shader.Find('Hidden/DepthCapture')
            assert(shadow.depthCaptureShader.name == 'Hidden/DepthCapture')
            local t = engine.Texture2D(4, 2)
            assert(t.width == 4 and t.height == 2)
        )"},
        {"CanvasAfterTheFit", R"(
            local go = engine.GameObject('canvas')
            local canvas = go:AddComponent(engine.Canvas)
            local scaler = go:AddComponent(QM.CanvasScaler)
            scaler.scaleFactor = 2
            scaler.enabled = false
            scaler.enabled = true
            assert(canvas.scaleFactor == 2, 'the canvas shows what the fit did')
            assert(canvas.renderMode == engine.RenderMode.ScreenSpaceOverlay and canvas.isRootCanvas)
            assert(type(canvas.referencePixelsPerUnit) == 'number')
        )"},
        {"KeyEventsForTheInputField", R"(
            assert(engine.KeyCode.Delete == 127)
            local e = engine.Event(engine.KeyCode.Delete, 0, 0)
            assert(e.keyCode == engine.KeyCode.Delete and e.type == engine.EventType.KeyDown)
            local go = engine.GameObject('field')
            local field = go:AddComponent(QM.ExtInputField)
            field:ProcessEvent(e)
            local empty = engine.Event()
            assert(empty.keyCode == engine.KeyCode.None)
        )"},
        {"ShaderGlobalsAndKeywords", R"(
            local go = engine.GameObject('weather')
            local w = go:AddComponent(QM.WeatherController)
            w:Rain()
            assert(engine.Shader.IsKeywordEnabled('IS_RAIN'))
            assert(math.abs(engine.Shader.GetGlobalFloat('_RainIntensity') - 0.473) < 1e-6)
            engine.Shader.DisableKeyword('IS_RAIN')
            engine.Shader.SetGlobalFloat('_RainIntensity', 0.25)
            assert(not engine.Shader.IsKeywordEnabled('IS_RAIN'))
            assert(engine.Shader.GetGlobalFloat('_RainIntensity') == 0.25)
            engine.Shader.SetGlobalVector('_WeatherInfo', engine.Vector4(1, 2, 3, 4))
            assert(engine.Shader.GetGlobalVector('_WeatherInfo').w == 4)
        )"},
        {"WeatherRecords", R"(
            local go = engine.GameObject('records')
            local from = go:AddComponent(QM.Weather)
            local to = engine.GameObject('to'):AddComponent(QM.Weather)
            to.StartDistance = 40
            from.StartDistance = 20
            QM.SceneSettingManager.SetWeather(to, 0.5, from)
            assert(engine.Shader.HasGlobal('_FogInfo'), 'the blend wrote the fog')
            assert(to.StartDistance == 40 and type(to.Xid) == 'number')
        )"},
        {"TilesWithoutRanges", R"(
            local go = engine.GameObject('tiles')
            local tiles = go:AddComponent(QM.TileManager)
            local calls = 0
            tiles:__ForeachTiledGameObjects(nil, function() calls = calls + 1 end)
            tiles:__ForeachTiledGameObjects({}, function() calls = calls + 1 end)
            tiles:__ForeachTiledGameObjects({0, 1}, function() calls = calls + 1 end)
            assert(calls == 0, 'no tile is showing')
        )"},
        {"PhotosAndPickedImages", R"(
            local go = engine.GameObject('photo')
            local photo = go:AddComponent(QM.TakePhoto)
            photo.Photo = engine.Texture2D(8, 8)
            assert(photo.Photo.width == 8)
            assert(type(photo.CreateFile) == 'function' and type(QM.TakePhoto.SavePhoto) == 'function')
            local picker = go:AddComponent(QM.ImagePicker)
            picker.OnLoadComplete = function(tex) end
        )"},
        {"CameraControllerEvents", R"(
            local go = engine.GameObject('camera')
            local cc = go:AddComponent(QM.CameraController)
            cc.OnCameraZoomed = function(d) end
            cc.OnMove = function() end
        )"},
    };
    // The closing entries assign callbacks they never invoke, so for those members they prove only
    // that the assignment raises no error.
    return snippets;
}

}  // namespace qmtest
