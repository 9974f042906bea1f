// Shell completion for bash, zsh and fish, written from the command line's own subcommands
// and options and from the settings table, so a new option or setting needs no edit here.
// The build runs `orvane-cli completion SHELL` and the package installs the three scripts.
#include <CLI/CLI.hpp>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "cli/Commands.h"
#include "protocol/Keys.h"
#include "protocol/Settings.h"

namespace cli {

namespace {

// What an option's value or a positional argument is, for its candidates.
enum class Value { None, Free, Port, Speed, File, Dir, Blocks, Key, Shell, Name, Assignment };

// The order of the tests decides. get_name() gives an option's first long name with its dashes, or
// the bare name of a positional argument, so "--port" and "KEY" are told apart by spelling alone.
// An option or argument named nowhere here still gets file names if its declared type is FILE.
Value ValueOf(const CLI::Option& o) {
  const std::string name = o.get_name();
  if (name == "--port") return Value::Port;
  if (name == "--baud" || name == "--speeds") return Value::Speed;
  if (name == "--dir") return Value::Dir;
  if (name == "--blocks") return Value::Blocks;
  if (name == "KEY") return Value::Key;
  if (name == "SHELL") return Value::Shell;
  if (name == "NAME") return Value::Name;
  if (name == "NAME=VALUE") return Value::Assignment;
  if (name == "FILE" || name == "SITE" || o.get_type_name() == "FILE") return Value::File;
  // A flag expects at most 0 values and becomes None, which keeps it out of ValuedOptions().
  // Whatever else takes a value is Free: the scripts know that a value follows but have no words
  // to offer for it.
  return o.get_expected_max() == 0 ? Value::None : Value::Free;
}

struct Opt {
  std::vector<std::string> Names;  // "--port", "-o"
  Value Takes;
  std::string Help;
};

// A command of its own ("get") or one of a command's own commands ("site scan": Nested, named
// with its parent); a command that has such takes their names (Subs) where others take their
// positional argument.
struct Command {
  std::string Name;
  std::string Help;
  std::vector<Opt> Options;
  Value Positional = Value::None;
  std::vector<std::string> Subs;
  bool Nested = false;
};

struct Model {
  std::vector<Opt> Global;
  std::vector<Command> Commands;
};

// Reads one level of the command line. `positional` may be null, as for the global options;
// otherwise it must come in as None and receives the kind of the first positional argument. A
// second positional argument is passed over, so a command offers candidates for one kind only.
std::vector<Opt> OptionsOf(const CLI::App& app, Value* positional) {
  std::vector<Opt> list;
  for (const CLI::Option* o : app.get_options()) {
    // An argument that can also be given by a dashed name counts as an option here and is listed
    // below.
    if (o->get_positional() && !o->nonpositional()) {
      if (positional && *positional == Value::None) *positional = ValueOf(*o);
      continue;
    }
    Opt opt{{}, ValueOf(*o), o->get_description()};
    // Long names go in before short ones, so the help flag becomes {"--help", "-h"}. Fish()
    // compares against exactly that order to leave it out, and would repeat it for each command if
    // the two loops changed places.
    for (const std::string& n : o->get_lnames()) opt.Names.push_back("--" + n);
    for (const std::string& n : o->get_snames()) opt.Names.push_back("-" + n);
    list.push_back(opt);
  }
  return list;
}

// Flattens the command tree into one list, two levels deep: a command below "site scan" would not
// be seen. The three writers work from this list alone, besides the settings and key tables.
Model ModelOf(const CLI::App& app) {
  Model m;
  m.Global = OptionsOf(app, nullptr);
  // The empty filter asks for all declared subcommands. Without an argument, get_subcommands()
  // gives those parsed from the present command line, which would be just the completion command
  // itself.
  for (const CLI::App* s : app.get_subcommands({})) {
    Command c{s->get_name(), s->get_description(), {}, Value::None, {}, false};
    c.Options = OptionsOf(*s, &c.Positional);
    std::vector<Command> nested;
    for (const CLI::App* sub : s->get_subcommands({})) {
      c.Subs.push_back(sub->get_name());
      // The parent's name and a blank in front make "site scan" distinct from a plain "scan". The
      // scripts build the same text in their own cmd variable, so both sides must join the words
      // with a single blank.
      Command n{c.Name + " " + sub->get_name(), sub->get_description(), {}, Value::None, {}, true};
      n.Options = OptionsOf(*sub, &n.Positional);
      nested.push_back(n);
    }
    m.Commands.push_back(c);
    m.Commands.insert(m.Commands.end(), nested.begin(), nested.end());
  }
  return m;
}

std::vector<std::string> KeyNames() {
  std::vector<std::string> names;
  for (const KeyCommand& k : KeyCommands()) {
    if (k.Name != "p-zone") names.emplace_back(k.Name);
  }
  return names;
}

// Each setting's values as a user types them: a choice's item texts, a bar's positions. The
// vertical phase (0-280) has too many to list.
std::vector<std::string> ValuesOf(const settings::Setting& s) {
  std::vector<std::string> values;
  switch (s.Type) {
    case settings::Kind::Choice:
      for (const std::string_view item : s.Items) values.emplace_back(item);
      break;
    case settings::Kind::Level:
      // The top position is included: a Maximum of 3 gives 0, 1, 2 and 3.
      for (int p = 0; p <= s.Maximum; ++p) values.push_back(std::to_string(p));
      break;
    case settings::Kind::Phase:
    case settings::Kind::Action: break;
  }
  return values;
}

// 'text' for a shell, with ' itself written as '\''.
std::string Quoted(const std::string& text) {
  std::string q = "'";
  // The text it's becomes 'it'\''s': the first quote closes, an escaped quote stands on its own,
  // and a new quote opens for the rest.
  for (const char ch : text) q += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
  return q + "'";
}

// The words go in unquoted, so they must hold no blanks, quotes or pattern characters. That suits
// command, option and setting names; the values of a setting go through QuotedList(). With " | "
// between them, a and b give "a | b", and an empty list gives an empty text.
std::string Joined(const std::vector<std::string>& words, const char* between = " ") {
  std::string text;
  for (const std::string& w : words) text += (text.empty() ? "" : between) + w;
  return text;
}

std::string QuotedList(const std::vector<std::string>& words) {
  std::vector<std::string> q;
  for (const std::string& w : words) q.push_back(Quoted(w));
  return Joined(q);
}

// The names of `options` and then of `more`, each once (every subcommand has its own --help).
std::vector<std::string> OptionNames(const std::vector<Opt>& options, const std::vector<Opt>& more = {}) {
  std::vector<std::string> names;
  // The set only answers whether a name was seen; the vector keeps the order, with the command's
  // own options before the global ones.
  std::set<std::string> seen;
  for (const std::vector<Opt>* list : {&options, &more}) {
    for (const Opt& o : *list) {
      for (const std::string& n : o.Names) {
        if (seen.insert(n).second) names.push_back(n);
      }
    }
  }
  return names;
}

// The commands of the first word; a nested one is found after its parent.
std::vector<std::string> CommandNames(const Model& m) {
  std::vector<std::string> names;
  for (const Command& c : m.Commands) {
    if (!c.Nested) names.push_back(c.Name);
  }
  return names;
}

// Every option name with the kind of value it takes, over all commands (an option's name
// means the same wherever it is given).
std::map<std::string, Value> ValuedOptions(const Model& m) {
  // Flags are left out, so the scripts' lookup reports status 1 for them and goes on to other
  // candidates. Commands come after the global options, so if a name were in both with different
  // kinds, the command's would win for the whole script.
  std::map<std::string, Value> all;
  for (const Opt& o : m.Global) {
    if (o.Takes != Value::None) {
      for (const std::string& n : o.Names) all[n] = o.Takes;
    }
  }
  for (const Command& c : m.Commands) {
    for (const Opt& o : c.Options) {
      if (o.Takes != Value::None) {
        for (const std::string& n : o.Names) all[n] = o.Takes;
      }
    }
  }
  return all;
}

// With `assignments`, a setting that takes a value ends in "=", ready for the value to follow; an
// action stands as its bare name, since it has none.
std::vector<std::string> SettingWords(bool assignments) {
  std::vector<std::string> words;
  for (const settings::Setting& s : settings::All()) {
    words.push_back(std::string(s.Name) + (assignments && s.Type != settings::Kind::Action ? "=" : ""));
  }
  return words;
}

std::vector<std::string> SettingNamesOnly() {
  std::vector<std::string> words;
  for (const settings::Setting& s : settings::All()) {
    if (s.Type != settings::Kind::Action) words.emplace_back(s.Name);
  }
  return words;
}

const char* kHeader = "generated by orvane-cli completion from its options and its settings table";

// Writes helper functions first, then _orvane_cli, which finds the command, handles a word with
// "=", then an option's value, option names, and last the positional argument. Bash functions see
// their caller's local variables, so the helpers read and change $cur, though only _orvane_cli
// declares it.
std::string Bash(const Model& m) {
  std::string out = "# bash completion for orvane-cli; " + std::string(kHeader) + ".\n\n";
  out += "_orvane_cli_setting_values() {\n  case $1 in\n";
  for (const settings::Setting& s : settings::All()) {
    // The values go into an array instead of being printed, so one with a blank, such as "30 dB",
    // stays a single candidate.
    out += "    " + std::string(s.Name) + ") _orvane_cli_list=(" + QuotedList(ValuesOf(s)) + ") ;;\n";
  }
  // Clears the list for an unknown name; otherwise the values of the setting completed before
  // would be offered again.
  out += "    *) _orvane_cli_list=() ;;\n  esac\n}\n\n";
  out += R"SH(# Offers the words of _orvane_cli_list that start with $cur (any case), each as the shell
# needs it: "30 dB" inside the quote the user opened, else with its blanks escaped. $1 goes
# in front of each (NAME= when the shell did not split the word at "=").
_orvane_cli_offer() {
  local q= v want=$cur
  case $want in \"* | \'*) q=${want:0:1} want=${want:1} ;; esac
  want=${want//\\/}
  COMPREPLY=()
  for v in "${_orvane_cli_list[@]}"; do
    [[ ${v,,} == "${want,,}"* ]] || continue
    if [[ -n $q ]]; then
      COMPREPLY+=("$1$q$v$q")
    else
      COMPREPLY+=("$1$(printf '%q' "$v")")
    fi
  done
}

)SH";
  const std::map<std::string, Value> valued = ValuedOptions(m);
  out += "# The value of option $1; status 1 when $1 takes none.\n_orvane_cli_option_value() {\n  case $1 in\n";
  // Turns the map around so that options of one kind share a single case arm, as --baud and
  // --speeds do. Both maps are sorted, so the same options give the same script each time.
  std::map<Value, std::vector<std::string>> byKind;
  for (const auto& [name, kind] : valued) byKind[kind].push_back(name);
  for (const auto& [kind, names] : byKind) {
    out += "    " + Joined(names, " | ") + ")\n      ";
    switch (kind) {
      // The compgen -G calls are only text here: they run in the user's shell at each completion,
      // so a device plugged in later is found. Paths are added only once the word holds a slash.
      case Value::Port:
        // The serial devices present (not the consoles), and any path typed.
        out += "COMPREPLY=($(compgen -W \"COM1 COM2 $(compgen -G '/dev/ttyUSB*'; compgen -G '/dev/ttyACM*'; "
               "compgen -G '/dev/ttyS*')\" -- \"$cur\"))\n      [[ $cur == */* ]] && COMPREPLY+=($(compgen -f -- \"$cur\"))";
        break;
      case Value::Speed: out += "COMPREPLY=($(compgen -W '4800 9600' -- \"$cur\"))"; break;
      case Value::Blocks: out += "COMPREPLY=($(compgen -W 'standard title' -- \"$cur\"))"; break;
      // The filenames option makes the shell treat the candidates as paths, with a slash after a
      // directory and blanks escaped. Where compopt cannot be used, its message is dropped and the
      // plain names still work.
      case Value::File: out += "compopt -o filenames 2> /dev/null; COMPREPLY=($(compgen -f -- \"$cur\"))"; break;
      case Value::Dir: out += "compopt -o filenames 2> /dev/null; COMPREPLY=($(compgen -d -- \"$cur\"))"; break;
      // A value with no known words gets an empty list but still status 0. The caller then stops,
      // and does not offer option names or commands where a value belongs.
      default: out += "COMPREPLY=()"; break;
    }
    out += "\n      return 0 ;;\n";
  }
  out += "    *) return 1 ;;\n  esac\n}\n\n";
  out += "_orvane_cli() {\n";
  out += "  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]} cmd= name= i\n";
  // The first word before the cursor that names a command is taken. The break leaves i on that
  // word, and the loop for a command's own commands goes on from there.
  out += "  for ((i = 1; i < COMP_CWORD; i++)); do\n    case ${COMP_WORDS[i]} in\n      " + Joined(CommandNames(m), " | ") +
         ")\n        cmd=${COMP_WORDS[i]}\n        break\n        ;;\n    esac\n  done\n";
  for (const Command& c : m.Commands) {
    if (c.Subs.empty()) continue;
    // For "site scan" the first loop sets cmd to site, and this one makes it "site scan". Words
    // before the parent are not looked at again.
    out += "  if [[ $cmd == " + c.Name + " ]]; then\n    for ((i++; i < COMP_CWORD; i++)); do\n      case ${COMP_WORDS[i]} in\n        " +
           Joined(c.Subs, " | ") + ")\n          cmd=\"$cmd ${COMP_WORDS[i]}\"\n          break\n          ;;\n      esac\n    done\n  fi\n";
  }
  // For name=3 split into three words, $prev is "=" and the name lies two words back; with the
  // cursor right on "=", the name is $prev and cur is emptied so that all values match. In both
  // cases only the part after "=" gets replaced and `before` stays empty. In an unsplit word the
  // whole is replaced, so `before` carries "name=" back in.
  out += R"SH(  # NAME=VALUE and --option=VALUE: the shell splits such a word at "=" (COMP_WORDBREAKS), or not.
  local before=
  if [[ $cur == = ]]; then
    name=$prev cur=
  elif [[ $prev == = && $COMP_CWORD -ge 2 ]]; then
    name=${COMP_WORDS[COMP_CWORD-2]}
  elif [[ $cur == *=* ]]; then
    name=${cur%%=*} before=${cur%%=*}= cur=${cur#*=}
  fi
  if [[ -n $name ]]; then
    if [[ $name == -* ]]; then
      _orvane_cli_option_value "$name"
    elif [[ $cmd == set ]]; then
      _orvane_cli_setting_values "$name"
      _orvane_cli_offer "$before"
    fi
    return 0
  fi
  _orvane_cli_option_value "$prev" && return 0
  if [[ $cur == -* ]]; then
    case $cmd in
)SH";
  for (const Command& c : m.Commands) {
    // The pattern is quoted because a nested command's name holds a blank, which would otherwise
    // break the case arm.
    out += "      " + Quoted(c.Name) + ") COMPREPLY=($(compgen -W '" + Joined(OptionNames(c.Options, m.Global)) +
           "' -- \"$cur\")) ;;\n";
  }
  out += "      *) COMPREPLY=($(compgen -W '" + Joined(OptionNames(m.Global)) + "' -- \"$cur\")) ;;\n";
  out += "    esac\n    return 0\n  fi\n";
  out += "  if [[ -z $cmd ]]; then\n    COMPREPLY=($(compgen -W '" + Joined(CommandNames(m)) + "' -- \"$cur\"))\n    return 0\n  fi\n";
  out += "  case $cmd in\n";
  for (const Command& c : m.Commands) {
    std::string line;
    // A command with commands of its own is sent to the Free arm, whatever its positional
    // argument. A command without them whose argument is Free lands there too, and its empty word
    // list offers nothing.
    switch (c.Subs.empty() ? c.Positional : Value::Free) {
      case Value::Free: line = "COMPREPLY=($(compgen -W '" + Joined(c.Subs) + "' -- \"$cur\"))"; break;
      case Value::Assignment:
        // A blank after "NAME=" would part the value from its name, so nospace holds it back.
        // Looking at the first candidate is enough: the shell adds a blank only when a single one
        // is left.
        line = "_orvane_cli_list=(" + QuotedList(SettingWords(true)) +
               ")\n      _orvane_cli_offer\n      [[ ${COMPREPLY[0]} == *= ]] && compopt -o nospace 2> /dev/null";
        break;
      case Value::Name: line = "COMPREPLY=($(compgen -W '" + Joined(SettingNamesOnly()) + "' -- \"$cur\"))"; break;
      case Value::Key: line = "COMPREPLY=($(compgen -W '" + Joined(KeyNames()) + "' -- \"$cur\"))"; break;
      case Value::Shell: line = "COMPREPLY=($(compgen -W 'bash zsh fish' -- \"$cur\"))"; break;
      case Value::File: line = "compopt -o filenames 2> /dev/null; COMPREPLY=($(compgen -f -- \"$cur\"))"; break;
      // Goes on with the next command, not just out of the switch, so no arm is written for a
      // command that has nothing to offer.
      default: continue;
    }
    out += "    " + Quoted(c.Name) + ")\n      " + line + "\n      ;;\n";
  }
  out += "  esac\n  return 0\n}\n\ncomplete -F _orvane_cli orvane-cli\n";
  return out;
}

std::string Zsh(const Model& m) {
  // "#compdef" must be the very first line of the file: zsh's compinit reads it there to tie the
  // script to the program.
  std::string out = "#compdef orvane-cli\n# zsh completion for orvane-cli; " + std::string(kHeader) + ".\n\n";
  out += "_orvane_cli_setting_values() {\n  case $1 in\n";
  for (const settings::Setting& s : settings::All()) {
    // The result goes into `reply`, which the caller declares local; zsh functions, too, see their
    // caller's variables.
    out += "    (" + std::string(s.Name) + ") reply=(" + QuotedList(ValuesOf(s)) + ") ;;\n";
  }
  out += "    (*) reply=() ;;\n  esac\n}\n\n";
  out += "# The value of option $1; status 1 when $1 takes none.\n_orvane_cli_option_value() {\n  case $1 in\n";
  std::map<Value, std::vector<std::string>> byKind;
  for (const auto& [name, kind] : ValuedOptions(m)) byKind[kind].push_back(name);
  for (const auto& [kind, names] : byKind) {
    out += "    (" + Joined(names, "|") + ") ";
    switch (kind) {
      case Value::Port: out += "compadd -- COM1 COM2; _files"; break;
      case Value::Speed: out += "compadd -- 4800 9600"; break;
      case Value::Blocks: out += "compadd -- standard title"; break;
      case Value::File: out += "_files"; break;
      case Value::Dir: out += "_files -/"; break;
      // The ":" adds no match and succeeds, so the caller's "&& return" ends the completion at a
      // value with no known words.
      default: out += ":"; break;
    }
    out += " ;;\n";
  }
  out += "    (*) return 1 ;;\n  esac\n}\n\n";
  // zsh counts words from 1, and the first is the program itself, so the search starts at 2.
  // PREFIX is the part of the word before the cursor.
  out += "_orvane-cli() {\n  local cmd= i cur=$PREFIX prev=${words[CURRENT-1]}\n";
  out += "  for ((i = 2; i < CURRENT; i++)); do\n    case ${words[i]} in\n      (" + Joined(CommandNames(m), "|") +
         ") cmd=${words[i]}; break ;;\n    esac\n  done\n";
  for (const Command& c : m.Commands) {
    if (c.Subs.empty()) continue;
    out += "  if [[ $cmd == " + c.Name + " ]]; then\n    for ((i++; i < CURRENT; i++)); do\n      case ${words[i]} in\n        (" +
           Joined(c.Subs, "|") + ") cmd=\"$cmd ${words[i]}\"; break ;;\n      esac\n    done\n  fi\n";
  }
  // compset moves everything up to "=" out of the part to be matched, so the values are compared
  // with what follows it. The name comes from cur, a copy made earlier. compadd filters and quotes
  // its words itself, so nothing like bash's _orvane_cli_offer is needed, even for values with
  // blanks.
  out += R"SH(  if [[ $cur == *=* ]]; then
    local name=${cur%%=*}
    compset -P '*='
    if [[ $name == -* ]]; then
      _orvane_cli_option_value $name
    elif [[ $cmd == set ]]; then
      local -a reply
      _orvane_cli_setting_values $name
      compadd -a reply
    fi
    return
  fi
  _orvane_cli_option_value $prev && return
  if [[ $cur == -* ]]; then
    case $cmd in
)SH";
  for (const Command& c : m.Commands) {
    out += "      (" + Quoted(c.Name) + ") compadd -- " + Joined(OptionNames(c.Options, m.Global)) + " ;;\n";
  }
  out += "      (*) compadd -- " + Joined(OptionNames(m.Global)) + " ;;\n    esac\n    return\n  fi\n";
  out += "  if [[ -z $cmd ]]; then\n    compadd -- " + Joined(CommandNames(m)) + "\n    return\n  fi\n";
  out += "  case $cmd in\n";
  for (const Command& c : m.Commands) {
    std::string line;
    std::vector<std::string> withEq;
    std::vector<std::string> actions;
    switch (c.Subs.empty() ? c.Positional : Value::Free) {
      case Value::Free: line = "compadd -- " + Joined(c.Subs); break;
      case Value::Assignment:
        for (const settings::Setting& s : settings::All()) {
          (s.Type == settings::Kind::Action ? actions : withEq).emplace_back(s.Name);
        }
        // Two calls, because -S puts "=" after each name it adds; an action must come without it.
        line = "compadd -S = -- " + Joined(withEq) + "; compadd -- " + Joined(actions);
        break;
      case Value::Name: line = "compadd -- " + Joined(SettingNamesOnly()); break;
      case Value::Key: line = "compadd -- " + Joined(KeyNames()); break;
      case Value::Shell: line = "compadd -- bash zsh fish"; break;
      case Value::File: line = "_files"; break;
      default: continue;
    }
    out += "    (" + Quoted(c.Name) + ") " + line + " ;;\n";
  }
  // On first use zsh runs the file's body as the completion function. That run only defines the
  // functions, so the call at the end is needed for the first Tab to offer something.
  out += "  esac\n}\n\n_orvane-cli \"$@\"\n";
  return out;
}

// Unlike the other two, fish gets mostly declarations: a "complete" line for each candidate or
// option, with a condition that says when it holds. The functions written first serve those
// conditions and the NAME=VALUE words.
std::string Fish(const Model& m) {
  std::string out = "# fish completion for orvane-cli; " + std::string(kHeader) + ".\n\n";
  out += "function __orvane_cli_setting_values\n    switch $argv[1]\n";
  for (const settings::Setting& s : settings::All()) {
    const std::vector<std::string> values = ValuesOf(s);
    // A setting without values must be left out: printf with no arguments after its format would
    // still print one empty line, an empty candidate.
    if (values.empty()) continue;
    out += "        case " + std::string(s.Name) + "\n            printf '%s\\n' " + QuotedList(values) + "\n";
  }
  out += "    end\nend\n\n";
  // fish replaces the whole word, so each candidate repeats the name: for a word name=3, every
  // line printed is "name=" and one value, and fish picks the fitting ones.
  out += R"SH(# NAME=VALUE for set: the names, then after "=" that setting's values.
function __orvane_cli_assignments
    set -l token (commandline -ct)
    if string match -q -- '*=*' $token
        set -l name (string split -m 1 = -- $token)[1]
        for v in (__orvane_cli_setting_values $name)
            printf '%s=%s\n' $name $v
        end
        return
    end
)SH";
  out += "    printf '%s\\n' " + QuotedList(SettingWords(true)) + "\nend\n\n";
  // The command given so far, as the other shells find it: the first word that names one,
  // then one of its own after it ("site scan"), so that site's scan is not taken for scan.
  out += "# Whether the command given so far is $argv[1] (\"\" for none yet).\nfunction __orvane_cli_is\n"
         "    set -l cmd\n    for w in (commandline -opc)[2..-1]\n        if test -z \"$cmd\"\n"
         "            contains -- $w " + Joined(CommandNames(m)) + "; and set cmd $w\n";
  for (const Command& c : m.Commands) {
    if (c.Subs.empty()) continue;
    // These arms hang on the "else" of the first test, so the word that set cmd to site is not
    // tried as one of site's own commands. Once cmd is "site scan" no arm fits, and later words
    // leave it alone.
    out += "        else if test \"$cmd\" = " + c.Name + "\n            contains -- $w " + Joined(c.Subs) +
           "; and set cmd \"$cmd $w\"\n";
  }
  out += "        end\n    end\n    test \"$cmd\" = \"$argv[1]\"\nend\n\n";
  // Turns file names off for the whole program; the lines that want them switch them on again with
  // -F.
  out += "complete -c orvane-cli -f\n";
  for (const Command& c : m.Commands) {
    if (c.Nested) continue;
    out += "complete -c orvane-cli -n \"__orvane_cli_is ''\" -a " + c.Name + " -d " + Quoted(c.Help) + "\n";
  }
  const auto optionLine = [](const Opt& o, const std::string& condition) {
    std::string line = "complete -c orvane-cli" + condition;
    // fish takes names without their dashes: "--port" becomes " -l port" and "-o" becomes " -s o".
    for (const std::string& n : o.Names) line += (n.rfind("--", 0) == 0 ? " -l " + n.substr(2) : " -s " + n.substr(1));
    switch (o.Takes) {
      case Value::None: break;
      // -r says that a value must follow, -F allows file names with it, and -x in the other arms
      // is a required value without file names.
      case Value::Port: line += " -r -F -a 'COM1 COM2'"; break;
      case Value::Speed: line += " -x -a '4800 9600'"; break;
      case Value::Blocks: line += " -x -a 'standard title'"; break;
      case Value::File: line += " -r -F"; break;
      case Value::Dir: line += " -x -a '(__fish_complete_directories)'"; break;
      default: line += " -x"; break;
    }
    return line + " -d " + Quoted(o.Help) + "\n";
  };
  for (const Opt& o : m.Global) out += optionLine(o, "");
  for (const Command& c : m.Commands) {
    const std::string in = " -n \"__orvane_cli_is '" + c.Name + "'\"";
    for (const Opt& o : c.Options) {
      // The global options carry no condition, so their --help already holds after each command; a
      // second line for it would be a duplicate.
      if (o.Names != std::vector<std::string>{"--help", "-h"}) out += optionLine(o, in);
    }
    if (!c.Subs.empty()) {
      for (const Command& sub : m.Commands) {
        // The blank in the prefix keeps a command whose name merely begins with the parent's from
        // matching. For "site scan" the substr() below leaves "scan".
        if (sub.Nested && sub.Name.rfind(c.Name + " ", 0) == 0) {
          out += "complete -c orvane-cli" + in + " -a " + sub.Name.substr(c.Name.size() + 1) + " -d " +
                 Quoted(sub.Help) + "\n";
        }
      }
      continue;
    }
    switch (c.Positional) {
      // The single quotes keep the parentheses as text while the script loads; fish runs the
      // function at each completion, when there is a word to look at.
      case Value::Assignment: out += "complete -c orvane-cli" + in + " -a '(__orvane_cli_assignments)'\n"; break;
      case Value::Name: out += "complete -c orvane-cli" + in + " -a " + Quoted(Joined(SettingNamesOnly())) + "\n"; break;
      case Value::Key: out += "complete -c orvane-cli" + in + " -a " + Quoted(Joined(KeyNames())) + "\n"; break;
      case Value::Shell: out += "complete -c orvane-cli" + in + " -a 'bash zsh fish'\n"; break;
      case Value::File: out += "complete -c orvane-cli" + in + " -F\n"; break;
      default: break;
    }
  }
  return out;
}

}  // namespace

// Any name other than bash and zsh gets the fish script; the name is not checked here.
std::string CompletionScript(const CLI::App& app, const std::string& shell) {
  const Model m = ModelOf(app);
  if (shell == "bash") return Bash(m);
  if (shell == "zsh") return Zsh(m);
  return Fish(m);
}

int Completion(Context& c, const CLI::App& app, const std::string& shell) {
  // Finish() is not called, so no JSON document follows the script.
  c.Out.Raw(CompletionScript(app, shell));
  return kDone;
}

}  // namespace cli
