# kh_system_account NAME HOME [GROUP]: a system user NAME with a group of its own (or the
# existing GROUP as its group), written straight into the host's account files (no useradd,
# no grep: a host start should fork little).

# kh_account_field FILE NAME FIELD: prints field FIELD (0-based) of NAME's line; false if none.
kh_account_field() {
    local -a f
    while IFS=: read -r -a f; do
        [[ ${f[0]} == "$2" ]] && { printf '%s' "${f[$3]}"; return 0; }
    done < "$1"
    return 1
}

# kh_free_id FILE: the highest free system id in a passwd or group file.
kh_free_id() {
    local -a f
    local used=" " id
    while IFS=: read -r -a f; do used+="${f[2]} "; done < "$1"
    for ((id = 999; id >= 100; id--)); do
        [[ $used == *" $id "* ]] || { printf '%s' "$id"; return 0; }
    done
    return 1
}

kh_system_account() {
    local name=$1 home=$2 group=${3:-$1} gid uid
    if ! gid=$(kh_account_field /etc/group "$group" 2); then
        [[ $group == "$name" ]] || return 1
        gid=$(kh_free_id /etc/group) || return 1
        echo "$name:x:$gid:" >> /etc/group
        [[ -e /etc/gshadow ]] && echo "$name:!::" >> /etc/gshadow
    fi
    if ! kh_account_field /etc/passwd "$name" 0 > /dev/null; then
        uid=$(kh_free_id /etc/passwd) || return 1
        echo "$name:x:$uid:$gid:$name,,,:$home:/usr/sbin/nologin" >> /etc/passwd
        [[ -e /etc/shadow ]] && echo "$name:*:20000:0:99999:7:::" >> /etc/shadow
    fi
    return 0
}
