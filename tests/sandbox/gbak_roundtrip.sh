#!/bin/bash
# Debian's real gbak, reached through /opt/firebird/bin/gbak, backs up and restores the
# host's databases; the Cyrillic rows survive, and -REP really replaces the target.
. "$(dirname -- "$0")/lib.sh"

cat > "$scratch/inside.sh" << 'EOF_INSIDE'
rows() {
    echo "SELECT ID, SRC, NAME FROM PUPILS ORDER BY ID;" |
        isql-fb -q -ch UTF8 -user SYSDBA -password x "$1" | awk 'NF' | tail -n +3 |
        sed 's/ *$//; s/  */ /g'
}
dir="/home/qvt backup/it's \$here"
mkdir -p "$dir"
cd /var/bases/qvt3 || exit 1

# Backup of each database, the SYSDBA password on stdin and as -PASS.
echo 'pass word' | /opt/firebird/bin/gbak -b -t -v -USER SYSDBA -FETCH_PASSWORD stdin \
    /var/bases/qvt3/BASE.FDB "$dir/BASE.FBK" > "$dir/base.log" || echo "backup BASE failed"
for db in BLOB BIN DOC; do
    /opt/firebird/bin/gbak -b -t -v -USER SYSDBA -PASS 'pass "word' \
        "/var/bases/qvt3/$db.FDB" "$dir/$db.FBK" > /dev/null || echo "backup $db failed"
done
grep -q 'closing file, committing, and finishing' "$dir/base.log" || echo "gbak -v wrote no verbose lines"

before=$(rows BASE.FDB)
[[ $before == *"Щукина Анна-Мария «Ёлка»"* ]] || echo "fixture rows missing: $before"

# Restore over the existing file: BASE.FDB must then hold BLOB's rows, byte for byte the text.
/opt/firebird/bin/gbak -c -v -REP -USER SYSDBA -PASS x "$dir/BLOB.FBK" /var/bases/qvt3/BASE.FDB \
    > /dev/null || echo "restore over BASE failed"
after=$(rows BASE.FDB)
[[ $after == "${before//BASE/BLOB}" ]] || printf 'after restore:\n%s\nexpected:\n%s\n' "$after" "${before//BASE/BLOB}"

# Restore into a new file, then the ownership step of the manager.
/opt/firebird/bin/gbak -c -v -REP -USER SYSDBA -PASS x "$dir/DOC.FBK" /var/bases/qvt3/NEW.FDB \
    > /dev/null || echo "restore into NEW failed"
[[ $(rows NEW.FDB) == "${before//BASE/DOC}" ]] || echo "NEW.FDB rows: $(rows NEW.FDB)"
chown firebird:firebird /var/bases/qvt3/*.FDB
for f in /var/bases/qvt3/*.FDB; do
    [[ $(stat -c %U:%G "$f") == firebird:firebird ]] || echo "$f not owned by firebird"
done

# Every call went through the recording wrapper, the password too.
n=$(grep -c '^/opt/firebird/bin/gbak ' "$KELHOST_CALLS")
((n == 6)) || echo "calls log holds $n gbak calls, not 6"
grep -qxF "/opt/firebird/bin/gbak -b -t -v -USER SYSDBA -PASS pass\ \\\"word /var/bases/qvt3/DOC.FDB $(printf %q "$dir/DOC.FBK")" "$KELHOST_CALLS" ||
    echo "DOC backup call not logged as expected"
EOF_INSIDE

out=$("$KELHOST" -- bash "$scratch/inside.sh" 2>&1)
status=$?
check "host exit status $status" test "$status" = 0
[[ -z $out ]] || fail "inside: $out"
finish
