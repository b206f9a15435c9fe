#!/usr/bin/env bash
# Serves a copy of an Apache tree with the real server and lists the same
# places with tav_apache_ls, one agreement line per case.
#
# usage: scripts/apache-compare.sh [options] TREE [CASES]
#
#   TREE    an Apache server root: its main file is the first of httpd.conf,
#           apache2.conf and conf/httpd.conf, as tav_apache_ls looks for it.
#           It is copied into the work directory; the original is only read.
#   CASES   a file of cases, one a line, "#" starts a comment:
#               NAME URL-PATH [LISTING-PATH [SERVER]]
#           NAME is the server name as tav_apache_ls takes it (host, or
#           host:port); URL-PATH is what Apache is asked for; LISTING-PATH is
#           the program's first argument ("-" or none: the document root
#           that `tav_apache_ls --servers NAME` shows, then URL-PATH); SERVER
#           is where the request goes, IP[:PORT] (default 127.0.0.1 and the
#           port of NAME, else 80). @COPY@ stands for the copy of the tree and
#           @WORK@ for the work directory, in cases and overlay files alike.
#
# options:
#   -o DIR   overlay: DIR's files are copied over the copy of the tree (new
#            sites, document roots); @COPY@ and @WORK@ are replaced in every
#            text file it brings, and a file NAME.append is added to the end
#            of the tree's NAME instead
#   -w DIR   work directory (default: a new one under ${TMPDIR:-/tmp}); kept
#            afterwards, so the copy, the logs and the pages can be looked at
#   -m       make a foreign tree run here: LoadModule paths point at this
#            machine's module directory and a ServerRoot line at the copy
#   -r       make the document roots and alias directories the tree names
#            (absolute ones under /var/www, /srv, /home, /opt, /data or
#            /web, where that directory exists, on a memory file system of
#            the namespace over it; relative ones in the copy), each with a
#            file and a directory, where they do not exist
#   -a       add cases: every name `apache2 -S` shows for the copy, at "/",
#            as shown and in upper case
#   -S       print what `apache2 -S` says of the copy, then stop
#   -v       show both sides of every case, not only of disagreements
#   -b FILE  the tav_apache_ls to run (default: build/release's)
#
# Everything runs in private network, mount and process namespaces
# (unshare -n -m -p):
# Apache listens on the ports the tree names, 127.0.0.1 and the addresses
# its <VirtualHost> lines name are put on the namespace's own loopback, and
# /var/log, /run and /var/lock are empty memory file systems there, so the
# machine's network, its logs and a running server are never touched. Needs
# root (or a user namespace that allows the same), apache2 (or httpd), curl.
#
# For each case Apache is asked for URL-PATH (a directory: with a final "/")
# with mod_autoindex forced on (a <Location /> that sets Options +Indexes,
# no DirectoryIndex, every name shown) and the names of its index are taken;
# the program lists LISTING-PATH in a throw-away install prefix whose
# quorvel.conf names the copy. Names that begin with "." are left out on
# both sides (the program never lists them). A name only the program lists
# (an Alias line) is asked for too: it agrees when Apache serves something
# there (any status but 404). Each case prints one line:
#
#   agree   NAME URL  N names  [apache 200 root=...]
#   DIFFER  NAME URL  only apache: a b/  only program: c/ (404)  [...]
#   access  NAME URL  (Apache redirects or refuses: rewrites and access
#                      control decide who may fetch, not what is there)
#
# and the last line counts them. Apache's own mapping is shown too: the
# document root and the file the URL maps to (headers set from the
# request's DOCUMENT_ROOT and REQUEST_FILENAME).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
program=$root/build/release/proxy/adminsvc/apache/tav_apache_ls
overlay=
work=
fix_modules=0
populate=0
auto_cases=0
show_vhosts=0
verbose=0

usage() {
  sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//' >&2
  exit 1
}

while getopts "o:w:mraSvb:h" opt; do
  case $opt in
    o) overlay=$(cd "$OPTARG" && pwd) ;;
    w) work=$OPTARG ;;
    m) fix_modules=1 ;;
    r) populate=1 ;;
    a) auto_cases=1 ;;
    S) show_vhosts=1 ;;
    v) verbose=1 ;;
    b) program=$(cd "$(dirname "$OPTARG")" && pwd)/$(basename "$OPTARG") ;;
    *) usage ;;
  esac
