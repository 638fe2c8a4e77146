-- self.x = self.x + 1 on an object's variable.
local measure = dofile((arg[0]:match("(.*/)") or "./") .. "common.lua")
measure(3, function()
  local self = {x = 0}
  local i = 0
  repeat
    self.x = self.x + 1
    i = i + 1
  until not (i < 1000000)
  return self.x
end, function(r) return r == 1000000 end)
