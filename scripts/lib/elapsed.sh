# shellcheck shell=bash
# stage TEXT: prints a stage heading with the wall time since the run began
# (ZUMEK_RUN_START, set by the first script that sources this file), so that
# a long run's log shows where its time goes.
export ZUMEK_RUN_START=${ZUMEK_RUN_START:-$(date +%s)}
stage() {
  local s=$(($(date +%s) - ZUMEK_RUN_START))
  printf '=== [%d:%02d] %s\n' $((s / 60)) $((s % 60)) "$*"
}
