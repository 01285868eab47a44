/*
 * Formats a double through a picture such as "#,##0.00;(#,##0.00);'zero'". The text splits into up
 * to three sections for positive, negative and zero values; the chosen one is read by ReadPicture
 * into placeholder counts, Digitize turns the magnitude into integer and fractional digit strings
 * rounded by Format's decimal rules, and SectionWriter walks the same section again, copying
 * quoted text and other characters and writing digits at the placeholders with the separators from
 * FormatSettings. Empty formats, NaN, infinities and fixed-form values of 1E18 or more go to
 * FloatToStr instead.
 */
#include "platform/FormatFloat.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/Format.h"
#include "platform/FormatSettings.h"
#include "platform/NumberText.h"

namespace {

constexpr int MaxDigits = 18;
constexpr int MaxExponentDigits = 4;
constexpr double FixedLimit = 1e18;

// Semicolons inside quotes do not split, and only the first two do, so "0;-0;z;w" gets the third
// section "z;w"; empty sections stay in the list and FormatFloat treats them as absent.
std::vector<std::string_view> SplitSections(std::string_view format) {
  std::vector<std::string_view> sections;
  size_t start = 0;
  char quote = 0;
  for (size_t i = 0; i < format.size(); ++i) {
    char c = format[i];
    if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (c == '\'' || c == '"') {
      quote = c;
    } else if (c == ';' && sections.size() < 2) {
      sections.push_back(format.substr(start, i - start));
      start = i + 1;
    }
  }
  sections.push_back(format.substr(start));
  return sections;
}

bool IsExponentAt(std::string_view s, size_t i) {
  // 'E' or 'e' counts as an exponent only when a sign follows; otherwise it is literal text.
  return (s[i] == 'E' || s[i] == 'e') && i + 1 < s.size() && (s[i + 1] == '+' || s[i + 1] == '-');
}

struct Picture {
  bool HasPlaceholders() const { return Scientific || IntPlaceholders > 0 || FracPlaceholders > 0; }

  int IntPlaceholders = 0;
  int MinIntDigits = 0;
  int FracPlaceholders = 0;
  int MinFracDigits = 0;
  bool Thousands = false;
  bool Scientific = false;
};

// Forced integer digits count from the first '0' on, forced fractional digits reach the last '0':
// "#0#.0#0#" gives 3 integer placeholders with 2 forced and 4 fractional with 3 forced.
Picture ReadPicture(std::string_view s) {
  Picture p;
  bool afterPoint = false;
  bool zeroSeen = false;
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '\'' || c == '"') {
      size_t end = s.find(c, i + 1);
      // An unterminated quote ends the reading; SectionWriter copies the rest as text.
      if (end == std::string_view::npos) break;
      i = end;
    } else if (IsExponentAt(s, i)) {
      p.Scientific = true;
      // Zeros after the exponent sign give its digit count, not placeholders.
      break;
    } else if (c == '0' || c == '#') {
      if (afterPoint) {
        ++p.FracPlaceholders;
        if (c == '0') p.MinFracDigits = p.FracPlaceholders;
      } else {
        ++p.IntPlaceholders;
        if (c == '0') zeroSeen = true;
        if (zeroSeen) ++p.MinIntDigits;
      }
    } else if (c == '.') {
      afterPoint = true;
    } else if (c == ',') {
      p.Thousands = true;
    }
  }
  p.FracPlaceholders = std::min(p.FracPlaceholders, MaxDigits);
  p.MinFracDigits = std::min(p.MinFracDigits, p.FracPlaceholders);
  return p;
}

// The digits to show: integer part, fractional part (trailing zeros beyond the minimum
// removed) and, in scientific form, the decimal exponent.
struct Digits {
  std::string Int;
  std::string Frac;
  int Exponent = 0;
  bool Zero = true;
};

Digits Digitize(const Picture& p, double magnitude) {
  Digits d;
  if (p.Scientific) {
    int intDigits = std::max(1, p.IntPlaceholders);
    int significant = std::min(intDigits + p.FracPlaceholders, MaxDigits);
    // "d.dddE+xxx" with `significant` digits, rounded on the decimal value.
    std::string text = Format("%.*e", {significant, magnitude});
    size_t e = text.find('E');
    std::string all;
    for (size_t i = 0; i < e; ++i)
      if (text[i] != '.') all += text[i];
    int exponent = std::atoi(text.c_str() + e + 1);
    // Padding is needed only with more than 18 integer placeholders.
    if (static_cast<int>(all.size()) < intDigits) all.append(intDigits - all.size(), '0');
    d.Int = all.substr(0, intDigits);
    d.Frac = all.substr(intDigits);
    d.Exponent = magnitude == 0 ? 0 : exponent - (intDigits - 1);
  } else {
    std::string text = FloatToFixed(magnitude, p.FracPlaceholders);
    size_t point = text.find('.');
    d.Int = text.substr(0, point);
    if (point != std::string::npos) d.Frac = text.substr(point + 1);
    // A lone "0" integer part is dropped so that "#.##" writes 0.5 as ".5"; '0' placeholders bring
    // it back through MinIntDigits.
    if (d.Int == "0") d.Int.clear();
  }
  d.Zero = d.Int.find_first_not_of('0') == std::string::npos &&
           d.Frac.find_first_not_of('0') == std::string::npos;
  // "0.0##" of 1.5 gets "500" from FloatToFixed and keeps "5".
  while (static_cast<int>(d.Frac.size()) > p.MinFracDigits && !d.Frac.empty() &&
         d.Frac.back() == '0')
    d.Frac.pop_back();
  return d;
}

