-- s.m(i): the method is read from the struct's member for each call.
local measure = dofile((arg[0]:match("(.*/)") or "./") .. "common.lua")
local s = {}
s.m = function(x) return x end
measure(3, function()
  local sum, i = 0, 0
  repeat
    sum = sum + s.m(i)
    i = i + 1
  until not (i < 1000000)
  return sum
end, function(r) return r == 499999500000 end)
