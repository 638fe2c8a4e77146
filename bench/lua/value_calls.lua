-- The function value is fetched from a local each time, as call.v does.
local measure = dofile((arg[0]:match("(.*/)") or "./") .. "common.lua")
local calls = 0
local function count() calls = calls + 1 return 1 end
measure(3, function()
  local f, i = count, 0
  repeat
    f()
    i = i + 1
  until not (i < 1000000)
  return i
end, function(r) return r == 1000000 end)
