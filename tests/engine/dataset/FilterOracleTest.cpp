// Random filters over random tables: the records a filtered dataset visits, forwards and
// backwards, and its count equal those of evaluating the filter on every record of the
// (range of the) current index one by one, inside and outside SQL statements, with either
// collation, with and without a range and a record filter hook.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "FilterTableSupport.h"

namespace {

using namespace filter_table;

// Builds random filter texts from the test's shared generator. Expression nests Atom leaves, and
// the rest of the test checks each text against a one-by-one evaluation.
class TFilterGenerator {
 public:
  TFilterGenerator(std::mt19937& rng, const char* letters) : FRng(rng), FLetters(letters) {}

  // depth is the number of levels still allowed. At 0, or with chance 1/3, a leaf is returned.
  // Otherwise NOT takes 1/5, bare parentheses 1/5 and AND/OR the other 3/5, so depth 3 yields at
  // most 2*2*2 = 8 leaves.
  std::string Expression(int depth) {
    if (depth == 0 || Pick(3) == 0) return Atom();
    switch (Pick(5)) {
      case 0:
        return Keyword("NOT") + " (" + Expression(depth - 1) + ")";
      case 1:
        return "(" + Expression(depth - 1) + ")";
      default:
        return "(" + Expression(depth - 1) + ") " + Keyword(Pick(2) ? "AND" : "OR") + " (" +
               Expression(depth - 1) + ")";
    }
  }

  // The length is drawn from 0 to maxLength inclusive, so the empty text is possible: Text(2)
  // gives "", one letter or two.
  std::string Text(int maxLength) {
    std::string s;
    const int n = Pick(maxLength + 1);
    for (int i = 0; i < n; ++i) s += FLetters[Pick(static_cast<int>(std::strlen(FLetters)))];
    return s;
  }

  // Returns a value in [0, n) from the 32-bit output modulo n, so n must be positive.
  int Pick(int n) { return static_cast<int>(FRng() % static_cast<unsigned>(n)); }

 private:
  // Each letter is lowered with chance 1/2 by setting bit 0x20, which turns an upper-case ASCII
  // letter into its lower case. Keywords therefore come as mixed forms such as "aNd" or "Not".
  std::string Keyword(std::string word) {
    for (char& c : word) {
      if (Pick(2)) c = static_cast<char>(c | 0x20);
    }
    return word;
  }

  std::string Op() {
    static const char* const ops[] = {"=", "<>", "<", ">", "<=", ">="};
    return ops[Pick(6)];
  }

  // P gets halves from -1.5 (Pick 0) to 2.0 (Pick 7). K gets -10 to 209, beyond the keys 1..180 on
  // both sides. X and Y get -3 to 8, one past the stored values at each end.
  std::string Number(const std::string& field) {
    if (field == "P") return std::to_string(Pick(8) * 0.5 - 1.5);
    if (field == "K") return std::to_string(Pick(220) - 10);
    return std::to_string(Pick(12) - 3);
  }

  // Eleven cases; 0 and 1 share the numeric comparison, so it is drawn twice as often as the
  // others. The default (case 10) is a closed range on K, X or Y, since numbers[Pick(3)] leaves
  // out P.
  std::string Atom() {
    static const char* const numbers[] = {"K", "X", "Y", "P"};
    switch (Pick(11)) {
      case 0:
      case 1: {
        const std::string field = numbers[Pick(4)];
        // The constant first: the parser turns the comparison round.
        if (Pick(3) == 0) return Number(field) + " " + Op() + " " + field;
        return field + " " + Op() + " " + Number(field);
      }
      case 2: {
        std::string k = Text(3);
        // The '*' goes only on a non-empty text. As the fixed cases show, "Name = 'Ab*'" is a
        // prefix compare unless foNoPartialCompare is set.
        if (!k.empty() && Pick(3) == 0) k += '*';
        return "Name " + Op() + " '" + k + "'";
      }
      case 3: {
        std::string pattern = Text(2);
        const char* tails[] = {"%", "_%", "", "%_", "*"};
        pattern += tails[Pick(5)];
        // With chance 1/4 the pattern starts with '%', so it has no literal prefix to narrow an
        // index run.
        if (Pick(4) == 0) pattern = "%" + pattern;
        return "Name " + (Pick(4) == 0 ? Keyword("NOT") + " " : "") + Keyword("LIKE") + " '" +
               pattern + "'";
      }
      case 4: {
        const std::string field = Pick(2) ? "X" : "Y";
        std::string text = field + " " + Keyword("IN") + " (";
        const int n = 1 + Pick(3);
        for (int i = 0; i < n; ++i) text += (i ? ", " : "") + Number(field);
        return text + ")";
      }
      case 5: {
        std::string text = "Name " + Keyword("IN") + " (";
        const int n = 1 + Pick(3);
        for (int i = 0; i < n; ++i) text += (i ? ", '" : "'") + Text(2) + "'";
        return text + ")";
      }
      // Includes Act and the key K, so null tests also reach fields that always or often hold a
      // value.
      case 6: {
        static const char* const fields[] = {"K", "X", "Y", "P", "Name", "Act"};
        return std::string(fields[Pick(6)]) + " " + Keyword("IS") + " " +
               (Pick(2) ? Keyword("NOT") + " " : "") + Keyword("NULL");
      }
      case 7: {
        static const char* const forms[] = {"Act", "NOT Act", "Act = TRUE", "Act <> FALSE",
                                            "Act = FALSE"};
        return forms[Pick(5)];
      }
      case 8: {
        static const char* const constants[] = {"1 = 1", "0 = 0", "1 = 0", "2 < 1", "'a' = 'a'"};
        return constants[Pick(5)];
      }
      case 9:
        // A comparison of two fields, which the fixed cases show no index answers ("X < Y" stays
        // olNone).
        return std::string(Pick(2) ? "X" : "K") + " " + Op() + " Y";
      default: {
        const std::string field = numbers[Pick(3)];
        const std::string low = Number(field);
        return field + " >= " + low + " " + Keyword("AND") + " " + field + " <= " + Number(field);
      }
    }
  }

