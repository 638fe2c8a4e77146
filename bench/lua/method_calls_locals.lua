-- s.f(i) whose method declares 8 locals, as the script version does.
local measure = dofile((arg[0]:match("(.*/)") or "./") .. "common.lua")
local s = {}
s.f = function(x)
  local a, b, c, d, e, f, g, h
  return x
end
measure(3, function()
  local sum, i = 0, 0
  repeat
    sum = sum + s.f(i)
    i = i + 1
  until not (i < 1000000)
  return sum
end, function(r) return r == 499999500000 end)
