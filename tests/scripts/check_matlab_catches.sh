#!/usr/bin/env bash
# scripts/check_matlab.py on a copy of the checked .m files: a line planted in a fit
# is reported when it uses Octave-only code, and not when the Octave-only text sits in
# a comment, a %! test block or a string, or is a variable, a field or a transpose, nor
# when it is planted in the cluster code.
set -uo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
python=${1:-python3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$root" && git ls-files -z cmake/Kernels.cmake '*.m' | xargs -0 cp --parents -t "$work")
target=fits/private/plural.m
failed=0

plant() {   # plant FILE LINE: LINE inserted before FILE's last line; prints the check's output
  cp "$root/$1" "$work/$1"
  sed -i "\$i\\$2" "$work/$1"
  "$python" "$root/scripts/check_matlab.py" "$work" 2>&1
  cp "$root/$1" "$work/$1"
}
line=$(wc -l < "$root/$target")

reported=(
  "x = rows(s);|rows"
  "x = columns(s);|columns"
  "f = is_function_handle(@sin);|is_function_handle"
  "x = merge(true, 1, 2);|merge"
  "printf('%d', n);|printf"
  "fflush(stdout);|fflush"
  'x = "double";|a double-quoted string'
  "x += 1;|'+='"
  "x++;|'++'"
  "if n != 1, s = 's'; end|'!='"
  "if !n, s = 's'; end|'!'"
  "s = 's'; # a comment|'#'"
  "x = size(s)(1);|')('"
  "if n, s = 's'; endif|'endif'"
  "unwind_protect|'unwind_protect'"
)
for case in "${reported[@]}"; do
  code=${case%|*} text=${case##*|}
  out=$(plant "$target" "$code")
  [[ $out == *"$target:$line: $text"* ]] || { echo "'$code' not reported as $text: $out"; failed=1; }
done

unreported=(
  "% rows(x) in a comment"
  "%! assert(rows(ones(2, 1)), 2)"
  "x = 'rows(s) ++ != # \"quoted\" endif';"
  "rows = 2; x = rows + 1;"
  "x = s'; y = [s' s'']; z = {s'};"
  "f = @(x)(x + 1);"
  "t.rows = 1; x = t.rows;"
)
for code in "${unreported[@]}"; do
  out=$(plant "$target" "$code")
  [[ $out != *"$target"* ]] || { echo "'$code' reported: $out"; failed=1; }
done
out=$(plant fits/private/clusterSend.m "x = rows(s);")
[[ $out != *clusterSend* ]] || { echo "the cluster code checked: $out"; failed=1; }
exit $failed
