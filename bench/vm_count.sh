#!/usr/bin/env bash
# Machine instructions per unit of the call workloads, counted by callgrind,
# beside Lua 5.4 (and LuaJIT -joff where installed) counted the same way:
# one iteration of the method-call loop, one fib call, one call of fib with
# 8 locals, one iteration of the method-call loop whose method declares 8
# locals, one call of a callee that stores and reads 4 locals, one iteration
# of the method-call loop whose method is that callee. Counts do not depend
# on the machine's load, as times do.
# Usage: bench/vm_count.sh [path to vm_bench] (build/bench/bench/vm_bench by default)
set -euo pipefail
cd "$(dirname "$0")/.."
bench=${1:-build/bench/bench/vm_bench}
lua_dir=bench/lua
# fib(27) makes 2 * fib(28) - 1 calls; the method loop runs 10^6 times; each
# Lua script runs its body 3 times.
fib_calls=635621
method_iterations=1000000
lua_runs=3

count() {  # total instructions of a command under callgrind
  local out
  out=$(mktemp)
  valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" >/dev/null 2>"$out" || true
  sed -n 's/.*I *refs: *//p' "$out" | tr -d ','
  rm -f "$out"
}

per() { awk -v a="$1" -v b="$2" -v n="$3" 'BEGIN { printf "%.1f", (a - b) / n }'; }

# What the bench costs before and around its workloads: a name that matches none.
base=$(count "$bench" "no workload has this name" once)
ours() { count "$bench" "$1" once; }
printf "%-28s %10s" "unit" "ours"
empty=$(mktemp --suffix=.lua)
echo "local measure = dofile(\"$lua_dir/common.lua\")" >"$empty"
refs=()
for ref in lua5.4 "luajit -joff"; do
  if command -v "${ref%% *}" >/dev/null; then
    refs+=("$ref")
    printf " %14s" "$ref"
  fi
done
printf "\n"
row() {  # name, bench workload, lua script, units per run
  local name=$1 workload=$2 script=$3 units=$4
  printf "%-28s %10s" "$name" "$(per "$(ours "$workload")" "$base" "$units")"
  for ref in "${refs[@]}"; do
    # shellcheck disable=SC2086
    local lua_base lua_total
    lua_base=$(count $ref "$empty")
    lua_total=$(count $ref "$lua_dir/$script")
    printf " %14s" "$(per "$lua_total" "$lua_base" $((units * lua_runs)))"
  done
  printf "\n"
}
row "method-call iteration" "method calls" method_calls.lua "$method_iterations"
row "fib call" "fib(27) by" fib.lua "$fib_calls"
row "fib call with 8 locals" "callee with 8 locals" fib_locals.lua "$fib_calls"
row "method call, 8 locals" "method with 8 locals" method_calls_locals.lua "$method_iterations"
row "call using 4 locals" "callee using 4 locals" four_locals.lua "$method_iterations"
row "method call, 4 locals used" "method using 4 locals" method_four_locals.lua "$method_iterations"
rm -f "$empty"