done
shift $((OPTIND - 1))
[ $# -ge 1 ] || usage
tree=$(cd "$1" && pwd)
cases=${2:-}
[ -z "$cases" ] || cases=$(cd "$(dirname "$cases")" && pwd)/$(basename "$cases")

apache_bin=${APACHE_BIN:-$(command -v apache2 || command -v httpd || true)}
[ -n "$apache_bin" ] || { echo "apache-compare: no apache2 or httpd on PATH" >&2; exit 1; }
moddir=${APACHE_MODULES:-/usr/lib/apache2/modules}
[ -d "$moddir" ] || moddir=/usr/lib64/httpd/modules

# Everything below runs inside the namespaces.
if [ -z "${APACHE_COMPARE_INSIDE:-}" ]; then
  [ -x "$program" ] || [ $show_vhosts = 1 ] || {
    echo "apache-compare: $program is not built (cmake --build build/release --target tav_apache_ls)" >&2
    exit 1
  }
  [ -n "$work" ] || work=$(mktemp -d "${TMPDIR:-/tmp}/apache-compare.XXXXXX")
  mkdir -p "$work"
  work=$(cd "$work" && pwd)
  # Apache's children run as another user: the copy must be readable.
  chmod 755 "$work"
  args=(-w "$work" -b "$program")
  [ -z "$overlay" ] || args+=(-o "$overlay")
  [ $fix_modules = 0 ] || args+=(-m)
  [ $populate = 0 ] || args+=(-r)
  [ $auto_cases = 0 ] || args+=(-a)
  [ $show_vhosts = 0 ] || args+=(-S)
  [ $verbose = 0 ] || args+=(-v)
  # A process namespace of its own too: whatever is left when the script
  # ends (a server that would not stop) ends with it.
  APACHE_COMPARE_INSIDE=1 exec unshare -n -m -p -f --propagation private \
    bash "$0" "${args[@]}" "$tree" ${cases:+"$cases"}
fi

# --- inside: private network and mounts --------------------------------------

for dir in /var/log /run; do mount -t tmpfs none "$dir"; done
[ -L /var/lock ] || mount -t tmpfs none /var/lock
mkdir -p /var/log/apache2 /var/log/httpd /run/apache2 /run/httpd /run/lock/apache2
ip link set lo up

copy=$work/tree
prefix=$work/prefix
rm -rf "$copy" "$prefix"
cp -a "$tree" "$copy"
if [ -n "$overlay" ]; then
  cp -a "$overlay"/. "$copy"/
  # Placeholders in every text file the overlay brought.
  (cd "$overlay" && find . -type f) | while read -r f; do
    if grep -Iq . "$copy/$f" 2>/dev/null; then
      sed -i "s|@COPY@|$copy|g; s|@WORK@|$work|g" "$copy/$f"
    fi
  done
  # NAME.append: appended to the tree's NAME (envvars.append: one more line).
  find "$copy" -name '*.append' -type f | while read -r f; do
    cat "$f" >> "${f%.append}" && rm "$f"
  done
fi

main=
for m in httpd.conf apache2.conf conf/httpd.conf; do
  if [ -e "$copy/$m" ]; then main=$copy/$m; break; fi
done
[ -n "$main" ] || { echo "apache-compare: no main file in $tree" >&2; exit 1; }

if [ $fix_modules = 1 ]; then
  find "$copy" -type f \( -name '*.conf' -o -name '*.load' \) -print0 |
    xargs -0 -r sed -i -E \
      -e "s#^([[:space:]]*LoadModule[[:space:]]+[^[:space:]]+[[:space:]]+)\"?[^[:space:]\"]*/([^/[:space:]\"]+\\.so)\"?#\\1$moddir/\\2#I" \
      -e "s#^([[:space:]]*ServerRoot[[:space:]]+).*#\\1\"$copy\"#I"
fi

# Document roots and alias directories for a tree taken from elsewhere:
# what it names under the usual web directories is made in memory, never
# on the machine.
if [ $populate = 1 ]; then
  grep -rhiE '^[[:space:]]*(DocumentRoot|Alias|ScriptAlias|AliasMatch)[[:space:]]' "$copy" 2>/dev/null |
    sed -E 's/[[:space:]]+$//; s/.*[[:space:]]"?([^"[:space:]]+)"?$/\1/' |
    grep -v '[$]' | sort -u | while read -r dir; do
      case $dir in
        /*) ;;
        *) dir=$copy/$dir ;;
      esac
      [ ! -e "$dir" ] || continue
      case $dir in
        "$copy"/*) ;;
        /var/www/* | /srv/* | /home/* | /opt/* | /data/* | /web/*)
          case $dir in /var/www/*) top=/var/www ;; *) top=/$(echo "$dir" | cut -d/ -f2) ;; esac
          # A directory missing on the machine is not made there.
          [ -d "$top" ] || continue
          mountpoint -q "$top" || mount -t tmpfs none "$top"
          ;;
        *) continue ;;
      esac
      mkdir -p "$dir/sub" && echo "$dir" > "$dir/$(basename "$dir").html"
    done || true
fi

# What the harness adds after the tree's own directives (apache2 -c).
cat > "$work/compare.conf" <<EOF
<IfModule !autoindex_module>
  LoadModule autoindex_module $moddir/mod_autoindex.so
</IfModule>
<IfModule !headers_module>
  LoadModule headers_module $moddir/mod_headers.so
</IfModule>
<IfModule !authz_core_module>
  LoadModule authz_core_module $moddir/mod_authz_core.so
</IfModule>
<Location />
  Options +Indexes
  <IfModule dir_module>
    DirectoryIndex disabled
  </IfModule>
  IndexIgnoreReset ON
  IndexOptions +ShowForbidden
  Require all granted
  Header always set X-Compare-Root "expr=%{DOCUMENT_ROOT}"
  Header always set X-Compare-File "expr=%{REQUEST_FILENAME}"
</Location>
EOF

# The environment Apache starts with: Debian's envvars (as apache2ctl reads
# it), with its run, lock and log directories in the namespace's own. Run
# in the subshell that then becomes Apache.
apache_env() {
  set +u  # the file is the shell's, written without set -u in mind
  export APACHE_CONFDIR=$copy
  # shellcheck disable=SC1091
  [ ! -f "$copy/envvars" ] || . "$copy/envvars"
  export APACHE_RUN_DIR=/run/apache2 APACHE_LOCK_DIR=/run/lock/apache2
  export APACHE_LOG_DIR=/var/log/apache2 APACHE_PID_FILE=/run/apache2/apache2.pid
  export APACHE_RUN_USER=${APACHE_RUN_USER:-www-data} APACHE_RUN_GROUP=${APACHE_RUN_GROUP:-www-data}
}
apache_args=(-d "$copy" -f "$main" -c "Include $work/compare.conf")

# Directories the logs of the tree go to, made in the memory file systems.
grep -rhoiE '^[[:space:]]*(ErrorLog|CustomLog|TransferLog|PidFile)[[:space:]]+"?/(var/log|run|var/run)/[^[:space:]"]+' "$copy" 2>/dev/null |
  awk '{print $2}' | tr -d '"' | while read -r f; do mkdir -p "$(dirname "$f")"; done || true

vhosts=$( (apache_env && "$apache_bin" "${apache_args[@]}" -S) 2>&1 || true)
if [ $show_vhosts = 1 ]; then
  printf '%s\n' "$vhosts" | sed "s|$copy|<copy>|g; s|$work|<work>|g"
  exit 0
fi

# Addresses the sections name, on the namespace's loopback.
printf '%s\n' "$vhosts" | grep -oE '^[0-9]+\.[0-9]+\.[0-9]+\.[0-9]+' | sort -u |
  while read -r a; do [ "${a%%.*}" = 127 ] || ip addr add "$a/32" dev lo; done || true

# The program, installed in a throw-away prefix that names the copy.
mkdir -p "$prefix/bin" "$prefix/etc" "$prefix/log"
cp "$program" "$prefix/bin/tav_apache_ls"
printf '[tavconfig]\ninstall-dir = %s\n' "$copy" > "$prefix/etc/quorvel.conf"
ls_program() { "$prefix/bin/tav_apache_ls" "$@"; }

mkdir -p "$work/pages"
# exec: the job's process id is Apache's own.
(apache_env && exec "$apache_bin" "${apache_args[@]}" -DFOREGROUND) \
  > "$work/apache.out" 2>&1 &
apache_pid=$!
stop_apache() {
  kill "$apache_pid" 2>/dev/null || true
  wait "$apache_pid" 2>/dev/null || true
}
trap stop_apache EXIT
for _ in $(seq 50); do
  kill -0 "$apache_pid" 2>/dev/null || { cat "$work/apache.out" >&2; exit 1; }
  if grep -qiE 'resuming normal operations' /var/log/apache2/error.log /var/log/httpd/error_log \
       "$copy"/logs/error_log 2>/dev/null ||
     curl -s -o /dev/null -m 1 http://127.0.0.1:80/ 2>/dev/null; then
    break
  fi
  sleep 0.2
done
sleep 0.3

# Percent and HTML escapes of a name, undone.
unescape() {
  local s
  s=$(printf '%s' "$1" | sed "s/&lt;/</g; s/&gt;/>/g; s/&quot;/\"/g; s/&apos;/'/g; s/&#39;/'/g; s/&amp;/\\&/g")
  printf '%b' "${s//%/\\x}"
}

# Apache's names for a page: the relative links of the index, a directory
# with its final "/".
apache_names() {
  grep -oE 'href="[^"]*"' "$1" | sed 's/^href="//; s/"$//' |
    grep -vE '^(\?|/|[a-z]+:)' | while IFS= read -r h; do unescape "$h"; echo; done |
    grep -v '^\.' | sort -u
}

# The program's names, a directory with a final "/".
program_names() {
  sed -nE 's|^<entry name="(.*)" type="([a-z]+)"/>$|\2 \1|p' "$1" |
    while read -r type name; do
      name=$(unescape "$name")
      [ "$type" = directory ] && name="$name/"
      printf '%s\n' "$name"
    done | grep -v '^\.' | sort -u
}

agree=0
differ=0
access=0
n=0
run_case() {
  local name=$1 url=$2 listing=${3:--} server=${4:-}
  local port=80 host=$name
  case $name in *:*) port=${name##*:}; host=${name%:*} ;; esac
  [ -n "$server" ] || server=127.0.0.1:$port
  case $server in *:*) ;; *) server=$server:$port ;; esac
  # An address of the case's own, on the loopback too (Apache listens on
  # every address unless the tree says otherwise).
  ip addr add "${server%:*}/32" dev lo 2>/dev/null || true
  n=$((n + 1))
  local page=$work/pages/$n.html head=$work/pages/$n.head out=$work/pages/$n.ls
  local request=$url
  case $request in */) ;; *) request=$request/ ;; esac
  local status
  status=$(curl -s -m 10 -D "$head" -o "$page" -w '%{http_code}' \
    -H "Host: $name" "http://$server$request" || echo 000)
  local aroot afile
  aroot=$(sed -n 's/^X-Compare-Root: //Ip' "$head" | tr -d '\r')
  afile=$(sed -n 's/^X-Compare-File: //Ip' "$head" | tr -d '\r')

  local proot=
  if [ "$listing" = - ]; then
    proot=$(ls_program --servers "$name" 2>/dev/null |
      sed -n 's/^  document root \(.*\) \[[^]]*\]$/\1/p; s/^  document root \(.*\)$/\1/p' |
      sed 's/ (built-in)$//' | head -1 || true)
    if [ -z "$proot" ] || [ "$proot" = none ]; then
      listing="(no document root)"
    elif [ "$url" = / ]; then
      listing=$proot
    else
      listing=$proot${url%/}
    fi
  fi
  local log=$prefix/log/msg__quorvel-ls.log
  local before=0
  [ ! -f "$log" ] || before=$(wc -l < "$log")
  local rc=0
  ls_program "$listing" "$name" > "$out" 2>"$out.err" || rc=$?
  # The run's records: why it failed, what it warned of.
  [ ! -f "$log" ] || tail -n +$((before + 1)) "$log" |
    sed -E 's/^[^ ]+ [^ ]+ ([A-Z]+) (0x[0-9a-f]+) [^ ]+ [^ ]+ /\1 \2 /' | cut -c1-200 >> "$out.err"

  local a p
  a=$( [ "$status" = 200 ] && apache_names "$page" || true)
  p=$( [ $rc = 0 ] && program_names "$out" || true)
  local only_a only_p probes=
  only_a=$(comm -23 <(printf '%s\n' "$a" | sed '/^$/d') <(printf '%s\n' "$p" | sed '/^$/d') | tr '\n' ' ')
  only_p=$(comm -13 <(printf '%s\n' "$a" | sed '/^$/d') <(printf '%s\n' "$p" | sed '/^$/d'))
  local unreached=
  while IFS= read -r x; do
    [ -n "$x" ] || continue
    local s
    s=$(curl -s -m 10 -o /dev/null -w '%{http_code}' -H "Host: $name" \
      "http://$server${request}$(printf '%s' "$x" | sed 's/ /%20/g')" || echo 000)
    probes+="$x($s) "
    [ "$s" != 404 ] && [ "$s" != 000 ] || unreached+="$x "
  done <<<"$only_p"

  local count
  count=$(printf '%s\n' "$p" | sed '/^$/d' | wc -l)
  # The same names from another directory are no agreement.
  local roots=
  if [ -n "$proot" ] && [ "$proot" != none ] && [ -n "$aroot" ] &&
     [ "${proot%/}" != "${aroot%/}" ]; then
    roots="document root: apache $aroot, program $proot"
  fi
  local verdict=agree
  case $status in
    301 | 302 | 303 | 307 | 308 | 401 | 403)
      # A redirect or a refusal is access control, which the listing leaves
      # to the server: the names cannot be compared, the choice of the
      # server and its root can.
      if [ -z "$roots" ] && [ $rc = 0 ]; then verdict=access; fi ;;
  esac
  # Nothing there on both sides: Apache's 404, the program's "cannot be
  # listed" for the path the URL maps to.
  if [ "$status" = 404 ] && [ $rc = 2 ] && [ -z "$roots" ] &&
     grep -q 0x35f02127 "$out.err"; then
    verdict=agree
    agree=$((agree + 1))
  elif [ $verdict = access ]; then
    access=$((access + 1))
  elif [ "$status" != 200 ] || [ $rc != 0 ] || [ -n "$only_a" ] || [ -n "$unreached" ] ||
     [ -n "$roots" ]; then
    verdict=DIFFER
    differ=$((differ + 1))
  else
    agree=$((agree + 1))
  fi
  local shown=$work
  printf '%-6s %s %s  %s names  [apache %s root=%s file=%s; program exit %s]\n' \
    "$verdict" "$name" "$url" "$count" "$status" "${aroot:-?}" "${afile:-?}" "$rc" |
    sed "s|$shown|<work>|g"
  if [ "$verdict" = DIFFER ] || [ $verbose = 1 ]; then
    [ -z "$roots" ] || echo "         $roots" | sed "s|$shown|<work>|g"
    [ -z "$only_a" ] || echo "         only apache:  $only_a"
    [ -z "$probes" ] || echo "         only program: $probes(apache status of each)"
    [ $rc = 0 ] || echo "         program: $listing" | sed "s|$shown|<work>|g"
    [ ! -s "$out.err" ] || sed 's/^/         /' "$out.err" | sed "s|$shown|<work>|g"
    if [ $verbose = 1 ]; then
      paste <(printf '%s\n' "$a") <(printf '%s\n' "$p") |
        awk -F'\t' '{printf "           %-34s | %s\n", $1, $2}'
    fi
  fi
}

