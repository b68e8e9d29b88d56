-- lua/boot: the demo game's first script module. GameMain runs it once the update has finished
-- and then calls main().

local function has(path)
  local t = _G
  for part in string.gmatch(path, "[^.]+") do
    if type(t) ~= "table" then return nil end
    t = t[part]
  end
  return t
end

function main()
  print("[demo] lua/boot: main() runs; the update has finished")
  local missing = {}
  for _, name in ipairs({ "QM.GameMain", "QM.CodeManager", "QM.ClientSocketManager", "Tovel" }) do
    if has(name) == nil then missing[#missing + 1] = name end
  end
  if #missing > 0 then
    print("[demo] lua/boot: not yet on the scripting surface: " .. table.concat(missing, ", "))
  end
end
