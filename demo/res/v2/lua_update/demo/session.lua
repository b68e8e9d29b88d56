-- demo/session: a short session of the game, played by the scripts once the update is done:
-- the start level from the downloaded bundles, the player walking by auto-pathing with the
-- follow camera behind, then running under the joystick across the border trigger, which streams
-- the neighbouring scene in; tiles coming into view, a weather change, a chat line typed key by
-- key into the input field and sent through the game server into the chat list, an interface
-- action. Every step prints one line; the last line sums the session up and the game quits.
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

local kStartScene = "Assets/Res/Scenes/demo_start.scene"
local kMiddleScene = "Assets/Res/Scenes/demo_middle.scene"

local function loadStartLevel(util, mgr)
  local done
  util:LoadScene("demo_start", engine.LoadSceneMode.Additive, function(ok) done = ok end)
  waitFrames(function() return done ~= nil end, 600)
  local level = engine.GameObject.Find("DemoLevel")
  -- The level is the active scene: its tiles and weather are found under its name.
  local active = done == true and mgr:SetSceneActive(kStartScene)
  return step("scene", done == true and level ~= nil and active,
              "\"demo_start\" loaded from the downloaded bundles (%d scenes loaded, active scene \"%s\")",
              engine.SceneManager.sceneCount, engine.SceneManager.GetActiveScene().name)
end

-- The follow camera's record: a normal view 10 m from a centre 1.6 m above the player's feet,
-- 30 degrees above the horizon, turning back behind the player as it runs.
local function cameraRecord()
  local p = QM.CameraControllerParameters()
  p.horizontalMoveSpeed, p.verticalMoveSpeed = 10, 10
  p.startAccelerate, p.endAccelerate = 1000, 1000
  p.upAngle, p.downAngle = 60, -30
  p.defaultAngle, p.defaultDistance = 30, 10
  p.minDistance, p.maxDistance = 1, 20
  p.defaultFoV = 60
  p.forwardSpeed, p.backSpeed = 1000, 4
  p.adjustSpeed, p.adjustLimitAngle = 90, 30
  p.toDefaultTime = 1
  p.lookAtFollow, p.coefficient = 1, 5
  p.followMinSpeed, p.followAccelerateMax = 1, 1000
  p.reserverDistance = 0.2
  p.farClipPlane, p.skyboxFarClipPlane, p.nearClipPlane = 300, 1000, 0.3
  p.groundDistance = 0.25
  local normal = QM.CameraZoomParameters()
  normal.type = 1  -- Normal
  normal.centreY = 1.6
  normal.switchDistance = 3
  normal.zoomSpeed = 1
  normal.zoomEndInterval = 0.5
  normal.zoomPower = 1
  normal.fov = 60
  p:AddCameraZoomParameters(normal)
  return p
end

local function followCamera(player)
  local camObj = engine.GameObject.Find("Main Camera")
  local cam = camObj and camObj:GetComponent(QM.CameraController)
  if cam == nil then return nil end
  cam:SetControllerParameters(cameraRecord(), true)
  cam:BindPlayer(player)
  cam:FollowPlayerImmidiate()
  cam.AdjustToBack = true
  return cam
end

-- The camera stands behind the player: its distance to the centre is the record's, and seen from
-- above it lies against the player's facing.
local function cameraBehind(cam, player)
  local c, p = cam.transform.position, player.transform.position
  local f = player.transform.forward
  local bx, bz = c.x - p.x, c.z - p.z
  local flat = math.sqrt(bx * bx + bz * bz)
  local fl = math.sqrt(f.x * f.x + f.z * f.z)
  local behind = flat > 0 and fl > 0 and -(bx * f.x + bz * f.z) / (flat * fl) or -1
  local angle = math.deg(math.acos(math.max(-1, math.min(1, behind))))
  local distance = cam:GetDistanceToCenter()
  return step("camera", cam.IsBindPlayer and math.abs(distance - 10) < 0.5 and angle < 20 and c.y > p.y + 3,
              "the follow camera stands behind the player at %s, %.2f m from the centre, %.1f degrees off the player's back",
              vec(c), distance, angle)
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

