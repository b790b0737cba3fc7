/*
 * Holds the command-line arguments in one process-wide list and answers switch lookups from it.
 * InitParamStr or SetParamList replaces the whole list. A lookup compares the part of each
 * argument before its first colon with the requested name, without regard to case, and takes the
 * first match. GetParamStr joins the list back into one line, quoting the arguments that would
 * otherwise be split or lost.
 */
#include "KsParamStr.h"

#include "KsText.h"

namespace {

std::vector<std::string>& Params() {
  static std::vector<std::string> params;
  return params;
}

// The switch part of an argument: the text before its first ":".
std::string_view SwitchName(const std::string& argument) {
  // E.g. "/PORT:8080" gives "/PORT"; an argument without a colon is its own name, since substr
  // with npos takes everything.
  return std::string_view(argument).substr(0, argument.find(':'));
}

const std::string* FindParam(const std::string& name) {
  for (const std::string& argument : Params()) {
    if (SameText(SwitchName(argument), name)) return &argument;
  }
  return nullptr;
}

// An empty argument is quoted too, so that it survives being re-split.
bool NeedsQuotes(const std::string& argument) {
  if (argument.empty()) return true;
  for (char c : argument) {
    // Every byte up to and including the space (so all control characters), the double quote and
    // DEL force quoting.
    if (static_cast<unsigned char>(c) <= ' ' || c == '"' || c == 0x7F) return true;
  }
  return false;
}

std::string Quoted(const std::string& argument) {
  std::string text = "\"";
  // E.g. a"b becomes "a""b".
  for (char c : argument) text += c == '"' ? std::string("\"\"") : std::string(1, c);
  return text + "\"";
}

}  // namespace

void InitParamStr(int argc, const char* const* argv) {
  std::vector<std::string> params;
  // A null entry in argv becomes an empty argument, so the positions of the others are kept.
  for (int i = 1; i < argc; ++i) params.emplace_back(argv[i] ? argv[i] : "");
  SetParamList(std::move(params));
}

void SetParamList(std::vector<std::string> params) { Params() = std::move(params); }

const std::vector<std::string>& GetParamList() { return Params(); }

bool IsParamSpecified(const std::string& Name) { return FindParam(Name) != nullptr; }

std::string GetParamValue(const std::string& Name, const std::string& ADefault) {
  const std::string* argument = FindParam(Name);
  if (!argument) return ADefault;
  const size_t colon = argument->find(':');
  return colon == std::string::npos ? std::string() : argument->substr(colon + 1);
}

std::string GetParamStr() {
  std::string text;
  for (const std::string& argument : Params()) {
    if (!text.empty()) text += ' ';
    text += NeedsQuotes(argument) ? Quoted(argument) : argument;
  }
  return text;
}

void RemoveParam(const std::string& Argument) {
  std::vector<std::string>& params = Params();
  for (auto it = params.begin(); it != params.end(); ++it) {
    // The whole argument is compared, value included: "/MODE:x" does not remove "/MODE:y".
    if (SameText(*it, Argument)) {
      params.erase(it);
      return;
    }
  }
}
