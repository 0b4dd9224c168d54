#!/bin/sh
# A whole install for real as far as Wine allows, in a throw-away prefix:
# the setup program's code (file security in memory, the rest Win32)
# registers and starts the real print service through Wine's service
# manager, waits for it to hold its pipe, has the stand-in DISM register the
# PDF driver and the stand-in PowerShell add the port and the printer; a
# second install stops, updates and restarts the service and finds the
# printer already there.
#   whole_install_test.sh WINE WINESERVER WINEBOOT BUILD_DIR
set -u
. "$(dirname "$0")/install_prefix.sh"
failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}
expect_run() {  # code, standard output, standard error
  [ "$run_code" = "$1" ] || fail "exit code $run_code, not $1"
  [ "$run_out" = "$2" ] || fail "standard output: [$run_out], not [$2]"
  [ "$run_err" = "$3" ] || fail "standard error: [$run_err], not [$3]"
}
# The --show lines for a service running as the pipe's server.
expect_installed() {
  pid=$(printf '%s\n' "$run_out" | sed -n 's/^service 4 \([0-9][0-9]*\)$/\1/p')
  [ -n "$pid" ] && [ "$pid" != 0 ] || fail "the service doesn't run: [$run_out]"
  printf '%s\n' "$run_out" | grep -qx "pipe $pid" || fail "the service doesn't hold its pipe: [$run_out]"
  printf '%s\n' "$run_out" | grep -qxF 'port \\.\pipe\Tavrel' || fail "no product port: [$run_out]"
  printf '%s\n' "$run_out" | grep -qx 'driver Microsoft Print To PDF' || fail "no PDF driver: [$run_out]"
  printf '%s\n' "$run_out" | grep -qx 'printer Tavrel' || fail "no printer: [$run_out]"
}

trap install_prefix_remove EXIT
install_prefix_make "$1" "$2" "$3" "$4" || { echo "FAILED: the prefix couldn't be made"; exit 1; }

setup_run --show
[ "$run_out" = "service none
pipe 0
" ] || fail "the fresh prefix isn't fresh: [$run_out]"

setup_run install
expect_run 0 "The Tavrel printer is ready (the printer was added).
" ""
setup_run --show
expect_installed
first_pid=$pid

setup_run install
expect_run 0 "The Tavrel printer is ready (the printer was already there).
" ""
setup_run --show
expect_installed
[ "$pid" != "$first_pid" ] || fail "the service wasn't stopped and started again (process $pid)"

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "whole install: added, then already there; the service runs as process $pid and holds its pipe"
