# kh_databases FOLDER NAME...: FOLDER/NAME.FDB for each NAME, real Firebird databases in
# UTF-8, each with the table PUPILS (ID, SRC, NAME): three rows whose SRC is NAME and whose
# NAME is Cyrillic text. Owned by firebird:firebird, mode 660.
#
# isql-fb makes them with the embedded engine. With KELHOST_CACHE set they are made once
# into $KELHOST_CACHE/fdb-1 and copied from there afterwards (change the 1 in fdb-1 when
# the content below changes, or old caches go on being used).

kh_fdb_rows=(
    "Иванов Пётр Сергеевич"
    "Щукина Анна-Мария «Ёлка»"
    "Школа № 5 — 11 «Б» класс"
)

# kh_make_fdbs FOLDER NAME...: one isql run for all of them; the engine's start is most of
# the cost, and parallel runs only contend for its lock file.
kh_make_fdbs() {
    local dir=$1 name sql= i
    shift
    mkdir -p -- "$dir" || return 1
    for name; do
        rm -f -- "$dir/$name.FDB"
        sql+="CREATE DATABASE '$dir/$name.FDB' USER 'SYSDBA' PASSWORD 'masterkey' DEFAULT CHARACTER SET UTF8;
CREATE TABLE PUPILS (ID INTEGER NOT NULL PRIMARY KEY, SRC VARCHAR(8), NAME VARCHAR(100));
"
        for i in "${!kh_fdb_rows[@]}"; do
            sql+="INSERT INTO PUPILS VALUES ($((i + 1)), '$name', '${kh_fdb_rows[i]}');
"
        done
        sql+="COMMIT;
"
    done
    isql-fb -q -ch UTF8 -bail -i /dev/stdin <<< "$sql" > /dev/null || return 1
    for name; do
        [[ -s $dir/$name.FDB ]] || return 1
    done
}

kh_databases() {
    local dir=$1 cache tmp name
    shift
    install -d -m 755 -o firebird -g firebird -- "$dir" || return 1
    if [[ -n ${KELHOST_CACHE-} ]]; then
        cache=$KELHOST_CACHE/fdb-1
        if [[ ! -d $cache ]]; then
            # Made aside and renamed into place, so that hosts started side by side never
            # copy a half-made cache.
            # (Not $$: inside the host that is always 1.)
            tmp=$(mktemp -d "$KELHOST_CACHE/.fdb-1.XXXXXX") || return 1
            kh_make_fdbs "$tmp" BASE BLOB BIN DOC || { rm -rf -- "$tmp"; return 1; }
            mv -T -- "$tmp" "$cache" 2>/dev/null || rm -rf -- "$tmp"
        fi
        local from=("${@/#/$cache/}")
        install -m 660 -o firebird -g firebird -- "${from[@]/%/.FDB}" "$dir/" || return 1
    else
        local files=("${@/#/$dir/}")
        kh_make_fdbs "$dir" "$@" || return 1
        chown firebird:firebird "${files[@]/%/.FDB}" && chmod 660 "${files[@]/%/.FDB}"
    fi
}
