#!/bin/sh
# Fails if the code of any built module holds an instruction that the
# Pentium (P5) lacks: P6 conditional moves and x87 compares, MMX or SSE
# registers and instructions, fences, prefetches, long NOPs and the like.
# ud2 is not listed: on any processor it raises the invalid-opcode fault it
# is meant to raise.
#
# usage: no_p6_instructions.sh OBJDUMP DIST_DIR
set -eu
objdump=$1
dist=$2

prefixes='((cs|ds|es|ss|fs|gs|data16|addr16|lock|rep[a-z]*)[[:space:]]+)*'
mnemonics='(cmov[a-z]+|fcmov[a-z]+|fu?comip?|prefetch[a-z0-9]*|[lsm]fence'
mnemonics="$mnemonics"'|movnti|clflush|[ls]dmxcsr|fxsave|fxrstor|sysenter'
mnemonics="$mnemonics"'|sysexit|rdpmc|emms|nop[lw])([[:space:]]|$)'
pattern=":[[:space:]]+$prefixes$mnemonics|%x?mm[0-9]"

modules=0
failed=0
for module in "$dist"/*.gau; do
  [ -e "$module" ] || continue
  modules=$((modules + 1))
  found=$("$objdump" -d --no-show-raw-insn "$module" | grep -E "$pattern" || true)
  if [ -n "$found" ]; then
    echo "$(basename "$module"): instructions a Pentium lacks:"
    echo "$found" | head -20
    failed=1
  fi
done
if [ "$modules" -eq 0 ]; then
  echo "no modules (*.gau) in $dist"
  exit 1
fi
echo "$modules module(s) checked"
exit $failed
