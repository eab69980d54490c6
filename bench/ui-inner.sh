#!/bin/bash
# ui-inner.sh RUNS RESULTS FLOORS
#
# Inside the sandbox host (with --x and the package): start-up times and peak RSS of the
# manager, of its two floor programs (in the folder FLOORS), of FlameRobin (when this machine
# has it), of kelbusy and of kelsplash, RUNS starts each. Appends
# "NAME median map=... [then=...] rss=... runs=N" lines to RESULTS.
# keldorn: map = start -> "Пароль для входа" mapped; then = Return on the typed admin
# password -> "Менеджер баз данных Тавринел 3" mapped (the host's ping answers at once).
# floor-prompt: start -> the same prompt of a bare Qt program; floor-window: Return -> the
# same window shown with nothing between login and show; status-commands: the commands that
# the start-up runs between them, from a script (bench/plain-status.sh).
set -u
runs=$1 results=$2 floors=$3
here=$(cd "$(dirname "$0")" && pwd)
[[ -n ${KELHOST-} && -n ${DISPLAY-} ]] || { echo "ui-inner: only in the host with --x" >&2; exit 2; }
status=0

measure() { # NAME COMMAND...
    local name=$1 out
    shift
    echo "-- $name" >&2
    "$@" > "/tmp/bench-$name.out" || status=1
    cat "/tmp/bench-$name.out" >&2
    out=$(grep '^median ' "/tmp/bench-$name.out")
    echo "$name ${out:-median none}" >> "$results"
}

measure keldorn python3 "$here/xmap.py" --runs "$runs" --warmup 1 --settle 1 \
    --window '^Пароль для входа$' --login "${BENCH_ADMIN_PASSWORD:-40918273}" \
    --then '^Менеджер баз данных Тавринел 3$' -- /usr/bin/keldorn

measure floor-prompt python3 "$here/xmap.py" --runs "$runs" --warmup 1 --settle 1 \
    --window '^Пароль для входа$' -- "$floors/keldorn-floor-prompt"
measure floor-window python3 "$here/xmap.py" --runs "$runs" --warmup 1 --settle 1 \
    --window '^Пароль для входа$' --login "${BENCH_ADMIN_PASSWORD:-40918273}" \
    --then '^Менеджер баз данных Тавринел 3$' -- "$floors/keldorn-floor-window"
measure floor-window-libs python3 "$here/xmap.py" --runs "$runs" --warmup 1 --settle 1 \
    --window '^Пароль для входа$' --login "${BENCH_ADMIN_PASSWORD:-40918273}" \
    --then '^Менеджер баз данных Тавринел 3$' -- "$floors/keldorn-floor-window-libs"

# The commands between login and window alone, from a script: what the window's floor lacks.
echo "-- status-commands" >&2
times=()
for ((i = 0; i < runs; i++)); do
    times+=("$("$here/plain-status.sh")") || status=1
    sleep 0.2
done
echo "status-commands median then=$(printf '%s\n' "${times[@]}" | sort -n | sed -n "$(((runs + 1) / 2))p") runs=$runs" >> "$results"

if [[ -x /usr/bin/flamerobin ]]; then
    # As a returning user on a desktop: an English locale to start in (wxWidgets warns in a
    # box without one) and its file of registered servers (a box on the first start).
    # Both only inside this host.
    archive=${BENCH_CACHE:+$BENCH_CACHE/locale-archive}
    if [[ -n $archive && -s $archive ]]; then
        cp -- "$archive" /usr/lib/locale/locale-archive
    else
        localedef -i en_US -f UTF-8 en_US.UTF-8 2> /dev/null
        [[ -n $archive ]] && cp -- /usr/lib/locale/locale-archive "$archive"
    fi
    mkdir -p /root/.flamerobin
    cat > /root/.flamerobin/fr_databases.conf <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<root>
  <nextId>1</nextId>
  <server>
    <name>Localhost</name>
    <host>localhost</host>
  </server>
</root>
XML
    measure flamerobin python3 "$here/xmap.py" --runs "$runs" --warmup 1 --settle 1 \
        --window '^FlameRobin Database Admin$' -- /usr/bin/flamerobin
else
    echo "flamerobin median none (not installed)" >> "$results"
fi

measure kelbusy "$here/kelbusy_map.sh" /usr/bin/kelbusy "$runs"
measure kelsplash "$here/kelsplash_map.sh" /usr/bin/kelsplash "$runs"
exit $status
