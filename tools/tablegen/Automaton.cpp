/*
 * Turns the rules' regex trees into a byte-level DFA. Each rule becomes an NFA fragment whose end
 * node carries its 1-based rule number. Bytes that every character set treats alike are merged
 * into classes. Subset construction over those classes builds the raw states, partition refinement
 * merges equivalent ones, and the surviving blocks are numbered breadth-first and turned back into
 * per-byte transition sets. The two start states per start condition come first and are kept apart
 * throughout, so their numbers stay fixed.
 */
#include "Automaton.h"

#include <algorithm>
#include <deque>
#include <map>

#include "SourceText.h"

namespace tablegen {

namespace {

// A node has at most one character edge (SetIndex to Next) plus any number of epsilon edges;
// AcceptRule 0 means not accepting, otherwise it holds the rule's 1-based number.
struct NfaNode {
  std::vector<int> Epsilon;
  int SetIndex = -1;  // index into Nfa::Sets of the characters leading to Next
  int Next = -1;
  int AcceptRule = 0;
};

struct Nfa {
  std::vector<NfaNode> Nodes;
  std::vector<CharSet> Sets;
  // Nodes are referred to by index rather than pointer because Nodes reallocates as it grows.
  int Add() {
    Nodes.emplace_back();
    return static_cast<int>(Nodes.size()) - 1;
  }
};

struct Fragment {
  int Start, End;  // End has no outgoing edges yet
};

// Concat only links a.End to b.Start; every other kind adds a fresh start and end pair, so each
// returned End has no outgoing edge yet.
Fragment Build(Nfa& nfa, const RegexNode& n) {
  switch (n.Type) {
    case RegexNode::Kind::Set: {
      int s = nfa.Add(), e = nfa.Add();
      nfa.Sets.push_back(n.Chars);
      nfa.Nodes[s].SetIndex = static_cast<int>(nfa.Sets.size()) - 1;
      nfa.Nodes[s].Next = e;
      return {s, e};
    }
    case RegexNode::Kind::Concat: {
      Fragment a = Build(nfa, *n.Left), b = Build(nfa, *n.Right);
      nfa.Nodes[a.End].Epsilon.push_back(b.Start);
      return {a.Start, b.End};
    }
    case RegexNode::Kind::Alt: {
      Fragment a = Build(nfa, *n.Left), b = Build(nfa, *n.Right);
      int s = nfa.Add(), e = nfa.Add();
      nfa.Nodes[s].Epsilon = {a.Start, b.Start};
      nfa.Nodes[a.End].Epsilon.push_back(e);
      nfa.Nodes[b.End].Epsilon.push_back(e);
      return {s, e};
    }
    case RegexNode::Kind::Star:
    case RegexNode::Kind::Plus:
    // The edge s→a.Start and the edge a.End→e are always added; Star and Optional add the skip
    // s→e; Star and Plus add the loop a.End→a.Start. For a+ there is no skip, so e is only reached
    // after at least one pass through a.
    case RegexNode::Kind::Optional: {
      Fragment a = Build(nfa, *n.Left);
      int s = nfa.Add(), e = nfa.Add();
      nfa.Nodes[s].Epsilon.push_back(a.Start);
      nfa.Nodes[a.End].Epsilon.push_back(e);
      if (n.Type != RegexNode::Kind::Plus) nfa.Nodes[s].Epsilon.push_back(e);
      if (n.Type != RegexNode::Kind::Optional) nfa.Nodes[a.End].Epsilon.push_back(a.Start);
      return {s, e};
    }
  }
  // Reached only if Type holds a value outside the listed kinds.
  return {-1, -1};
}

using NodeSet = std::vector<int>;  // sorted NFA node numbers

// This is a depth-first walk over epsilon edges; the sorted result lets equal sets compare equal
// as map keys in known.
NodeSet Closure(const Nfa& nfa, NodeSet seeds) {
  std::vector<char> seen(nfa.Nodes.size(), 0);
  std::vector<int> stack = seeds;
  NodeSet out;
  for (int s : seeds) seen[s] = 1;
  while (!stack.empty()) {
    int n = stack.back();
    stack.pop_back();
    out.push_back(n);
    for (int e : nfa.Nodes[n].Epsilon) {
      if (!seen[e]) {
        seen[e] = 1;
        stack.push_back(e);
      }
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Rule numbers come back deduplicated and ascending: nodes accepting rules 3, 1 and 3 give {1, 3}.
std::vector<int> AcceptsOf(const Nfa& nfa, const NodeSet& set) {
  std::vector<int> rules;
  for (int n : set)
    if (nfa.Nodes[n].AcceptRule != 0) rules.push_back(nfa.Nodes[n].AcceptRule);
  std::sort(rules.begin(), rules.end());
  rules.erase(std::unique(rules.begin(), rules.end()), rules.end());
  return rules;
}

// A raw automaton over character classes: Next[state][class] (-1 for none).
struct ClassDfa {
  // Next is indexed by the raw state and then by the character class.
  std::vector<std::vector<int>> Next;
  std::vector<std::vector<int>> Accepts;
};

}  // namespace

Dfa BuildDfa(const LexFile& file, const std::string& fileName) {
  Nfa nfa;
  std::vector<int> ruleStart;
  for (size_t r = 0; r < file.Rules.size(); ++r) {
    Fragment f = Build(nfa, *file.Rules[r].Tree);
    nfa.Nodes[f.End].AcceptRule = static_cast<int>(r) + 1;
    ruleStart.push_back(f.Start);
    // If the end node is reachable from the start through epsilon edges alone, the pattern accepts
    // without consuming a byte.
    NodeSet start = Closure(nfa, {f.Start});
    if (std::binary_search(start.begin(), start.end(), f.End))
      throw InputError(fileName + ":" + std::to_string(file.Rules[r].Line) + ": pattern " +
                       file.Rules[r].Pattern + " matches the empty text");
  }

  // Characters that no pattern tells apart share one class.
  std::vector<int> classOf(256, -1);
  // Each byte's signature records which sets contain it. With sets [a-z] and [aeiou], 'b' gets
  // (1,0) and 'e' gets (1,1), which puts them in two classes. Byte 0 and bytes in no set keep
  // class -1 and get no transitions.
  int classCount = 0;
  {
    std::map<std::vector<bool>, int> bySignature;
    for (int c = 1; c < 256; ++c) {
      std::vector<bool> signature(nfa.Sets.size());
      bool any = false;
      for (size_t s = 0; s < nfa.Sets.size(); ++s) {
        signature[s] = nfa.Sets[s].test(c);
        any = any || signature[s];
      }
      if (!any) continue;
      auto [it, added] = bySignature.emplace(signature, classCount);
      if (added) ++classCount;
      classOf[c] = it->second;
    }
  }
  // The loop runs downwards and overwrites, so each class keeps its lowest byte; any member would
  // do, since all members share the signature.
  std::vector<int> classSample(classCount);
  for (int c = 255; c >= 1; --c)
    if (classOf[c] >= 0) classSample[classOf[c]] = c;

  // Subset construction; the start states come first, one pair per start condition.
  const int conditions = static_cast<int>(file.ConditionNames.size());
  ClassDfa raw;
  std::map<NodeSet, int> known;
  std::vector<NodeSet> sets;
  // Start states use shared=false, so each condition and line-start pair gets its own state even
  // when its set repeats. Targets use shared=true and are deduplicated through known.
  auto addState = [&](const NodeSet& set, bool shared) {
    if (shared) {
      auto it = known.find(set);
      if (it != known.end()) return it->second;
    }
    int id = static_cast<int>(sets.size());
    sets.push_back(set);
    raw.Next.emplace_back(classCount, -1);
    raw.Accepts.push_back(AcceptsOf(nfa, set));
    if (shared) known.emplace(set, id);
    return id;
  };
  // States are added in order, so 2c is the within-line start and 2c+1 the line-start one;
  // anchored rules are seeded only into the latter.
  for (int c = 0; c < conditions; ++c) {
    for (int atLineStart = 0; atLineStart < 2; ++atLineStart) {
      NodeSet seeds;
      for (size_t r = 0; r < file.Rules.size(); ++r) {
        const LexRule& rule = file.Rules[r];
        bool inCondition =
            std::find(rule.Conditions.begin(), rule.Conditions.end(), c) != rule.Conditions.end();
        if (inCondition && (atLineStart || !rule.Anchored)) seeds.push_back(ruleStart[r]);
      }
      addState(Closure(nfa, seeds), false);
    }
  }
  // sets grows inside this loop, so it also works as a worklist: every state added by addState is
  // later expanded in turn.
  for (size_t s = 0; s < sets.size(); ++s) {
    for (int k = 0; k < classCount; ++k) {
      const unsigned char sample = static_cast<unsigned char>(classSample[k]);
      NodeSet moved;
      for (int n : sets[s]) {
        const NfaNode& node = nfa.Nodes[n];
        if (node.SetIndex >= 0 && nfa.Sets[node.SetIndex].test(sample)) moved.push_back(node.Next);
      }
      if (moved.empty()) continue;
      std::sort(moved.begin(), moved.end());
      moved.erase(std::unique(moved.begin(), moved.end()), moved.end());
      int target = addState(Closure(nfa, moved), true);
      raw.Next[s][k] = target;
    }
  }

  // Minimisation by partition refinement. Start states stay apart so that their numbers hold.
  const int rawCount = static_cast<int>(sets.size());
  const int startCount = 2 * conditions;
  std::vector<int> block(rawCount);
  {
    // The initial partition gives each start state its own key and groups all other states by
    // their accept list.
    std::map<std::pair<int, std::vector<int>>, int> initial;
    for (int s = 0; s < rawCount; ++s) {
      auto key = std::make_pair(s < startCount ? s : -1, raw.Accepts[s]);
      auto [it, added] = initial.emplace(key, static_cast<int>(initial.size()));
      block[s] = it->second;
    }
  }
  // Each pass splits blocks by the blocks of their targets. Since blocks are numbered densely from
  // 0, max+1 is the old count; if that count did not grow, nothing split.
  for (;;) {
    std::map<std::vector<int>, int> refined;
    std::vector<int> next(rawCount);
    for (int s = 0; s < rawCount; ++s) {
      std::vector<int> key{block[s]};
      for (int k = 0; k < classCount; ++k)
        key.push_back(raw.Next[s][k] < 0 ? -1 : block[raw.Next[s][k]]);
      auto [it, added] = refined.emplace(key, static_cast<int>(refined.size()));
      next[s] = it->second;
    }
    bool stable =
        refined.size() == static_cast<size_t>(*std::max_element(block.begin(), block.end()) + 1);
    block = next;
    if (stable) break;
  }

  // Number the blocks: start states first, then in breadth-first order.
  std::vector<int> number(rawCount, -1);  // by block
  // One raw state per block stands in for the whole block, because its members agree on target
  // blocks for every class.
  std::vector<int> representative;
  std::deque<int> queue;
  auto visit = [&](int s) {
    if (number[block[s]] >= 0) return;
    number[block[s]] = static_cast<int>(representative.size());
    representative.push_back(s);
    queue.push_back(s);
  };
  // Visiting the start states first gives their blocks the numbers 0 to startCount-1.
  for (int s = 0; s < startCount; ++s) visit(s);
  while (!queue.empty()) {
    int s = queue.front();
    queue.pop_front();
    for (int k = 0; k < classCount; ++k)
      if (raw.Next[s][k] >= 0) visit(raw.Next[s][k]);
  }

  Dfa dfa;
  dfa.StartConditions = conditions;
  for (int s : representative) {
    DfaState state;
    state.Accepts = raw.Accepts[s];
    std::map<int, CharSet> byTarget;
    // Class transitions are expanded back to bytes; byTarget groups bytes by target, so each
    // state's transitions are ordered by target number.
    for (int c = 1; c < 256; ++c) {
      if (classOf[c] < 0) continue;
      int target = raw.Next[s][classOf[c]];
      if (target >= 0) byTarget[number[block[target]]].set(c);
    }
    for (auto& [target, chars] : byTarget) state.Transitions.push_back({chars, target});
    dfa.States.push_back(std::move(state));
  }
  return dfa;
}

}  // namespace tablegen
