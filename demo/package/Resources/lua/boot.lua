-- lua/boot: the demo game's first script module. GameMain runs it once the update has finished
-- and then calls main(): it runs a script from the downloaded script bundles, then talks to the
-- game server in its frames (a 2-byte big-endian payload length, then the payload).

local function say(text) print("[demo] " .. text) end

local function frame(payload)
  local n = #payload
  return Tovel.ToBytes(string.char(n // 256, n % 256) .. payload)
end

-- A script module out of the script bundles (version 1 ships in the package, version 2 is
-- downloaded by the update).
local function runBundledScript(path)
  local bytes = QM.CodeManager.LoadLuaScriptFileData(path)
  if bytes == nil then
    say("no " .. path .. " in the script bundles")
    return
  end
  local chunk, err = load(Tovel.ToString(bytes), "=" .. path)
  if not chunk then
    say("cannot load " .. path .. ": " .. tostring(err))
    return
  end
  say("from the script bundles, " .. path .. ": " .. tostring(chunk()))
end

local function gameServerAddress()
  -- The version answer names the game server (the scripts see no environment variables).
  local text = QM.GameMain and QM.GameMain.versionDataString or nil
  local addr = text and string.match(text, '"GameServer"%s*:%s*"([^"]+)"')
  if addr == nil then return nil end
  local host, port = string.match(addr, "^([%d%.]+):(%d+)$")
  say("game server address from the version answer: " .. addr)
  return host, tonumber(port)
end

-- The connection to the game server: says hello, then carries the session's lines (each sent
-- as one frame; each echo handed to net.onLine) and says bye when the session is over.
local function talk(host, port, net)
  local sock = QM.Net.ClientSocket()
  local ready, waiting = false, {}
  net.send = function(line)
    if not ready then
      waiting[#waiting + 1] = line
      return
    end
    say("sending: " .. line)
    sock:SendBytes(frame(line))
  end
  sock.onMessage = function(id, typ, data)
    if typ == "Recv" then
      local text = Tovel.ToString(data)
      say("game server says: " .. text)
      if not ready then
        -- The server's welcome: the connection carries frames from now on.
        ready = true
        for _, line in ipairs(waiting) do net.send(line) end
        waiting = {}
      elseif net.onLine then
        net.onLine(text)
      end
    else
      say("connection event: " .. typ)
    end
  end
  local err = sock:Connect(host, port)
  if err ~= nil then
    say("cannot connect: " .. tostring(err.msg))
    return false
  end
  say("connecting to the game server at " .. host .. ":" .. port)
  net.send("hello")
  LuaCoroutine.Start(function()
    while true do
      sock:DispatchMessage(15)
      Yield(0)
    end
  end)
  return true
end

-- The session of the game out of the script bundles (version 2 brings it).
local function playSession(net)
  local bytes = QM.CodeManager.LoadLuaScriptFileData("demo/session.lua")
  if bytes == nil then
    say("no demo/session.lua in the script bundles; nothing to play")
    return false
  end
  local chunk, err = load(Tovel.ToString(bytes), "=demo/session.lua")
  if not chunk then
    say("cannot load demo/session.lua: " .. tostring(err))
    return false
  end
  chunk().run(net)
  return true
end

function main()
  say("lua/boot: main() runs; the update has finished")
  runBundledScript("demo/version.lua")
  runBundledScript("demo/update_note.lua")
  local host, port = gameServerAddress()
  local net = {send = function(line) say("not connected; dropped: " .. line) end}
  if host == nil then
    say("no game server address")
  else
    talk(host, port, net)
  end
  playSession(net)
end
