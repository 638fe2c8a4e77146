-- s.g(i) whose method stores 4 locals and returns their sum, as the script
-- version does.
local measure = dofile((arg[0]:match("(.*/)") or "./") .. "common.lua")
local s = {}
s.g = function(x)
  local a = x
  local b = x + 1
  local c = x + 2
  local d = x + 3
  return a + b + c + d
end
measure(3, function()
  local sum, i = 0, 0
  repeat
    sum = sum + s.g(i)
    i = i + 1
  until not (i < 1000000)
  return sum
end, function(r) return r == 2000004000000 end)
