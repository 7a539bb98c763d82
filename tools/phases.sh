# Sourced by tools/test.sh and .ci/run: `phase NAME` prints how long the phase that just ended
# took, as "PHASE NAME SECONDS s", so that a log shows where the time goes.
phase_start=${phase_start:-$(date +%s)}
phase() {
  local now
  now=$(date +%s)
  echo "PHASE $1 $((now - phase_start)) s"
  phase_start=$now
}
