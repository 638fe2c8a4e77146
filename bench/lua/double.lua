local measure = dofile((arg[0]:match("(.*/)") or "./") .. "common.lua")
local expected = 1.0
for _ = 1, 1000000 do expected = (expected * 1.0000001 + 0.5) / 3 end
measure(3, function()
  local x, i = 1.0, 0
  repeat
    x = (x * 1.0000001 + 0.5) / 3
    i = i + 1
  until not (i < 1000000)
  return x
end, function(r) return r == expected end)
