#!/bin/sh
# Renders each manual page given with groff and fails on any warning.
# Exits 77 (the test is skipped) when groff is not installed.
command -v groff >/dev/null 2>&1 || { echo "groff is not installed"; exit 77; }
status=0
for page in "$@"; do
  # groff prints the warnings; the rendered text is checked for being there.
  warnings=$(groff -ww -man -Tutf8 "$page" 2>&1 >/dev/null)
  lines=$(groff -man -Tutf8 "$page" 2>/dev/null | wc -l)
  if [ -n "$warnings" ] || [ "$lines" -lt 10 ]; then
    echo "$page: $lines lines"
    echo "$warnings"
    status=1
  fi
done
exit $status
