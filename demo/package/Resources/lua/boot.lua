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
  -- The version answer names the game server; the demo runner also passes it on.
  local text = QM.GameMain and QM.GameMain.versionDataString or nil
  local addr, from = text and string.match(text, '"GameServer"%s*:%s*"([^"]+)"'), "the version answer"
  if addr == nil then addr, from = os.getenv("QM_DEMO_GAME_SERVER"), "QM_DEMO_GAME_SERVER" end
  if addr == nil then return nil end
  local host, port = string.match(addr, "^([%d%.]+):(%d+)$")
  say("game server address from " .. from .. ": " .. addr)
  return host, tonumber(port)
end

local function talk(host, port)
  local sock = QM.Net.ClientSocket()
  local lines = { "hello", "move 3 4", "bye" }
  local next = 1
  sock.onMessage = function(id, typ, data)
    if typ == "Recv" then
      say("game server says: " .. Tovel.ToString(data))
      if next <= #lines then
        say("sending: " .. lines[next])
        sock:SendBytes(frame(lines[next]))
        next = next + 1
      end
    else
      say("connection event: " .. typ)
    end
  end
  local err = sock:Connect(host, port)
  if err ~= nil then
    say("cannot connect: " .. tostring(err.msg))
    return
  end
  say("connecting to the game server at " .. host .. ":" .. port)
  LuaCoroutine.Start(function()
    while true do
      sock:DispatchMessage(15)
      Yield(0)
    end
  end)
end

function main()
  say("lua/boot: main() runs; the update has finished")
  runBundledScript("demo/version.lua")
  runBundledScript("demo/update_note.lua")
  local host, port = gameServerAddress()
  if host == nil then
    say("no game server address")
    return
  end
  talk(host, port)
end
