# bash completion for lumarin                                  -*- shell-script -*-
# Long and short options, the values of --from and --tz, and file names for the data and
# text files and the item file. Works with the bash-completion package and without it.

_lumarin_long_options='--utf8 --json --vcard --ical --notes --help --version --items=
  --margin= --separator= --spaces --data-format --from= --tz='
_lumarin_short_options='i s m t d h'

# The zones the system knows: tzdata's own list of zones and links, else its tables.
_lumarin_zones() {
  local dir=${TZDIR:-/usr/share/zoneinfo}
  {
    if [[ -r $dir/tzdata.zi ]]; then
      awk '$1 == "Z" { print $2 } $1 == "L" { print $3 }' "$dir/tzdata.zi"
    else
      awk '!/^#/ { print $3 }' "$dir/zone1970.tab" "$dir/zone.tab" 2>/dev/null
    fi
    echo UTC
  } | sort -u
}

# File names for `name`, each put after `prefix` (the "/i" of "/iFILE"). Readline marks
# the folders among plain names; joined to an option, they end in "/" here.
_lumarin_files() {
  local prefix=$1 name=$2 f
  if [[ -z $prefix ]] && declare -F _filedir >/dev/null; then
    cur=$name _filedir
    return
  fi
  compopt -o filenames 2>/dev/null
  while IFS= read -r f; do
    [[ -n $prefix && -d $f && $f != */ ]] && f+=/
    COMPREPLY+=("$prefix$f")
  done < <(compgen -f -- "$name")
  [[ ${#COMPREPLY[@]} -eq 1 && ${COMPREPLY[0]} == */ ]] && compopt -o nospace 2>/dev/null
}

_lumarin() {
  local cur prev words cword split=false i
  COMPREPLY=()
  if declare -F _init_completion >/dev/null; then
    _init_completion -s || return
  else
    # Without bash-completion "--tz=A" reaches us as the words "--tz", "=" and "A".
    words=("${COMP_WORDS[@]}")
    cword=$COMP_CWORD
    cur=${COMP_WORDS[COMP_CWORD]}
    prev=${COMP_WORDS[COMP_CWORD - 1]}
    if [[ $cur == = ]]; then
      cur=
      split=true
    elif [[ $prev == = ]]; then
      prev=${COMP_WORDS[COMP_CWORD - 2]}
      split=true
    fi
  fi

  # After "--" every word is a file name.
  for ((i = 1; i < cword; i++)); do
    if [[ ${words[i]} == -- ]]; then
      _lumarin_files "" "$cur"
      return
    fi
  done

  # Values after "=" or as the next word; option names are blind to case.
  case ${prev,,} in
    --from)
      COMPREPLY=($(compgen -W 'sjis utf8 auto' -- "${cur,,}"))
      return
      ;;
    --tz)
      COMPREPLY=($(compgen -W "$(_lumarin_zones)" -- "$cur"))
      return
      ;;
    --items)
      _lumarin_files "" "$cur"
      return
      ;;
    --margin | --separator)
      return
      ;;
  esac
  $split && return

  case $cur in
    --*)
      COMPREPLY=($(compgen -W "$_lumarin_long_options" -- "$cur"))
      [[ ${#COMPREPLY[@]} -eq 1 && ${COMPREPLY[0]} == *= ]] && compopt -o nospace 2>/dev/null
      ;;
    [-/][iI]?*)
      # "/iFILE": the item file joined to its option; "/..." may be a path as well.
      _lumarin_files "${cur:0:2}" "${cur:2}"
      [[ $cur == /* ]] && _lumarin_files "" "$cur"
      ;;
    -)
      COMPREPLY=($(printf -- '-%s\n' $_lumarin_short_options) $_lumarin_long_options)
      ;;
    /)
      COMPREPLY=($(printf -- '/%s\n' $_lumarin_short_options))
      _lumarin_files "" "$cur"
      ;;
    *)
      _lumarin_files "" "$cur"
      ;;
  esac
}

complete -F _lumarin lumarin