expand() { sed "s|@COPY@|$copy|g; s|@WORK@|$work|g"; }
if [ -n "$cases" ]; then
  while read -r name url listing server; do
    case $name in '' | '#'*) continue ;; esac
    run_case "$name" "$url" "${listing:--}" "${server:-}"
  done < <(expand < "$cases")
fi
if [ $auto_cases = 1 ]; then
  # From lines such as "*:80  is a NameVirtualHost", "  port 80 namevhost
  # shop (file:1)", "    alias www.shop", "    wild alias *.shop" and
  # "10.0.0.1:*  blog (file:4)": port, address to ask and name. A port "*"
  # is asked on 80; a wildcard stands for "x".
  printf '%s\n' "$vhosts" | awk '
    /^[^ ]+:[0-9*]+ +/ {
      n = split($1, a, ":"); ip = a[1]; port = a[n]
      if (ip == "*" || ip == "_default_") ip = "127.0.0.1"
      if (port == "*") port = 80
      if ($2 != "is") print port, ip, $2
      next }
    /^ +port [0-9]+ namevhost / { port = $2; print port, ip, $4; next }
    /^ +(wild )?alias / { print port, ip, $NF }' |
    awk '!seen[$0]++' |
    while read -r port ip host; do
      host=${host//\*/x}; host=${host//\?/x}
      name=$host
      [ "$port" = 80 ] || [ "$port" = 443 ] || name=$host:$port
      [ "$port" != 443 ] || continue  # no TLS here
      echo "$name / - $ip:$port"
      upper=$(printf '%s' "$name" | tr '[:lower:]' '[:upper:]')
      [ "$upper" = "$name" ] || echo "$upper / - $ip:$port"
    done > "$work/auto-cases"
  while read -r name url listing server; do
    run_case "$name" "$url" "$listing" "$server"
  done < "$work/auto-cases"
fi
echo "$agree agree, $differ differ, $access redirected or refused by Apache (work directory $work)"
