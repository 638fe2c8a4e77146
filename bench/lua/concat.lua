local measure = dofile((arg[0]:match("(.*/)") or "./") .. "common.lua")
measure(1, function()
  local s, i = "7", 1
  repeat
    s = s .. tostring(7)
    i = i + 1
  until not (i < 100000)
  return s
end, function(r) return #r == 100000 and not r:find("[^7]") end)
