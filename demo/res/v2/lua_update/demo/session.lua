-- demo/session: a short session of the game, played by the scripts once the update is done:
-- the start level from the downloaded bundles, the player walking by auto-pathing, the world
-- streaming in across the border, a chat line through the game server, an interface action.
-- Every step prints one line; the last line sums the session up and the game quits.
local S = {}

local function say(fmt, ...) print("[demo] " .. string.format(fmt, ...)) end
local function vec(v) return string.format("(%.2f, %.2f, %.2f)", v.x, v.y, v.z) end

-- Waits (a frame at a time) until cond() holds or `frames` frames went by; true when it held.
local function waitFrames(cond, frames)
  for _ = 1, frames do
    if cond() then return true end
    Yield(0)
  end
  return cond()
end

-- The game server answers in real time while frames run unpaced: network waits allow many frames.
local kNetFrames = 200000

local passed, failed = {}, {}
local function step(name, ok, fmt, ...)
  if ok then passed[#passed + 1] = name else failed[#failed + 1] = name end
  say("%s %s: " .. fmt, ok and "step" or "FAILED step", name, ...)
  return ok
end

local function loadStartLevel(util)
  local done
  util:LoadScene("demo_start", engine.LoadSceneMode.Additive, function(ok) done = ok end)
  waitFrames(function() return done ~= nil end, 600)
  local level = engine.GameObject.Find("DemoLevel")
  return step("scene", done == true and level ~= nil,
              "\"demo_start\" loaded from the downloaded bundles (%d scenes loaded)",
              engine.SceneManager.sceneCount)
end

local function walkByAutoPathing(mover)
  local target = {x = 12, y = 0, z = 6}
  local started, ended = false, nil
  mover.OnAutoPathingStart = function() started = true end
  mover.OnAutoPathingEnd = function() ended = true end
  local asked = mover:AutoPathing(target, 0, 0)
  waitFrames(function() return ended ~= nil end, 900)
  local p = mover.transform.position
  local dx, dz = p.x - target.x, p.z - target.z
  return step("walk", asked == true and started and ended == true and dx * dx + dz * dz < 1.0,
              "the player walked by auto-pathing around the wall to %s (asked for %s)", vec(p), vec(target))
end

local function streamAcrossTheBorder(mgr, player, mover)
  local ended
  mgr.middleSceneLoadEnd = function(path, ok) ended = ok end
  -- The border trigger: the east edge of the start level.
  local gate = {x = 19, y = 0, z = 6}
  mover.OnAutoPathingEnd = nil
  mover:AutoPathing(gate, 0, 0)
  local crossed = waitFrames(function() return player.transform.position.x >= 17 end, 900)
  if crossed then mgr:LoadMiddleScene("Assets/Res/Scenes/demo_middle.scene", player, "Assets/Res/Scenes/demo_start.scene", 1, 2) end
  waitFrames(function() return ended ~= nil end, 600)
  local middle = engine.GameObject.Find("scene_middle")
  return step("streaming", crossed and ended == true and middle ~= nil and mgr.Status == QM.SceneStatus.TwoScenes,
              "crossing the border at x = %.2f streamed \"demo_middle\" in (status %d, two scenes)",
              player.transform.position.x, mgr.Status)
end

local function chat(net, ui)
  local field = ui.field
  local echoed
  net.onLine = function(text)
    if string.sub(text, 1, 9) == "echo:say " then echoed = text end
  end
  field.text = "hello #item(Sword)#h #IMG(icon_sword)#img"
  local line = field:GetTotalText()
  net.send("say " .. line)
  waitFrames(function() return echoed ~= nil end, kNetFrames)
  if echoed then ui.log.text = echoed end
  return step("chat", echoed == "echo:say " .. line,
              "the chat line \"%s\" went to the game server as a frame and its echo shows in the chat log",
              line)
end

local function interfaceAction(ui)
  local actor = ui.badge:GetComponent(olvex.Actor)
  local landed = false
  actor:AddMethodToCacheByName("landed", function() landed = true end)
  local from = ui.badge.transform.localPosition
  local started = actor:RunActionTemplate("badge_hop")
  waitFrames(function() return landed end, 120)
  local p = ui.badge.transform.localPosition
  return step("action", started and landed and math.abs(p.x - from.x - 200) < 0.5,
              "the action template \"badge_hop\" moved the interface badge from %s to %s", vec(from), vec(p))
end

local function sayBye(net)
  local bye = false
  net.onLine = function(text) bye = bye or text == "echo:bye" end
  net.send("bye")
  return waitFrames(function() return bye end, kNetFrames)
end

function S.run(net)
  LuaCoroutine.Start(function()
    local host = engine.GameObject("demo_world")
    engine.Object.KeepAcrossSceneLoads(host)
    local util = host:AddComponent(QM.SceneUtil)
    local mgr = host:AddComponent(QM.BigWorldManager)
    if loadStartLevel(util) then
      Yield(0)  -- the level's navigation data builds as it starts
      local player = engine.GameObject.Find("mainPlayer")
      local mover = player:GetComponent(QM.MoveControllerWithAgent)
      player.transform.position = {x = 0, y = 0, z = -10}
      mover:Warp()
      local placed = mover:GetNextWalkPosition({x = 12, y = 0, z = 6}, Tovel.out)
      step("player", placed, "the player stands on the navigation mesh at %s", vec(player.transform.position))
      if placed and walkByAutoPathing(mover) then streamAcrossTheBorder(mgr, player, mover) end
    end
    local canvas = engine.GameObject.Find("demo_ui")
    local ui = canvas and {
      field = canvas.transform:Find("chat_input").gameObject:GetComponent(QM.ExtInputField),
      log = canvas.transform:Find("chat_log").gameObject:GetComponent(QM.ExtText),
      badge = canvas.transform:Find("badge").gameObject,
    }
    if ui then
      chat(net, ui)
      interfaceAction(ui)
    else
      step("interface", false, "no demo_ui canvas")
    end
    sayBye(net)
    say("session: %d steps passed, %d failed%s; %d frames", #passed, #failed,
        #failed > 0 and (" (" .. table.concat(failed, ", ") .. ")") or "", engine.Time.frameCount)
    engine.Application.Quit()
  end)
end

return S
