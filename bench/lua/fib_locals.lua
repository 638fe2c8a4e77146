-- fib(27) whose function declares 8 locals, as the script version does.
local measure = dofile((arg[0]:match("(.*/)") or "./") .. "common.lua")
local function fib(n)
  local a, b, c, d, e, f, g, h
  if n < 2 then return n end
  return fib(n - 1) + fib(n - 2)
end
measure(3, function() return fib(27) end, function(r) return r == 196418 end)
