#include "bash_completion.h"

#include "completion_words.h"

namespace ds::docgen {
namespace {

// The walker: reads the tables above it; every name it sets is local to _ds.
const char* const kEngine = R"BASH(
# The option that word $2 names at command path $1, as the parser reads it: the exact
# flag, flag=value, a unique prefix, or a one-letter flag with its value joined.
# Sets REPLY to its value kind and choices, and _ds_joined when the word holds the value.
_ds_option_of() {
    local path=$1 word=$2 name=$2 flag id row found="" found_id="" joined
    local -a lines
    [[ $word == *=* ]] && name=${word%%=*}
    _ds_options "$path"
    mapfile -t lines <<<"$REPLY"
    _ds_joined=
    for row in "${lines[@]}"; do
        read -r flag id row <<<"$row"
        if [[ $flag == "$word" ]]; then
            REPLY=$row
            return 0
        fi
    done
    for row in "${lines[@]}"; do
        read -r flag id row <<<"$row"
        if [[ $word == *=* && $flag == "$name" ]]; then
            REPLY=$row _ds_joined=1
            return 0
        fi
    done
    for row in "${lines[@]}"; do
        read -r flag id row <<<"$row"
        if [[ $word == --* ]]; then
            [[ $flag == "$name"* ]] || continue
            joined=${word#"$name"}
        elif [[ ${word:0:2} == "$flag" ]]; then
            joined=1
        elif [[ $flag == "$word"* ]]; then
            joined=
        else
            continue
        fi
        [[ -n $found_id && $found_id != "$id" ]] && return 1
        found_id=$id found=$row _ds_joined=$joined
    done
    [[ -n $found_id ]] || return 1
    REPLY=$found
}

# Candidates for the value $2 of an option whose kind and choices are $1.
_ds_values() {
    case ${1%% *} in
        choice) mapfile -t COMPREPLY < <(compgen -W "${1#* }" -- "$2") ;;
        path|pathlist)
            compopt -o filenames 2>/dev/null
            mapfile -t COMPREPLY < <(compgen -f -- "$2")
            ;;
    esac
}

_ds() {
    local REPLY _ds_joined i w row path="" pending="" list="" prefix=""
    local -a words=() flags=()
    # Put "--flag" "=" "value" back together where COMP_WORDBREAKS split them.
    for ((i = 0; i <= COMP_CWORD; i++)); do
        w=${COMP_WORDS[i]}
        if ((${#words[@]} > 1)) && [[ ${words[-1]} == -* ]] &&
            [[ ($w == = && ${words[-1]} != *=*) || ${words[-1]} == *= ]]; then
            words[-1]+=$w
        else
            words+=("$w")
        fi
    done
    local cur=${words[-1]}
    for ((i = 1; i < ${#words[@]} - 1; i++)); do
        w=${words[i]}
        # The parser never takes a word that looks like an option as a value.
        if [[ -n $pending && $w != -?* ]]; then
            pending=
            continue
        fi
        pending=
        [[ $w == -- ]] && continue
        if [[ $w == -?* ]]; then
            list=
            _ds_option_of "$path" "$w" || continue
            [[ -n $_ds_joined ]] && continue
            case ${REPLY%% *} in
                text|path|choice) pending=$REPLY ;;
                list|pathlist) list=$REPLY ;;
            esac
            continue
        fi
        [[ -n $list ]] && continue
        _ds_commands "$path"
        [[ " $REPLY " == *" $w "* ]] && path=${path:+$path }$w
    done
    COMPREPLY=()
    if [[ $cur == -*=* ]]; then
        _ds_option_of "$path" "$cur" && [[ -n $_ds_joined ]] && _ds_values "$REPLY" "${cur#*=}"
        # Without "=" among the word breaks the whole word is replaced: keep the flag.
        w=${COMP_WORDS[COMP_CWORD]}
        [[ $w == -*=* ]] && prefix=${w%%=*}=
        ((${#COMPREPLY[@]})) && COMPREPLY=("${COMPREPLY[@]/#/$prefix}")
    elif [[ $cur == -* ]]; then
        _ds_options "$path"
        while read -r w row; do flags+=("$w"); done <<<"$REPLY"
        mapfile -t COMPREPLY < <(compgen -W "${flags[*]}" -- "$cur")
    elif [[ -n $pending ]]; then
        _ds_values "$pending" "$cur"
    elif [[ -n $list ]]; then
        _ds_values "$list" "$cur"
    else
        _ds_commands "$path"
        mapfile -t COMPREPLY < <(compgen -W "$REPLY" -- "$cur")
    fi
    return 0
}

complete -F _ds ds
)BASH";

}  // namespace

std::string bash_completion(const DocGrammar& grammar) {
    const auto commands = all_commands(grammar.root());
    std::string out =
        "# bash completion for ds. Generated from the command grammar by ds-docgen; do not edit.\n"
        "# One script for both editions: the internal grammar plus what only the external one has.\n\n"
        "# Sub-commands of a command path (\"\" for ds itself).\n"
        "_ds_commands() {\n"
        "    case $1 in\n";
    for (const auto* c : commands) {
        if (c->subcommands.empty()) continue;
        std::string names;
        for (const auto& s : c->subcommands) names += (names.empty() ? "" : " ") + plain_word(s.name);
        out += "        '" + command_path(*c) + "') REPLY='" + names + "' ;;\n";
    }
    out +=
        "        *) REPLY='' ;;\n"
        "    esac\n"
        "}\n\n"
        "# Options of a command path, one line each: flag, option number, value kind, choices.\n"
        "_ds_options() {\n"
        "    case $1 in\n";
    for (const auto* c : commands) {
        std::string lines;
        for (size_t i = 0; i < c->options.size(); ++i) {
            const cli::Option& o = c->options[i];
            std::string row = std::to_string(i) + " " + value_kind(o);
            for (const auto& choice : o.choices) row += " " + plain_word(choice);
            for (const auto& flag : o.flags) lines += (lines.empty() ? "" : "\n") + plain_word(flag) + " " + row;
        }
        out += "        '" + command_path(*c) + "') REPLY='" + lines + "' ;;\n";
    }
    out +=
        "        *) REPLY='' ;;\n"
        "    esac\n"
        "}\n";
    return out + kEngine;
}

}  // namespace ds::docgen
