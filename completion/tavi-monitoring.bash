# bash completion for tavi-monitoring                                 -*- shell-script -*-
# Options with one or two dashes, values after a blank or "=", as the program takes them.

_tavi_monitoring() {
    local cur=${COMP_WORDS[COMP_CWORD]}
    local prev=
    ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
    COMPREPLY=()

    # bash splits "-c=gr" into "-c" "=" "gr": the option is the word before the "=".
    local option=
    if [[ $cur == "=" ]]; then
        option=$prev
        cur=
    elif [[ $prev == "=" ]] && ((COMP_CWORD > 1)); then
        option=${COMP_WORDS[COMP_CWORD - 2]}
    fi

    # The program stops at "--" and at the first word that is not an option or its value.
    local i word name value_next=
    for ((i = 1; i < COMP_CWORD; i++)); do
        word=${COMP_WORDS[i]}
        if [[ -n $value_next ]]; then
            value_next=
            [[ $word == "=" ]] && value_next=1
            continue
        fi
        [[ $word == "--" ]] && return 0
        [[ $word == -* ]] || return 0
        name=${word#-}
        name=${name#-}
        case $name in
            c | u | ll | n | p | f | wait | settle | lock-wait | o | notify | smtp | smtp-from | \
                smtp-password-file | telegram-token-file | telegram-api | notify-heartbeat | shard | remote-write | \
                remote-write-user | remote-write-password-file | datasource) value_next=1 ;;
        esac
        # "-c=..." is three words; its value follows the "=".
        if [[ ${COMP_WORDS[i + 1]-} == "=" ]] && ((i + 1 < COMP_CWORD)); then
            ((i++))
            value_next=1
        fi
    done
    if [[ -z $option && -n $value_next ]]; then
        option=$prev
    fi

    if [[ -n $option ]]; then
        name=${option#-}
        name=${name#-}
        case $name in
            c | u)
                # A comma-separated list: complete its last name, keep the ones before it.
                local done=
                [[ $cur == *,* ]] && done=${cur%,*},
                mapfile -t COMPREPLY < <(compgen -P "$done" -W "node-exporter prometheus grafana" -- "${cur##*,}")
                ;;
            ll)
                mapfile -t COMPREPLY < <(compgen -W "error warn info debug debugext trace skip" -- "$cur")
                ;;
            o)
                mapfile -t COMPREPLY < <(compgen -W "text json" -- "$cur")
                ;;
            f | smtp-password-file | telegram-token-file | remote-write-password-file)
                compopt -o filenames 2>/dev/null
                mapfile -t COMPREPLY < <(compgen -f -- "$cur")
                ;;
            notify)
                # The kinds of destination (bash takes a ":" for the end of a word: what follows
                # one is the user's to type).
                compopt -o nospace 2>/dev/null
                mapfile -t COMPREPLY < <(compgen -W "mailto: http:// https:// telegram:" -- "$cur")
                ;;
            smtp)
                compopt -o nospace 2>/dev/null
                mapfile -t COMPREPLY < <(compgen -W "smtp://" -- "$cur")
                ;;
        esac
        # -n, -p, -wait, -settle, -lock-wait, -smtp-from, -telegram-api, -notify-heartbeat, -shard,
        # -remote-write, -remote-write-user and -datasource take a network, a port, lengths of
        # time, an address, URLs, K/N and a user name: nothing to offer.
        return 0
    fi

    local options="-c -u -ll -n -p -f -shard -remote-write -remote-write-user -remote-write-password-file -datasource
        -wait -settle -lock-wait -diff -status -o -notify -smtp -smtp-from -smtp-password-file -telegram-token-file
        -telegram-api -notify-heartbeat -notify-test -version -h -help"
    if [[ $cur == --* ]]; then
        options=${options//-/--}
    fi
    mapfile -t COMPREPLY < <(compgen -W "$options" -- "$cur")
} &&
    complete -F _tavi_monitoring tavi-monitoring
