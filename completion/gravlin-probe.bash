# bash completion for gravlin-probe: its option names with one or two dashes,
# the values of -bpp, and file names, after -preview too. It needs nothing
# from the bash-completion package, so it also works sourced on its own.

# The options as the program takes them: the probe's own, which a unique
# prefix also names, and the library's, which take only the prefixes that
# begin none of those (all flags, so here they are only offered); then those
# that take a value.
_gravlin_probe_prefixed=(top json preview bpp littleendian bigendian width height headerskip rowskip)
_gravlin_probe_exact=(quiet help version)
_gravlin_probe_valued=(top preview bpp width height headerskip rowskip)

# Sets REPLY to the option that WORD names ("--bp=2" names bpp), resolved as
# the program resolves it: an exact name, else the one name that it begins.
# Returns 1 when WORD names no option or more than one.
_gravlin_probe_option() {
  local name=${1#-} option
  name=${name#-}
  name=${name%%=*}
  REPLY=
  [[ -n $name ]] || return 1
  for option in "${_gravlin_probe_prefixed[@]}" "${_gravlin_probe_exact[@]}"; do
    [[ $option == "$name" ]] && REPLY=$option && return 0
  done
  for option in "${_gravlin_probe_prefixed[@]}"; do
    if [[ $option == "$name"* ]]; then
      [[ -n $REPLY ]] && REPLY= && return 1
      REPLY=$option
    fi
  done
  [[ -n $REPLY ]]
}

# Succeeds when WORD is an option, written without "=value", whose value is
# the next word.
_gravlin_probe_takes_value() {
  [[ $1 == -?* && $1 != *=* ]] && _gravlin_probe_option "$1" || return 1
  [[ " ${_gravlin_probe_valued[*]} " == *" $REPLY "* ]]
}

# Sets COMPREPLY to the values of OPTION that begin with PREFIX, each written
# after LEAD: file names for -preview. The numbers of the other options are
# the user's to choose.
_gravlin_probe_values() {
  local option=$1 prefix=$2 lead=$3 value
  COMPREPLY=()
  if [[ $option == preview ]]; then
    compopt -o filenames 2>/dev/null
    mapfile -t COMPREPLY < <(compgen -f -- "$prefix")
    COMPREPLY=("${COMPREPLY[@]/#/$lead}")
    return 0
  fi
  [[ $option == bpp ]] || return 0
  for value in 1 2; do
    [[ $value == "$prefix"* ]] && COMPREPLY+=("$lead$value")
  done
}

# Sets COMPREPLY to the files and directories whose names begin with PREFIX.
_gravlin_probe_files() {
  compopt -o filenames 2>/dev/null
  mapfile -t COMPREPLY < <(compgen -f -- "$1")
}

_gravlin_probe() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev= before= i option
  ((COMP_CWORD >= 1)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
  ((COMP_CWORD >= 2)) && before=${COMP_WORDS[COMP_CWORD - 2]}
  COMPREPLY=()

  # After "--" every word is a file; a value such as "-rowskip --" is not the
  # end of the options.
  for ((i = 1; i < COMP_CWORD; i++)); do
    if [[ ${COMP_WORDS[i]} == -- ]]; then
      _gravlin_probe_files "$cur"
      return
    fi
    _gravlin_probe_takes_value "${COMP_WORDS[i]}" && ((i++))
  done

  # bash splits "-bpp=1" at "=" when "=" is in COMP_WORDBREAKS, as it is by
  # default, and then replaces only the part after it; otherwise the word
  # stays whole, and so does its replacement.
  if [[ $cur == = && $prev == -?* ]]; then
    _gravlin_probe_option "$prev" && _gravlin_probe_values "$REPLY" "" "" && return
  elif [[ $prev == = && $before == -?* ]]; then
    _gravlin_probe_option "$before" && _gravlin_probe_values "$REPLY" "$cur" "" && return
  elif [[ $cur == -?*=* ]]; then
    _gravlin_probe_option "$cur" && _gravlin_probe_values "$REPLY" "${cur#*=}" "${cur%%=*}=" && return
  elif _gravlin_probe_takes_value "$prev"; then
    _gravlin_probe_values "$REPLY" "$cur" ""
    return
  fi

  if [[ $cur == -* ]]; then
    local dashes=-
    [[ $cur == --* ]] && dashes=--
    for option in "${_gravlin_probe_prefixed[@]}" "${_gravlin_probe_exact[@]}"; do
      [[ $dashes$option == "$cur"* ]] && COMPREPLY+=("$dashes$option")
    done
    return
  fi
  _gravlin_probe_files "$cur"
}

complete -F _gravlin_probe gravlin-probe