class SectionWriter {
 public:
  SectionWriter(std::string_view section, const Picture& p, const Digits& d)
      : FSection(section),
        FPicture(p),
        FDigits(d),
        FDecimalSeparator(FormatSettings().DecimalSeparator),
        FThousandSeparator(FormatSettings().ThousandSeparator),
        FLeadingDone(!p.HasPlaceholders()) {}

  std::string Run() {
    bool afterPoint = false;
    int intIndex = 0;
    int fracIndex = 0;
    for (size_t i = 0; i < FSection.size(); ++i) {
      char c = FSection[i];
      if (c == '\'' || c == '"') {
        size_t end = FSection.find(c, i + 1);
        if (end == std::string_view::npos) end = FSection.size();
        FOut.append(FSection.substr(i + 1, end - i - 1));
        i = end;
      } else if (IsExponentAt(FSection, i) && FPicture.Scientific && !FExponentDone) {
        if (!afterPoint) LeadingDigits();
        i = Exponent(i);
      } else if ((c == '0' || c == '#') && !FExponentDone) {
        if (afterPoint) {
          if (fracIndex < static_cast<int>(FDigits.Frac.size())) FOut += FDigits.Frac[fracIndex];
          ++fracIndex;
        } else {
          IntPlaceholder(intIndex++);
        }
      } else if (c == '.') {
        if (!afterPoint) {
          LeadingDigits();
          afterPoint = true;
          // The separator appears only when fractional digits remain, so "0.##" writes 2 as "2".
          if (!FDigits.Frac.empty()) FOut += FDecimalSeparator;
        }
      } else if (c == ',') {
        // Grouping is switched on by the picture as a whole.
      } else {
        FOut += c;
      }
    }
    if (!afterPoint) LeadingDigits();
    return FOut;
  }

 private:
  int IntLength() const { return static_cast<int>(FDigits.Int.size()); }

  // One digit position, counted from the right of the integer part (1 = units).
  void Position(int fromRight) {
    // Digits are right-aligned to the placeholders: 1234567 with "#,##0" writes positions 7 to 5
    // ahead of the first placeholder, then 4 to 1, and a separator after positions 7 and 4 gives
    // "1,234,567".
    if (fromRight <= IntLength()) {
      FOut += FDigits.Int[IntLength() - fromRight];
    } else if (fromRight <= FPicture.MinIntDigits) {
      FOut += '0';
    } else {
      return;
    }
    if (FPicture.Thousands && fromRight > 1 && (fromRight - 1) % 3 == 0) FOut += FThousandSeparator;
  }

  void IntPlaceholder(int index) {
    // The first integer placeholder flushes the digits that have none of their own.
    if (index == 0) LeadingDigits();
    Position(FPicture.IntPlaceholders - index);
  }

  // The digits that have no placeholder of their own go before the first one (or before
  // the point when the integer part has no placeholder at all).
  void LeadingDigits() {
    if (FLeadingDone) return;
    FLeadingDone = true;
    for (int pos = IntLength(); pos > FPicture.IntPlaceholders; --pos) Position(pos);
  }

  size_t Exponent(size_t i) {
    FExponentDone = true;
    FOut += FSection[i];
    // "E+" always writes a sign, "E-" only for negative exponents.
    bool always = FSection[i + 1] == '+';
    i += 2;
    int minDigits = 0;
    // At most four zeros are taken as the exponent's minimum digit count.
    while (i < FSection.size() && FSection[i] == '0' && minDigits < MaxExponentDigits) {
      ++minDigits;
      ++i;
    }
    int e = FDigits.Exponent;
    if (e < 0) {
      FOut += '-';
    } else if (always) {
      FOut += '+';
    }
    std::string digits = std::to_string(std::abs(e));
    if (static_cast<int>(digits.size()) < minDigits)
      digits.insert(0, minDigits - digits.size(), '0');
    FOut += digits;
    // One back, since Run's loop steps past the last consumed character.
    return i - 1;
  }

  std::string_view FSection;
  const Picture& FPicture;
  const Digits& FDigits;
  const char FDecimalSeparator;
  const char FThousandSeparator;
  std::string FOut;
  // A section without placeholders shows no digits at all.
  bool FLeadingDone;
  bool FExponentDone = false;
};

}  // namespace

std::string FormatFloat(std::string_view format, double value) {
  if (format.empty() || !std::isfinite(value)) return FloatToStr(value);
  std::vector<std::string_view> sections = SplitSections(format);
  auto usable = [&](size_t i) { return i < sections.size() && !sections[i].empty(); };
  size_t index = 0;
  // A value of zero (including -0.0) checks the zero section after the negative one, so it wins.
  if (value < 0 && usable(1)) index = 1;
  if (value == 0 && usable(2)) index = 2;
  Picture picture = ReadPicture(sections[index]);
  double magnitude = std::fabs(value);
  if (!picture.Scientific && magnitude >= FixedLimit) return FloatToStr(value);
  Digits digits = Digitize(picture, magnitude);
  // 0.004 with "0.00;;'zero'" rounds to "0.00", so "zero" is written instead.
  if (digits.Zero && value != 0 && usable(2)) {
    // Rounded to nothing: the zero section applies.
    index = 2;
    picture = ReadPicture(sections[index]);
    digits = Digitize(picture, 0);
  }
  std::string out = SectionWriter(sections[index], picture, digits).Run();
  // Without a negative section the positive one is used behind a minus sign, unless the
  // value rounded to zero.
  if (value < 0 && index == 0 && !digits.Zero && picture.HasPlaceholders()) out = "-" + out;
  return out;
}
