# Sourced by scripts/test and scripts/fuzz: `phase NAME COMMAND...` runs a command and prints how
# long it took (on stderr, so the command's own output may be redirected); at exit the outermost
# script prints every phase's time, those of the scripts it ran included.
ZENTRO_PHASE_LOG=${ZENTRO_PHASE_LOG:-$(mktemp)}
export ZENTRO_PHASE_LOG

phase() {
  local name=$1
  shift
  local start=$EPOCHREALTIME status=0
  "$@" || status=$?
  local took
  took=$(awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.1f", b - a }')
  printf '%-28s %7s s\n' "$name" "$took" >>"$ZENTRO_PHASE_LOG"
  echo "== $name: $took s$([ $status -eq 0 ] || echo " (failed, exit $status)")" >&2
  return $status
}

# Only the outermost script prints the summary and removes the log.
if [ -z "${ZENTRO_PHASE_OWNER:-}" ]; then
  export ZENTRO_PHASE_OWNER=$$
  ZENTRO_PHASE_START=$EPOCHREALTIME
  phase_summary() {
    local status=$?
    echo "== phase times"
    cat "$ZENTRO_PHASE_LOG"
    printf '%-28s %7s s\n' total "$(awk -v a="$ZENTRO_PHASE_START" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.1f", b - a }')"
    rm -f "$ZENTRO_PHASE_LOG"
    return $status
  }
  trap phase_summary EXIT
fi
