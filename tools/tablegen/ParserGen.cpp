#include "ParserGen.h"

#include <algorithm>
#include <climits>
#include <map>
#include <set>
#include <sstream>

#include "GrammarFile.h"
#include "Output.h"
#include "SourceText.h"
#include "Xml.h"

namespace tablegen {

namespace {

struct XmlRule {
  std::string Lhs;
  int Length = 0;
};

struct StateTables {
  std::vector<std::pair<long long, long long>> Actions;  // (symbol, action)
  std::vector<std::pair<long long, long long>> Gotos;    // (nonterminal, state)
  long long Default = 0;
};

long long ToNumber(const std::string& text, const std::string& what) {
  try {
    size_t used = 0;
    long long v = std::stoll(text, &used);
    if (used == text.size()) return v;
  } catch (const std::exception&) {
  }
  throw InputError("bison report: bad " + what + " \"" + text + "\"");
}

void CheckInt16(long long v, const std::string& what) {
  if (v < SHRT_MIN || v > SHRT_MAX) throw InputError(what + " does not fit the 16-bit tables");
}

// Token names and numbers from the "enum yytokentype" of bison's header.
std::vector<std::pair<std::string, long long>> ReadTokenEnum(const SourceText& header) {
  const std::string& text = header.Text();
  size_t start = text.find("enum yytokentype");
  if (start == std::string::npos) throw InputError(header.FileName() + ": no token enumeration");
  size_t end = text.find("};", start);
  std::istringstream lines(text.substr(start, end - start));
  std::vector<std::pair<std::string, long long>> tokens;
  std::string line;
  while (std::getline(lines, line)) {
    size_t eq = line.find(" = ");
    if (eq == std::string::npos) continue;
    std::string name = line.substr(0, eq);
    name.erase(0, name.find_first_not_of(" \t"));
    std::string rest = line.substr(eq + 3);
    size_t numEnd = rest.find_first_not_of("-0123456789");
    std::string number = rest.substr(0, numEnd);
    if (name == "YYEMPTY" || name == "YYEOF" || name == "YYerror" || name == "YYUNDEF") continue;
    tokens.emplace_back(name, ToNumber(number, "token number"));
  }
  return tokens;
}

}  // namespace

void GenerateParser(const ParserGenOptions& o) {
  SourceText grammarText = SourceText::Load(o.Grammar);
  GrammarFile grammar = ReadGrammarFile(grammarText);
  SourceText xmlText = SourceText::Load(o.XmlReport);
  std::unique_ptr<XmlElement> report = ParseXml(o.XmlReport, xmlText.Text());

  const XmlElement* xmlGrammar = report->Child("grammar");
  const XmlElement* automaton = report->Child("automaton");
  if (xmlGrammar == nullptr || automaton == nullptr || xmlGrammar->Child("rules") == nullptr ||
      xmlGrammar->Child("terminals") == nullptr || xmlGrammar->Child("nonterminals") == nullptr)
    throw InputError(o.XmlReport + ": not a bison automaton report");

  // Rules: bison's rule 0 is the augmented rule, which the tables express as "accept".
  std::vector<XmlRule> rules;
  for (const XmlElement* r : xmlGrammar->Child("rules")->ChildrenNamed("rule")) {
    if (ToNumber(r->Attr("number"), "rule number") != static_cast<long long>(rules.size()))
      throw InputError(o.XmlReport + ": rules out of order");
    XmlRule rule;
    const XmlElement* lhs = r->Child("lhs");
    const XmlElement* rhs = r->Child("rhs");
    if (lhs == nullptr || rhs == nullptr) throw InputError(o.XmlReport + ": incomplete rule");
    rule.Lhs = lhs->Text;
    rule.Length = static_cast<int>(rhs->ChildrenNamed("symbol").size());
    rules.push_back(rule);
  }
  if (rules.size() != grammar.Rules.size() + 1)
    throw InputError(o.Grammar + ": bison counts " + std::to_string(rules.size() - 1) +
                     " rules, the grammar file " + std::to_string(grammar.Rules.size()));
  for (size_t k = 1; k < rules.size(); ++k) {
    const GrammarRule& mine = grammar.Rules[k - 1];
    if (rules[k].Lhs != mine.Lhs || rules[k].Length != mine.Length)
      throw InputError(o.Grammar + ": rule " + std::to_string(k) + " reads as " + mine.Lhs +
                       " with " + std::to_string(mine.Length) + " symbols, bison has " +
                       rules[k].Lhs + " with " + std::to_string(rules[k].Length));
  }
  CheckInt16(static_cast<long long>(rules.size()), "the number of rules");

  std::map<std::string, long long> terminals;
  for (const XmlElement* t : xmlGrammar->Child("terminals")->ChildrenNamed("terminal"))
    terminals[t->Attr("name")] = ToNumber(t->Attr("token-number"), "token number");
  std::map<std::string, long long> nonterminals;  // $accept -1, then -2, -3, ...
  {
    std::vector<std::pair<long long, std::string>> bySymbol;
    for (const XmlElement* n : xmlGrammar->Child("nonterminals")->ChildrenNamed("nonterminal"))
      bySymbol.emplace_back(ToNumber(n->Attr("symbol-number"), "symbol number"), n->Attr("name"));
    std::sort(bySymbol.begin(), bySymbol.end());
    for (size_t k = 0; k < bySymbol.size(); ++k)
      nonterminals[bySymbol[k].second] = -static_cast<long long>(k + 1);
    CheckInt16(-static_cast<long long>(bySymbol.size()), "the number of nonterminals");
  }
  auto terminal = [&](const std::string& name) {
    auto it = terminals.find(name);
    if (it == terminals.end()) throw InputError(o.XmlReport + ": unknown terminal " + name);
    CheckInt16(it->second, "token " + name);
    return it->second;
  };

  std::vector<StateTables> states;
  for (const XmlElement* s : automaton->ChildrenNamed("state")) {
    if (ToNumber(s->Attr("number"), "state number") != static_cast<long long>(states.size()))
      throw InputError(o.XmlReport + ": states out of order");
    StateTables st;
    const XmlElement* actions = s->Child("actions");
    if (actions == nullptr) throw InputError(o.XmlReport + ": state without actions");
    bool shifts = false;
    bool explicitErrors = false;
    if (const XmlElement* tr = actions->Child("transitions")) {
      for (const XmlElement* t : tr->ChildrenNamed("transition")) {
        const std::string& symbol = t->Attr("symbol");
        long long target = ToNumber(t->Attr("state"), "state number");
        if (t->Attr("type") == "goto") {
          auto it = nonterminals.find(symbol);
          if (it == nonterminals.end())
            throw InputError(o.XmlReport + ": unknown nonterminal " + symbol);
          st.Gotos.emplace_back(it->second, target);
        } else if (symbol == "$end") {
          // Shifting the end of the input completes the augmented rule: accept.
          st.Actions.emplace_back(0, 0);
          shifts = true;
        } else {
          st.Actions.emplace_back(terminal(symbol), target);
          shifts = true;
        }
      }
    }
    if (const XmlElement* errors = actions->Child("errors"))
      explicitErrors = !errors->ChildrenNamed("error").empty();
    std::set<long long> reduceRules;
    std::vector<std::pair<long long, long long>> reductions;
    if (const XmlElement* rd = actions->Child("reductions")) {
      for (const XmlElement* r : rd->ChildrenNamed("reduction")) {
        if (r->Attr("enabled") != "true") continue;
        if (r->Attr("rule") == "accept") continue;  // reached only by shifting $end
        if (r->Attr("symbol") == "$default")
          throw InputError(o.XmlReport +
                           ": default reduction in the report; run bison with "
                           "-Dlr.default-reduction=accepting");
        long long rule = ToNumber(r->Attr("rule"), "rule number");
        reduceRules.insert(rule);
        reductions.emplace_back(terminal(r->Attr("symbol")), -rule);
      }
    }
    // Reducing without a lookahead is only sound where nothing else could happen: one rule,
    // no shift, and no lookahead that a %nonassoc declaration turned into an error.
    if (!shifts && !explicitErrors && reduceRules.size() == 1) {
      st.Default = -*reduceRules.begin();
    } else {
      st.Actions.insert(st.Actions.end(), reductions.begin(), reductions.end());
    }
    states.push_back(std::move(st));
  }
  if (states.empty()) throw InputError(o.XmlReport + ": no states");
  CheckInt16(static_cast<long long>(states.size()), "the number of states");

  std::vector<long long> yya, yyg, yyd, yyal, yyah, yygl, yygh, yyr;
  for (const StateTables& st : states) {
    yyd.push_back(st.Default);
    yyal.push_back(static_cast<long long>(yya.size() / 2 + 1));
    for (auto [symbol, action] : st.Actions) {
      yya.push_back(symbol);
      yya.push_back(action);
    }
    yyah.push_back(static_cast<long long>(yya.size() / 2));
    yygl.push_back(static_cast<long long>(yyg.size() / 2 + 1));
    for (auto [symbol, target] : st.Gotos) {
      yyg.push_back(symbol);
      yyg.push_back(target);
    }
    yygh.push_back(static_cast<long long>(yyg.size() / 2));
  }
  for (size_t k = 1; k < rules.size(); ++k) {
    yyr.push_back(rules[k].Length);
    yyr.push_back(nonterminals.at(rules[k].Lhs));
  }
  CheckInt16(static_cast<long long>(yya.size() / 2), "the number of actions");
  CheckInt16(static_cast<long long>(yyg.size() / 2), "the number of gotos");

  // Token numbers for the scanner's rule actions.
  {
    SourceText header = SourceText::Load(o.BisonHeader);
    Output tokens(o.OutputTokens);
    tokens << "// Generated by ox_tablegen from " << o.Grammar << "; do not edit.\n";
    tokens << "// Token numbers of the grammar, for its scanner's rule actions.\n";
    tokens << "#pragma once\n\nnamespace " << o.Prefix << " {\n\n";
    for (const auto& [name, number] : ReadTokenEnum(header))
      tokens << "constexpr int " << name << " = " << number << ";\n";
    tokens << "\n}  // namespace " << o.Prefix << "\n";
    tokens.Save();
  }

  Output out(o.OutputSource);
  out << "// Generated by ox_tablegen from " << o.Grammar << "; do not edit.\n";
  if (!grammar.Prologue.empty()) out.Code(grammar.Prologue, grammar.PrologueLine, o.Grammar);
  out << "#include <cstdint>\n\n#include \"" << o.Prefix
      << "_tokens.h\"\n#include \"engine/sql/ParseTables.h\"\n\nnamespace {\n\n";
  const std::pair<const char*, const std::vector<long long>*> tables[] = {
      {"YYA", &yya},   {"YYG", &yyg},   {"YYD", &yyd},   {"YYAL", &yyal},
      {"YYAH", &yyah}, {"YYGL", &yygl}, {"YYGH", &yygh}, {"YYR", &yyr}};
  for (auto [name, values] : tables) out.Array("int16_t", o.Prefix + "_" + name, *values);
  out << "\nconst TParseTables kTables = {\n";
  for (auto [name, values] : tables)
    out << "    {" << o.Prefix << "_" << name << ", " << values->size() << "},\n";
  out << "};\n\n}  // namespace\n\n";
  // Compiled-in tables never change: the runtime checks them once per process.
  out << "int " << o.ClassName << "::yyparse() {\n"
      << "  static const bool checked = ValidParseTables(kTables);\n"
      << "  return yyparse_tables(kTables, checked);\n}\n\n";
  out << "void " << o.ClassName << "::yyaction(int32_t yyruleno) {\n";
  out << "  switch (yyruleno) {\n";
  for (size_t k = 0; k < grammar.Rules.size(); ++k) {
    const GrammarRule& rule = grammar.Rules[k];
    if (!rule.HasAction) continue;
    out << "    case " << k + 1 << ": {\n";
    out.Code(TranslateAction(grammarText, rule), rule.ActionLine, o.Grammar);
    out << "      break;\n    }\n";
  }
  out << "    default:\n      break;\n  }\n}\n";
  if (!grammar.Epilogue.empty()) out.Code(grammar.Epilogue, grammar.EpilogueLine, o.Grammar);
  out.Save();
}

}  // namespace tablegen
