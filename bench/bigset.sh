# bench/bigset.sh: a --setup file of the sandbox host (sourced by its init, as root).
#
# Puts a database set of about 200 MB in all into /var/bases/qvt3/ in place of the host's
# small one: BASE (marks, two indices), BLOB and BIN (stored files), DOC (documents), each
# also with the host's table PUPILS. isql-fb makes the set once, with EXECUTE BLOCK loops,
# into $BENCH_CACHE/set-1 (change the 1 when the content below changes); later hosts copy it.
# Also leaves $BENCH_CACHE/set-1/rows, "NAME TABLE COUNT" a line, for checks of a restore.

bench_set_sql() {
    local dir=$1
    cat <<SQL
SET TERM ^ ;
CREATE DATABASE '$dir/BASE.FDB' USER 'SYSDBA' PASSWORD 'masterkey' DEFAULT CHARACTER SET UTF8^
CREATE TABLE PUPILS (ID INTEGER NOT NULL PRIMARY KEY, SRC VARCHAR(8), NAME VARCHAR(100))^
CREATE TABLE MARKS (ID INTEGER NOT NULL PRIMARY KEY, PUPIL INTEGER NOT NULL, SUBJ VARCHAR(40),
    MARK SMALLINT, MDATE DATE, NOTE VARCHAR(200))^
INSERT INTO PUPILS VALUES (1, 'BASE', 'Иванов Пётр Сергеевич')^
EXECUTE BLOCK AS
DECLARE i INTEGER = 0;
BEGIN
  WHILE (i < 300000) DO BEGIN
    INSERT INTO MARKS VALUES (:i, MOD(:i * 7919, 2500), 'Предмет ' || MOD(:i, 23), MOD(:i, 5) + 1,
        DATEADD(DAY, MOD(:i, 2000), DATE '2020-09-01'),
        'Замечание: ' || UUID_TO_CHAR(GEN_UUID()) || UUID_TO_CHAR(GEN_UUID())
        || UUID_TO_CHAR(GEN_UUID()) || UUID_TO_CHAR(GEN_UUID()));
    i = i + 1;
  END
END^
COMMIT^
CREATE INDEX MARKS_PUPIL ON MARKS (PUPIL)^
CREATE INDEX MARKS_DAY ON MARKS (MDATE)^
COMMIT^
SQL
    local name count
    for name in BLOB:1800 BIN:900; do
        count=${name#*:}
        name=${name%:*}
        cat <<SQL
CREATE DATABASE '$dir/$name.FDB' USER 'SYSDBA' PASSWORD 'masterkey' DEFAULT CHARACTER SET UTF8^
CREATE TABLE PUPILS (ID INTEGER NOT NULL PRIMARY KEY, SRC VARCHAR(8), NAME VARCHAR(100))^
CREATE TABLE FILES (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(100), DATA BLOB SUB_TYPE BINARY)^
INSERT INTO PUPILS VALUES (1, '$name', 'Щукина Анна-Мария «Ёлка»')^
EXECUTE BLOCK AS
DECLARE i INTEGER = 0;
DECLARE j INTEGER;
DECLARE part VARCHAR(8000) CHARACTER SET OCTETS;
BEGIN
  WHILE (i < $count) DO BEGIN
    part = '';
    j = 0;
    WHILE (j < 450) DO BEGIN
      part = part || GEN_UUID();
      j = j + 1;
    END
    INSERT INTO FILES VALUES (:i, 'Файл ' || :i || '.bin', :part || :part || :part || :part);
    i = i + 1;
  END
END^
COMMIT^
SQL
    done
    cat <<SQL
CREATE DATABASE '$dir/DOC.FDB' USER 'SYSDBA' PASSWORD 'masterkey' DEFAULT CHARACTER SET UTF8^
CREATE TABLE PUPILS (ID INTEGER NOT NULL PRIMARY KEY, SRC VARCHAR(8), NAME VARCHAR(100))^
CREATE TABLE DOCS (ID INTEGER NOT NULL PRIMARY KEY, TITLE VARCHAR(100), BODY VARCHAR(1200))^
INSERT INTO PUPILS VALUES (1, 'DOC', 'Школа № 5 — 11 «Б» класс')^
EXECUTE BLOCK AS
DECLARE i INTEGER = 0;
DECLARE j INTEGER;
DECLARE body VARCHAR(1200);
BEGIN
  WHILE (i < 20000) DO BEGIN
    body = '';
    j = 0;
    WHILE (j < 28) DO BEGIN
      body = body || UUID_TO_CHAR(GEN_UUID());
      j = j + 1;
    END
    INSERT INTO DOCS VALUES (:i, 'Приказ № ' || :i, :body);
    i = i + 1;
  END
END^
COMMIT^
CREATE INDEX DOCS_TITLE ON DOCS (TITLE)^
COMMIT^
SQL
}

bench_set_rows() {
    local dir=$1 name table
    for name in BASE:MARKS BLOB:FILES BIN:FILES DOC:DOCS; do
        table=${name#*:}
        name=${name%:*}
        printf '%s %s %s\n' "$name" "$table" "$(bench_count "$dir/$name.FDB" "$table")"
    done
}

# bench_count FILE TABLE: the number of rows, or nothing when the database cannot be read.
bench_count() {
    isql-fb -q -user SYSDBA -ch UTF8 "$1" <<< "SET HEADING OFF; SELECT COUNT(*) FROM $2;" 2>/dev/null |
        tr -d ' \n'
}

bench_set() {
    local cache=${BENCH_CACHE:?BENCH_CACHE names the folder of the database set}/set-1 tmp
    if [[ ! -s $cache/rows ]]; then
        mkdir -p -- "$BENCH_CACHE" || return 1
        tmp=$(mktemp -d "$BENCH_CACHE/.set-1.XXXXXX") || return 1
        echo "bench: making the database set (once) in $cache" >&2
        bench_set_sql "$tmp" | isql-fb -q -ch UTF8 -bail -i /dev/stdin > /dev/null || { rm -rf -- "$tmp"; return 1; }
        bench_set_rows "$tmp" > "$tmp/rows.new" && mv "$tmp/rows.new" "$tmp/rows"
        rm -rf -- "$cache"
        mv -T -- "$tmp" "$cache" || { rm -rf -- "$tmp"; return 1; }
    fi
    install -m 660 -o firebird -g firebird -- "$cache"/{BASE,BLOB,BIN,DOC}.FDB /var/bases/qvt3/ || return 1
    export BENCH_SET=$cache
}

bench_set || { echo "bench: cannot lay the database set" >&2; exit 125; }
