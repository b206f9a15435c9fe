# Sourced by the example demos: the steps every demo takes before and while
# it lists. The demo sets `here` (its own directory) first.
#
#   demo_begin "$0" "$@"        check the arguments; sets installed, work, ex
#   demo_copy DIR...            copy DIRs of the example into $ex, with
#                               @EXAMPLE_ROOT@ in *.in templates filled in
#   demo_prefix NAME INSTALL-DIR
#                               an install prefix of the demo's own,
#                               $work/NAME/prefix ($work/prefix when NAME is
#                               empty), whose quorvel.conf names INSTALL-DIR,
#                               so the real one's stays as it is; each
#                               configuration keeps its own, and the line that
#                               sets up a shell to re-run it by hand is shown
#   demo_list PROGRAM ARGS...   run one command line and show it ($ex written
#                               as $EX, as it is typed by hand), its output
#                               and exit status

demo_begin() {
  if [ $# -ne 3 ]; then
    echo "usage: $1 <installed-prefix> <work-dir>" >&2
    exit 1
  fi
  installed=$(cd "$2" && pwd)
  mkdir -p "$3"
  work=$(cd "$3" && pwd)
  ex=$work/example
}

demo_copy() {
  rm -rf "$ex"
  mkdir -p "$ex"
  local dir
  for dir in "$@"; do cp -R "$here/$dir" "$ex/"; done
  find "$ex" -name '*.in' | while read -r template; do
    sed "s|@EXAMPLE_ROOT@|$ex|g" "$template" >"${template%.in}"
    rm "$template"
  done
}

demo_prefix() {
  prefix=$work${1:+/$1}/prefix
  rm -rf "$prefix"
  mkdir -p "$prefix/bin" "$prefix/etc" "$prefix/log"
  # Copies, not links: a program finds its prefix from its real location.
  cp "$installed"/bin/* "$prefix/bin/"
  cat >"$prefix/etc/quorvel.conf" <<CONF
# Written by examples/$(basename "$here")/demo.sh
[tavconfig]
install-dir = $2
CONF
  echo "To re-run these by hand, in bash:"
  echo "  EX=$ex; PATH=$prefix/bin:\$PATH"
  echo
}

demo_list() {
  local program=$1
  shift
  local shown=("${@//"$ex"/\$EX}")
  echo "\$ $program ${shown[*]}"
  local status=0
  "$prefix/bin/$program" "$@" 2>&1 || status=$?
  echo "(exit status $status)"
  echo
}
