# Sourced by the whole-install tests: a throw-away Wine prefix in which the
# setup program's code runs for real (the composed setup_run.exe and the
# shipped tavrel-printer-setup.exe beside the print service, Tavrel.exe in
# the folder above), with the stand-in copied over the prefix's
# powershell.exe and dism.exe in spooler mode.
#   install_prefix_make WINE WINESERVER WINEBOOT BUILD_DIR [SERVICE_PROGRAM]
#                           SERVICE_PROGRAM is copied as tavrel-print-service.exe
#                           (default: the shipped one)
#   setup_run ARG...        runs setup_run.exe there; its output in $run_out,
#                           its standard error in $run_err, code in $run_code
#   shipped_setup ARG...    the same with the shipped tavrel-printer-setup.exe
#   in_prefix PROGRAM ARG...  runs a program there, output as for setup_run
#   install_prefix_remove   ends the prefix's server and removes it all
# Each call of setup_run shares one persistent server, so the service lives
# from one run to the next.

install_prefix_make() {
  ip_wine=$1
  ip_wineserver=$2
  ip_wineboot=$3
  ip_build=$4
  ip_service=${5:-$ip_build/bin/tavrel-print-service.exe}
  WINEPREFIX=$(mktemp -d /tmp/tavrel-install-prefix.XXXXXX)
  export WINEPREFIX WINEARCH=win64 WINEDEBUG=-all
  # Wine runs a dism.exe copied over its own only when told to.
  export WINEDLLOVERRIDES=dism.exe=n
  ip_folder=$(mktemp -d /tmp/tavrel-install-folder.XXXXXX)
  ip_scratch=$(mktemp -d /tmp/tavrel-install-out.XXXXXX)
  "$ip_wineboot" -i </dev/null >/dev/null 2>&1 || return 1
  "$ip_wineserver" -w
  ip_system="$WINEPREFIX/drive_c/windows/system32"
  cp "$ip_build/stand_in_tool.exe" "$ip_system/dism.exe" || return 1
  cp "$ip_build/stand_in_tool.exe" "$ip_system/WindowsPowerShell/v1.0/powershell.exe" || return 1
  printf 'mode=spooler\n' >"$ip_system/dism.txt"
  printf 'mode=spooler\n' >"$ip_system/WindowsPowerShell/v1.0/powershell.txt"
  mkdir "$ip_folder/printer"
  cp "$ip_build/setup_run.exe" "$ip_build/bin/tavrel-printer-setup.exe" "$ip_folder/printer/" || return 1
  cp "$ip_service" "$ip_folder/printer/tavrel-print-service.exe" || return 1
  cp "$ip_build/bin/Tavrel.exe" "$ip_folder/" || return 1
  ("$ip_wineserver" -p; "$ip_wine" cmd /c exit) </dev/null >/dev/null 2>&1
}

setup_run() {
  in_prefix "$ip_folder/printer/setup_run.exe" "$@"
}

shipped_setup() {
  in_prefix "$ip_folder/printer/tavrel-printer-setup.exe" "$@"
}

in_prefix() {
  "$ip_wine" "$@" </dev/null >"$ip_scratch/out" 2>"$ip_scratch/err"
  run_code=$?
  run_out=$(cat "$ip_scratch/out"; printf x)
  run_out=${run_out%x}
  run_err=$(cat "$ip_scratch/err"; printf x)
  run_err=${run_err%x}
}

install_prefix_remove() {
  [ -n "${WINEPREFIX:-}" ] && "$ip_wineserver" -k </dev/null >/dev/null 2>&1
  rm -rf "$WINEPREFIX" "$ip_folder" "$ip_scratch"
}
