local measure = dofile((arg[0]:match("(.*/)") or "./") .. "common.lua")
local calls = 0
local function count(_) calls = calls + 1 return 1 end
measure(3, function()
  local i = 0
  repeat
    count(i)
    i = i + 1
  until not (i < 1000000)
  return i
end, function(r) return r == 1000000 end)