-- The border between the start level and its eastern neighbour: a streaming trigger out of
-- level-object data, its forward axis pointing back into the start level.
local function borderTrigger(host, mgr, player)
  local triggers = host:AddComponent(QM.TriggerManager)
  triggers.MainPlayer = player
  local go = engine.GameObject("border")
  go:AddComponent(QM.TriggerReceiver)
  local trigger = go:AddComponent(QM.BigWorldTrigger)
  trigger.BigWorldMgr = mgr
  trigger.TriggerManager = triggers
  local yaw = math.rad(-90)
  local ok = trigger:OnImportData({
    xid = 7001, position = {18, 0, -2.5}, rotation = {0, math.sin(yaw / 2), 0, math.cos(yaw / 2)},
    scale = {1, 1, 1}, hasTrigger = true, triggerType = "Box", triggerCenter = {0, 1, 0},
    triggerSize = {35, 4, 4}, isRotate = true,
    outsideScene = "Assets/Res/Scenes/demo_east.scene", outsideDungeon = 2, middleScene = kMiddleScene,
    insideScene = kStartScene, insideDungeon = 1, switchTime = 2, skyboxChangeType = 0,
    skyboxEndTransparent = 0, skyboxOffsetY = 30,
  })
  return ok and trigger or nil
end

-- The movement stick's radius on the screen (the touch canvas's "Joystick").
local kStickRadius = 100

-- Holds a finger on the stick, pushed toward the world direction `yaw` (degrees, 0 = +z) as the
-- camera sees it, until stop() holds or `frames` frames went by; answers the frames it ran.
local function runWithJoystick(cam, player, yaw, stop, frames)
  -- The stick's centre on the overlay canvas is its position in screen pixels.
  local stick = engine.GameObject.Find("Joystick").transform.position
  local function push()
    local c, p = cam.transform.position, player.transform.position
    local a = math.rad(yaw) - math.atan(p.x - c.x, p.z - c.z)
    return {x = stick.x + math.sin(a) * kStickRadius, y = stick.y + math.cos(a) * kStickRadius}
  end
  engine.Input.InjectTouchBegin(1, push())
  local n = 0
  while n < frames and not stop() do
    Yield(0)
    n = n + 1
    engine.Input.InjectTouchMove(1, push())
  end
  engine.Input.InjectTouchEnd(1)
  Yield(0)
  return n
end

local function joystickAcrossTheBorder(host, mgr, cam, player)
  local started, ended
  mgr.middleSceneLoadStart = function(path) started = path end
  mgr.middleSceneLoadEnd = function(path, ok) ended = ok end
  local trigger = borderTrigger(host, mgr, player)
  Yield(0)  -- the trigger and its manager start
  local motor = player:GetComponent(QM.PlayerController)
  motor.RunSpeed = 5
  local from = player.transform.position
  local ran = 0
  local running = false
  if trigger then
    ran = runWithJoystick(cam, player, 90, function()
      running = running or motor.IsJoystickMoving
      return started ~= nil
    end, 600)
  end
  local to = player.transform.position
  -- The camera kept following: it stays near its distance from the moving centre.
  local c = cam.transform.position
  local followed = math.abs(cam:GetDistanceToCenter() - 10) < 1.5 and math.abs(c.x - to.x) < 10
  step("joystick", trigger ~= nil and running and to.x - from.x > 3 and math.abs(to.z - from.z) < 1.5 and followed,
       "the joystick ran the player east from %s to %s in %d frames, the camera following to %s",
       vec(from), vec(to), ran, vec(c))
  waitFrames(function() return ended ~= nil end, 600)
  local middle = engine.GameObject.Find("scene_middle")
  return step("streaming", started ~= nil and ended == true and middle ~= nil and mgr.Status == QM.SceneStatus.TwoScenes,
              "the border trigger at x = %.2f streamed \"demo_middle\" in (status %d, %d scenes loaded)",
              player.transform.position.x, mgr.Status, engine.SceneManager.sceneCount)
