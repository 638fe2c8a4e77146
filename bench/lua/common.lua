-- Shared by the workload scripts: runs body `runs` times and prints the
-- mean CPU milliseconds per run; a wrong result prints FAILED instead.
return function(runs, body, check)
  local total = 0
  for _ = 1, runs do
    local start = os.clock()
    local result = body()
    total = total + (os.clock() - start)
    if not check(result) then
      print("FAILED")
      return
    end
  end
  print(string.format("%.3f", total * 1000 / runs))
end
