local measure = dofile((arg[0]:match("(.*/)") or "./") .. "common.lua")
measure(3, function()
  local sum, i = 0, 0
  repeat
    sum = sum + i
    i = i + 1
  until not (i <= 10000000)
  return sum
end, function(r) return r == 50000005000000 end)