end

-- Tiles around the player: a 3 x 3 square of the level's 10 m tiles, loaded from their templates.
-- The keys of the tiles whose objects are shown.
local function shownTiles(tiles)
  local keys, n = {}, 0
  tiles:ForeachTiledGameObjects(function(idx, lv, go, info)
    if not keys[idx] then n = n + 1 end
    keys[idx] = true
  end)
  return keys, n
end

local function startTiles(player)
  local root = engine.GameObject.Find("Tiles")
  local tiles = root and root:GetComponent(QM.TileManager)
  if tiles == nil then return nil end
  local state = {tiles = tiles, moves = 0}
  tiles.VisibleSize = 3
  tiles.onCenterPointChange = function(x, z) state.moves = state.moves + 1 end
  tiles:OnEnterDungeon(player, false, 1)  -- the first square loads at once
  state.first, state.firstCount = shownTiles(tiles)
  local _, x, z = tiles:PositionToIndex(player.transform.position)
  state.start = string.format("(%d, %d)", x, z)
  state.moves = 0
  return state
end

local function tilesInView(state, player)
  if state == nil then return step("tiles", false, "no tile manager in the level") end
  -- The centre follows the player once a second of game time; the tiles entering the square
  -- load asynchronously. Wait until the square around the player's tile is all shown.
  local tiles = state.tiles
  local _, x, z = tiles:PositionToIndex(player.transform.position)
  local function inSquare(key)
    local kx, kz = key % tiles.MaxNumX, key // tiles.MaxNumX
    return math.abs(kx - x) <= 1 and math.abs(kz - z) <= 1
  end
  local keys, count
  local settled = waitFrames(function()
    keys, count = shownTiles(tiles)
    if count ~= 9 then return false end
    for key in pairs(keys) do if not inSquare(key) then return false end end
    return true
  end, 600)
  local entered = 0
  for key in pairs(keys) do if not state.first[key] then entered = entered + 1 end end
  local rock = engine.GameObject.Find(string.format("tile_%d_rock", x + z * tiles.MaxNumX))
  -- How often the centre moved depends on the phase of its once-a-second check: not printed.
  return step("tiles", state.firstCount == 9 and settled and entered > 0 and state.moves > 0 and rock ~= nil,
              "%d tiles in view around tile %s at the start; the centre followed the player to tile (%d, %d), bringing %d new tiles into view (%d shown)",
              state.firstCount, state.start, x, z, entered, count)
end