  std::mt19937& FRng;
  const char* FLetters;
};

// A table shape (collation, case rule) paired with the letters its names and filter texts are
// drawn from.
struct TConfig {
  TTableShape Shape;
  const char* Letters;
};

// bound 0 fills the range start buffer, 1 the end. Name bounds may be empty texts. K bounds run
// 0..219; X/Y bounds run -2..7. ixAct never reaches here, because ranged rounds exclude it.
void SetBound(TTestDataSet& ds, int bound, const std::string& index, TFilterGenerator& gen) {
  uint8_t* buffer = ds.RangeRecBuf(bound);
  if (index == "ixName") {
    ds.DataSetSetFieldDataToRecBufAsVariant(buffer, ds.Pos("Name"), gen.Text(2));
  } else if (index == "ixK") {
    ds.DataSetSetFieldDataToRecBufAsVariant(buffer, ds.Pos("K"), gen.Pick(220));
  } else {
    const std::string field = index == "ixX" ? "X" : "Y";
    ds.DataSetSetFieldDataToRecBufAsVariant(buffer, ds.Pos(field), gen.Pick(10) - 2);
  }
}

TEST(FilterOracleTest, FilteredRecordsEqualEvaluatingEveryRecord) {
  const std::vector<TConfig> configs = {
      {{soASCII, false}, "aAbB\271\245"},
      {{soASCII, true}, "aAbBc"},
      {{soANSI, true}, "aAbB\271\245\263\243"},
  };
  // A fixed seed draws the same tables and filters on each run, so a failing round repeats with
  // the text shown by SCOPED_TRACE.
  std::mt19937 rng(1505);
  int rounds = 0, answered = 0, nonEmpty = 0;
  for (const TConfig& config : configs) {
    auto db = MemoryDataBase();
    auto ds = CreateFilterTable(*db, config.Shape);
    TFilterGenerator gen(rng, config.Letters);
    // Keys 1..180 are added in shuffled order, so the order of adding differs from the order of
    // ixK.
    std::vector<int> keys(180);
    for (size_t i = 0; i < keys.size(); ++i) keys[i] = static_cast<int>(i) + 1;
    std::shuffle(keys.begin(), keys.end(), rng);
    for (int k : keys) {
      TRow r;
      r.K = k;
      // Each of X, Y, P and Name is left without a value with chance 1/6, and Act with chance 1/4.
      if (gen.Pick(6)) r.X = gen.Pick(10) - 2;
      if (gen.Pick(6)) r.Y = gen.Pick(9);
      if (gen.Pick(6)) r.P = gen.Pick(7) * 0.5 - 1;
      if (gen.Pick(6)) r.Name = gen.Text(4);
      if (gen.Pick(4)) r.Act = gen.Pick(2) == 0;
      AddRow(*ds, r);
    }
    static const char* const indexes[] = {"ixK", "ixX", "ixY", "ixName", "ixAct"};
    for (int round = 0; round < 120; ++round, ++rounds) {
      const std::string index = indexes[gen.Pick(5)];
      ds->ResetFilter();
      ds->SetCurrentIndexName(index);
      ds->SetRangeActive(false);
      // At chance 1/3 a range is set; each bound is set with chance 3/4, so a range may be open at
      // either end or both.
      const bool ranged = index != "ixAct" && gen.Pick(3) == 0;
      if (ranged) {
        ds->ResetRange();
        if (gen.Pick(4)) SetBound(*ds, 0, index, gen);
        if (gen.Pick(4)) SetBound(*ds, 1, index, gen);
        ds->SetRangeActive(true);
      }
      const bool hooked = gen.Pick(5) == 0;
      if (hooked) {
        ds->SetRecordFilter([](TVorDataSet& set, const uint8_t* buffer) {
          return static_cast<TTestDataSet&>(set).Get(buffer, "K").AsInteger() % 3 != 0;
        });
      } else {
        ds->SetRecordFilter(nullptr);
      }
      const bool inQuery = gen.Pick(3) == 0;
      // The passing records are placed in the index one by one, or the index is listed.
      const bool placed = gen.Pick(2) == 0;
      ds->FilterMgr().SetPlacedPerListed(placed ? 1 : 1 << 20);
      const auto options = static_cast<TFilterOptions>((gen.Pick(3) == 0 ? foCaseInsensitive : 0) |
                                                       (gen.Pick(3) == 0 ? foNoPartialCompare : 0));
      std::string text = gen.Expression(3);
      // A lone field is no filter (tested elsewhere).
      if (text.find_first_not_of("(Act)") == std::string::npos) text = "Act = TRUE";
      SCOPED_TRACE(text + " | index " + index + (ranged ? " ranged" : "") +
                   (hooked ? " hooked" : "") + (inQuery ? " sql" : "") + (placed ? " placed" : "") +
                   " options " + std::to_string(options) + " round " + std::to_string(round));
      const std::vector<TStoredRecord> all = Unfiltered(*ds);
      std::vector<TStoredRecord> visible;
      // Mirrors the hook: records whose K is a multiple of 3 are dropped before the oracle sees
      // them, as the hook drops them from the dataset.
      for (const TStoredRecord& r : all) {
        if (!hooked || ds->Get(r.Buffer.data(), "K").AsInteger() % 3 != 0) visible.push_back(r);
      }
      // The expected list is computed before SetInQuery, with inQuery passed so the oracle applies
      // the same SQL null rules.
      const std::vector<uint32_t> expected = EvaluateEach(*ds, visible, text, options, inQuery);
      db->SetInQuery(inQuery);
      Filter(*ds, text, options);
      answered += ds->FilterMgr().Tree().RootLevel() != olNone ? 1 : 0;
      nonEmpty += expected.empty() ? 0 : 1;
      ASSERT_EQ(ForwardAddresses(*ds), expected);
      ASSERT_EQ(BackwardAddresses(*ds), expected);
      ASSERT_EQ(ds->DataSetRecordCount(), static_cast<int32_t>(expected.size()));
      if (!inQuery) {
        // From any record of the index, passing or not, Next and Prior reach the passing
        // records nearest to it in index order.
        std::vector<size_t> order;  // positions in all of the expected records
        // Outside a statement expected follows the order of all, so order comes out ascending,
        // which the binary searches below need.
        for (uint32_t address : expected) {
          for (size_t i = 0; i < all.size(); ++i) {
            if (all[i].Address == address) order.push_back(i);
          }
        }
        for (int probe = 0; probe < 4 && !all.empty(); ++probe) {
          const size_t at = static_cast<size_t>(gen.Pick(static_cast<int>(all.size())));
          // upper_bound finds the first passing position after at; lower_bound finds the first at
          // or after it, so before-1 is the last one before it. With order {2, 5, 9} and at 5,
          // Next must reach 9 and Prior 2.
          const auto after = std::upper_bound(order.begin(), order.end(), at);
          const auto before = std::lower_bound(order.begin(), order.end(), at);
          const bool forward = gen.Pick(2) == 0;
          ds->SetToRecord(all[at].Address, nullptr, true, false);
          const bool moved = forward ? ds->DataSetNext() : ds->DataSetPrior();
          const bool any = forward ? after != order.end() : before != order.begin();
          ASSERT_EQ(moved, any) << "from position " << at << (forward ? " forward" : " back");
          if (any) {
            const size_t target = forward ? *after : *(before - 1);
            ASSERT_EQ(ds->Address(), all[target].Address) << "from position " << at;
          }
        }
      }
      db->SetInQuery(false);
    }
    ds->SetRecordFilter(nullptr);
  }
  // The indexes answered a good part of the filters, and most let something through.
  EXPECT_GT(answered, rounds / 3);
  EXPECT_GT(nonEmpty, rounds / 3);
}

}  // namespace
