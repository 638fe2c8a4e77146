local measure = dofile((arg[0]:match("(.*/)") or "./") .. "common.lua")
measure(3, function()
  local a = {}
  for j = 0, 1023 do a[j] = j end
  local sum, i = 0, 0
  repeat
    sum = sum + a[i & 1023]
    i = i + 1
  until not (i < 10000000)
  return sum
end, function(r) return r == 5114877120 end)
