/*
 * Turns a command's tokens into positionals and option values, checked against a list of
 * OptionSpec. parse_arguments sorts each token with looks_like_option, resolves long names and
 * aliases through find_spec, and files every value under the spec's long name, so lookups never
 * see an alias. take_panel_argument then works on that parsed result: it takes the panel from
 * --config or from the first positional, then checks what is left.
 */
#include "host/cli/arguments.h"

#include <algorithm>
#include <cctype>
#include <cstdint>

namespace gh::cli {
namespace {

// A lone "-" and negative numbers such as "-5" or "-.5" stay positional; "--" counts as
// option-like here and is handled by the caller.
bool looks_like_option(const std::string& token) {
  if (token.size() < 2 || token[0] != '-') return false;
  const char next = token[1];
  return !(std::isdigit(static_cast<unsigned char>(next)) || next == '.');
}

const OptionSpec* find_spec(const std::vector<OptionSpec>& specs, const std::string& name) {
  for (const OptionSpec& spec : specs)
    if (spec.name == name || (!spec.alias.empty() && spec.alias == name)) return &spec;
  return nullptr;
}

}  // namespace

std::string ParsedArguments::value_or(const std::string& name,
                                      const std::string& fallback) const {
  auto it = options.find(name);
  // A flag is stored as an empty string, so a given flag yields "" here, not the fallback; for a
  // repeatable option the last value wins.
  return it == options.end() || it->second.empty() ? fallback : it->second.back();
}

const std::vector<std::string>& ParsedArguments::values(const std::string& name) const {
  // A static empty vector keeps the returned reference valid when the option is absent.
  static const std::vector<std::string> none;
  auto it = options.find(name);
  return it == options.end() ? none : it->second;
}

ParsedArguments parse_arguments(const std::vector<std::string>& args,
                                const std::vector<OptionSpec>& specs,
                                size_t min_positionals, size_t max_positionals) {
  ParsedArguments parsed;
  bool options_ended = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& token = args[i];
    if (options_ended || !looks_like_option(token)) {
      parsed.positionals.push_back(token);
      continue;
    }
    if (token == "--") {
      options_ended = true;
      continue;
    }
    // Only the first '=' splits, so "--define=a=b" gives name "--define" and value "a=b"; "--x="
    // gives an empty value.
    const size_t equals = token.find('=');
    const std::string name = token.substr(0, equals);
    const OptionSpec* spec = find_spec(specs, name);
    if (!spec) {
      std::vector<std::string> names;
      for (const OptionSpec& s : specs) names.push_back(s.name);
      throw UsageError("unknown option '" + name + "'" + did_you_mean(name, names));
    }
    std::string value;
    if (spec->takes_value) {
      if (equals != std::string::npos) {
        value = token.substr(equals + 1);
      } else if (i + 1 < args.size()) {
        // The next token is taken whatever it looks like, so "--out --help" gives --out the value
        // "--help".
        value = args[++i];
      } else {
        throw UsageError("option " + spec->name + " needs a value");
      }
    } else if (equals != std::string::npos) {
      throw UsageError("option " + spec->name + " takes no value");
    }
    // Long name and alias share this entry, so "-c a -c b" and "--config a -c b" are both caught
    // as repeats.
    auto& values = parsed.options[spec->name];
    if (!values.empty() && !spec->repeatable)
      throw UsageError("option " + spec->name + " given more than once");
    values.push_back(value);
  }
  const size_t count = parsed.positionals.size();
  if (count < min_positionals)
    throw UsageError("missing argument (see --help)");
  // The message names the first surplus positional: with a maximum of 1 and {a, b, c} it names
  // 'b'.
  if (count > max_positionals)
    throw UsageError("unexpected argument '" + parsed.positionals[max_positionals] + "'");
  return parsed;
}

bool wants_help(const std::vector<std::string>& args) {
  for (const std::string& a : args) {
    // Tokens after "--" are positionals, so a "--help" there is no request for help.
    if (a == "--") return false;
    if (a == "--help" || a == "-h") return true;
  }
  return false;
}

OptionSpec panel_config_spec() { return {.name = "--config", .alias = "-c"}; }

std::string take_panel_argument(ParsedArguments& parsed, const std::string& command,
                                size_t other_positionals) {
  std::string panel;
  // With --config given, no positional is consumed, so every positional counts against
  // other_positionals: with 0 allowed, one stray positional throws.
  if (parsed.has("--config")) {
    panel = parsed.value_or("--config", "");
  } else if (parsed.positionals.empty()) {
    throw UsageError("no panel configuration given (gaugehost " + command + " PANEL.cfg ...)");
  } else {
    panel = parsed.positionals.front();
    parsed.positionals.erase(parsed.positionals.begin());
  }
  if (parsed.positionals.size() > other_positionals)
    throw UsageError("unexpected argument '" + parsed.positionals[other_positionals] + "'");
  return panel;
}

}  // namespace gh::cli
