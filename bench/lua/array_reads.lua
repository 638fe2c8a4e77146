local measure = dofile((arg[0]:match("(.*/)") or "./") .. "common.lua")
-- LuaJIT has no bitwise operators: there the index goes through bit.band,
-- its own idiom; Lua 5.4 keeps the operator. The loop is compiled from text
-- so each interpreter reads only what it knows.
local index = bit and "band(i, 1023)" or "i & 1023"
local run = load([[
  local band = ...
  return function()
    local a = {}
    for j = 0, 1023 do a[j] = j end
    local sum, i = 0, 0
    repeat
      sum = sum + a[]] .. index .. [[]
      i = i + 1
    until not (i < 10000000)
    return sum
  end]])(bit and bit.band)
measure(3, run, function(r) return r == 5114877120 end)