local function weatherChange(cam)
  local loads = {}
  QM.SceneSettingManager.onWeatherLoad = function(go) loads[#loads + 1] = go and go.name or "none" end
  QM.SceneSettingManager.SetSceneSetting(6001, cam.gameObject, 0, nil)
  local before = QM.SceneSettingManager.GetCurrentWeatherGameObject()
  local beforeName = before and before.name or "none"
  QM.SceneSettingManager.ChangeWeather(6003, 1)
  local settings = QM.SceneSettingManager.GetCurrentSceneSetting()
  -- The blend runs a second of game time; then only the new weather is left under the settings.
  local blended = waitFrames(function() return settings.transform.childCount == 1 end, 90)
  local now = QM.SceneSettingManager.GetCurrentWeatherGameObject()
  local nowName = now and now.name or "none"
  return step("weather", beforeName == "6001_sunny" and nowName == "6003_rain" and blended and
                         QM.SceneSettingManager.GetWeatherXid() == 6003 and #loads == 2,
              "the weather changed from \"%s\" to \"%s\" (weather %d) over a second",
              beforeName, nowName, QM.SceneSettingManager.GetWeatherXid())
end

-- The chat list: a recycling scroll list whose rows the script fills from its lines.
local function chatList(ui)
  local list = ui.log
  local lines = {}
  list.content = list.transform:Find("content"):GetComponent(engine.RectTransform)
  list.horizontal, list.vertical = false, true
  list.prefabPool.prefabName = "Assets/Res/UI/prefab/chat_row.prefab"
  list.OnUpdateItemForDelegate = function(item, index)
    item:GetComponent(QM.ExtText).text = lines[index + 1]
  end
  return {
    lines = lines,
    add = function(text)
      lines[#lines + 1] = text
      list.totalCount = #lines
      list:RefillCellsFromEnd()
    end,
    shown = function(index)
      local item = list:GetItemByIdx(index)
      return item and item:GetComponent(QM.ExtText).text or nil
    end,
  }
end

-- The chat line as the player types it: a link to an item and an image, in the chat markup.
local kChatLine = "hello #item(Sword)#h #IMG(icon_sword)#img"

-- Focuses the chat field, types `text` into it one key a frame and presses Return, which submits
-- the field; answers what the field reported.
local function typeChatLine(field, text)
  -- Typed keys reach the selected field through the event system.
  if engine.EventSystem.current == nil then
    engine.GameObject("EventSystem"):AddComponent(engine.EventSystem)
  end
  field.textComponent = field.transform:Find("Text"):GetComponent(engine.Text)
  local r = {keys = 0, submits = 0}
  field.onEndEdit:AddListener(function(shown)
    r.submits = r.submits + 1
    r.submitted, r.shown = field:GetTotalText(), shown
  end)
  field:ActivateInputField()
  r.focused = waitFrames(function() return field.isFocused end, 10)
  if not r.focused then return r end
  for _, code in utf8.codes(text) do
    engine.Input.InjectText(utf8.char(code))
    r.keys = r.keys + 1
    Yield(0)
  end
  engine.Input.InjectKeyDown(engine.KeyCode.Return)
  waitFrames(function() return r.submits > 0 end, 10)
  return r
end

local function chat(net, ui)
  local field = ui.field
  local chatLines = chatList(ui)
  local echoed
  net.onLine = function(text)
    if string.sub(text, 1, 9) == "echo:say " then echoed = text end
  end
  chatLines.add("[system] welcome to the demo")
  local typed = typeChatLine(field, kChatLine)
  local line = typed.submitted or ""
  net.send("say " .. line)
  waitFrames(function() return echoed ~= nil end, kNetFrames)
  if echoed then chatLines.add(echoed) end
  Yield(0)  -- the list lays its rows out
  local last = #chatLines.lines - 1
  local shown = chatLines.shown(last)
  return step("chat", typed.focused and typed.keys == utf8.len(kChatLine) and typed.submits == 1 and
                      line == kChatLine and echoed == "echo:say " .. line and
                      shown == QM.ExtText.ReplaceSpace(echoed) and ui.log.totalCount == 2,
              "the chat line \"%s\" was typed key by key (%d keys, shown \"%s\"), submitted with Return, went to the game server as a frame and its echo shows in row %d of the chat list",
              line, typed.keys, typed.shown or "", last)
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
    if loadStartLevel(util, mgr) then
      Yield(0)  -- the level's navigation data builds as it starts
      local player = engine.GameObject.Find("mainPlayer")
      local mover = player:GetComponent(QM.MoveControllerWithAgent)
      player.transform.position = {x = 0, y = 0, z = -10}
      mover:Warp()
      local placed = mover:GetNextWalkPosition({x = 12, y = 0, z = 6}, Tovel.out)
      step("player", placed, "the player stands on the navigation mesh at %s", vec(player.transform.position))
      local cam = followCamera(player)
      local tiles = startTiles(player)
      if placed and walkByAutoPathing(mover) then
        if cam == nil then
          step("camera", false, "no follow camera in the level")
        elseif cameraBehind(cam, player) then
          mover.OnAutoPathingEnd = nil
          joystickAcrossTheBorder(host, mgr, cam, player)
        end
      end
      tilesInView(tiles, player)
      if cam then weatherChange(cam) end
    end
    local canvas = engine.GameObject.Find("demo_ui")
    local ui = canvas and {
      field = canvas.transform:Find("chat_input").gameObject:GetComponent(QM.ExtInputField),
      log = canvas.transform:Find("chat_log").gameObject:GetComponent(QM.LoopVerticalScrollRect),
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
