# shellcheck shell=bash
# Sourced by the scripts, with their arguments: -h or --help prints the comment block at the
# top of the script (its usage) and exits 0; with NO_ARGUMENTS set, any argument is an error
# (the usage, status 2).
usage() { awk 'NR > 1 && /^#/ {sub(/^# ?/, ""); print; next} NR > 1 {exit}' "$0"; }
case "${1:-}" in
  -h | --help) usage; exit 0 ;;
esac
if [ -n "${NO_ARGUMENTS:-}" ] && [ $# -gt 0 ]; then
  echo "$(basename "$0"): takes no arguments, not '$1'" >&2
  usage >&2
  exit 2
fi
