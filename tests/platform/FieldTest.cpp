/*
 * Tests fields of every column kind in a memory dataset held in insert mode. It covers which field
 * class each definition yields and how values convert between kinds or are refused with exact
 * messages. It also covers how nulls read, how formats and text handlers shape output, and how
 * memo data reaches the stored record only on Post. A refused write must leave the field as it
 * was.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "DataSetTestSupport.h"
#include "platform/data/BlobFields.h"
#include "platform/data/BooleanField.h"
#include "platform/data/DateTimeFields.h"
#include "platform/data/NumericFields.h"
#include "platform/data/StringField.h"

namespace {

// One column of every kind, opened and in insert mode.
std::unique_ptr<TMemoryDataSet> MakeAllKinds() {
  auto ds = std::make_unique<TMemoryDataSet>();
  ds->AddColumn("S", ftString, 5);
  ds->AddColumn("I", ftInteger);
  ds->AddColumn("SI", ftSmallint);
  ds->AddColumn("W", ftWord);
  ds->AddColumn("L", ftLargeint);
  ds->AddColumn("A", ftAutoInc);
  ds->AddColumn("F", ftFloat);
  ds->AddColumn("C", ftCurrency);
  ds->AddColumn("B", ftBoolean);
  ds->AddColumn("D", ftDate);
  ds->AddColumn("T", ftTime);
  ds->AddColumn("DT", ftDateTime);
  ds->AddColumn("M", ftMemo);
  // Open makes the default fields from the columns, and Append enters insert mode, which writes to
  // fields require.
  ds->Open();
  ds->Append();
  return ds;
}

}  // namespace

TEST(FieldTest, DefaultFieldsHaveTheirDefinitionsKinds) {
  auto ds = MakeAllKinds();
  EXPECT_NE(dynamic_cast<TStringField*>(ds->FieldByName("S")), nullptr);
  EXPECT_NE(dynamic_cast<TSmallintField*>(ds->FieldByName("SI")), nullptr);
  EXPECT_NE(dynamic_cast<TWordField*>(ds->FieldByName("W")), nullptr);
  EXPECT_NE(dynamic_cast<TLargeintField*>(ds->FieldByName("L")), nullptr);
  EXPECT_NE(dynamic_cast<TAutoIncField*>(ds->FieldByName("A")), nullptr);
  EXPECT_NE(dynamic_cast<TCurrencyField*>(ds->FieldByName("C")), nullptr);
  EXPECT_NE(dynamic_cast<TBooleanField*>(ds->FieldByName("B")), nullptr);
  EXPECT_NE(dynamic_cast<TDateField*>(ds->FieldByName("D")), nullptr);
  EXPECT_NE(dynamic_cast<TTimeField*>(ds->FieldByName("T")), nullptr);
  EXPECT_NE(dynamic_cast<TDateTimeField*>(ds->FieldByName("DT")), nullptr);
  EXPECT_NE(dynamic_cast<TMemoField*>(ds->FieldByName("M")), nullptr);
  // Lookup by name ignores case. FieldNo counts columns from 1 in the order they were added, so I,
  // the second column, is 2.
  EXPECT_EQ(ds->FieldByName("s"), ds->FieldByName("S"));
  EXPECT_EQ(ds->FieldByName("I")->FieldNo(), 2);
  // A string of size 5 takes 6 bytes, one more than its length. A date-time takes 8 and a date 4,
  // while a memo reports 0.
  EXPECT_EQ(ds->FieldByName("S")->DataSize(), 6);
  EXPECT_EQ(ds->FieldByName("DT")->DataSize(), 8);
  EXPECT_EQ(ds->FieldByName("D")->DataSize(), 4);
  EXPECT_EQ(ds->FieldByName("M")->DataSize(), 0);
  ds->Cancel();
  ds->Close();
  EXPECT_EQ(ds->FieldCount(), 0);  // default fields go with the dataset's closing
}

// Worked dates: 45351.75 is 2024-02-29 at 18:00. D drops the fraction, and T keeps only it (0.75 ×
// 24 = 18 hours). -1.25 becomes 1899-12-29 06:00, so below zero the fraction still counts forward
// from midnight. A setter of a kind the field does not take, such as Boolean into I, fails as an
// access error.
TEST(FieldTest, ValuesConvertOrAreRefused) {
  struct TCase {
    const char* Field;
    std::function<void(TField&)> Write;
    std::string Expected;  // AsString afterwards, or the error's message
  };
  auto text = [](std::string s) { return [s](TField& f) { f.SetAsString(s); }; };
  auto integer = [](int64_t v) { return [v](TField& f) { f.SetAsInteger(v); }; };
  auto real = [](double v) { return [v](TField& f) { f.SetAsFloat(v); }; };
  auto boolean = [](bool v) { return [v](TField& f) { f.SetAsBoolean(v); }; };
  auto moment = [](double v) { return [v](TField& f) { f.SetAsDateTime(v); }; };
  // Floats written to an integer round half to even, so 2.5 gives 2 and 3.5 gives 4. Text is
  // parsed strictly: "1.5" and "4x2" are refused, while " -7 " is trimmed. Text beyond 64 bits
  // fails as unparsable rather than out of range, and NaN and infinity are refused.
  const std::vector<TCase> cases = {
      {"S", text("abcde"), "abcde"},
      {"S", text("abcdef"), "A text of 6 characters is too long for field 'S' (at most 5)"},
      {"S", integer(12), "12"},
      {"S", real(2.5), "2.5"},
      {"S", boolean(true), "T"},
      {"S", text(""), ""},
      {"I", text("42"), "42"},
      {"I", text(" -7 "), "-7"},
      {"I", text("4x2"), "'4x2' is not a valid integer value for field 'I'"},
      {"I", text("1.5"), "'1.5' is not a valid integer value for field 'I'"},
      {"I", text("3000000000"),
       "3000000000 is not a valid value for field 'I'. The allowed range is -2147483648 to "
       "2147483647"},
      {"I", real(2.5), "2"},
      {"I", real(3.5), "4"},
      {"I", real(1e300),
       "1E300 is not a valid value for field 'I'. The allowed range is -2147483648 to 2147483647"},
      {"I", boolean(true), "Cannot access field 'I' as type Boolean"},
      {"I", text(""), ""},
      {"SI", integer(-32768), "-32768"},
      {"SI", integer(40000),
       "40000 is not a valid value for field 'SI'. The allowed range is -32768 to 32767"},
      {"W", integer(65535), "65535"},
      {"W", integer(-1), "-1 is not a valid value for field 'W'. The allowed range is 0 to 65535"},
      {"L", text("9223372036854775807"), "9223372036854775807"},
      {"L", text("9223372036854775808"),
       "'9223372036854775808' is not a valid integer value for field 'L'"},
      {"A", integer(17), "17"},
      {"F", text("1.25"), "1.25"},
      {"F", text("-1e-7"), "-1E-7"},
      {"F", text("abc"), "'abc' is not a valid floating point value for field 'F'"},
      {"F", text("1e999"), "'1e999' is not a valid floating point value for field 'F'"},
      {"F", real(std::nan("")), "'NAN' is not a valid floating point value for field 'F'"},
      {"F", real(std::numeric_limits<double>::infinity()),
       "'INF' is not a valid floating point value for field 'F'"},
      {"F", integer(3), "3"},
      {"F", moment(1), "Cannot access field 'F' as type DateTime"},
      {"C", real(12.5), "12.5"},
      {"B", text("t"), "True"},
      {"B", text("FALSE"), "False"},
      {"B", text("yes"), "'yes' is not a valid boolean value for field 'B'"},
      {"B", boolean(true), "True"},
      {"B", integer(1), "Cannot access field 'B' as type Integer"},
      {"D", text("2024-02-29"), "2024-02-29"},
      {"D", text("2023-02-29"), "'2023-02-29' is not a valid date and time for field 'D'"},
      {"D", text("9999-12-31"), "9999-12-31"},
      {"D", moment(45351.75), "2024-02-29"},
      {"D", moment(3e6),
       "3000000 is not a valid value for field 'D'. The allowed range is 0001-01-01 to "
       "9999-12-31 23:59:59.999"},
      {"D", moment(-700000),
       "-700000 is not a valid value for field 'D'. The allowed range is 0001-01-01 to "
       "9999-12-31 23:59:59.999"},
      {"T", text("12:34:56"), "12:34:56"},
      {"T", text("25:00"), "'25:00' is not a valid date and time for field 'T'"},
      {"T", moment(45351.75), "18:00:00"},
      {"DT", text("2024-01-02 03:04:05"), "2024-01-02 03:04:05"},
      {"DT", text("1899-12-30"), "1899-12-30 00:00:00"},
      {"DT", moment(-1.25), "1899-12-29 06:00:00"},
      {"DT", text("0001-01-01 00:00"), "0001-01-01 00:00:00"},
      {"M", text("a recipe"), "a recipe"},
      {"M", integer(1), "Cannot access field 'M' as type Integer"},
  };
  // Each case starts from a fresh dataset, so no earlier write leaks in. On success the text must
  // read back, with empty text meaning null.
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Field) + " -> " + c.Expected);
    auto ds = MakeAllKinds();
    TField* field = ds->FieldByName(c.Field);
    const std::string error = ErrorOf<EDatabaseError>([&] { c.Write(*field); });
    if (!error.empty()) {
      EXPECT_EQ(error, c.Expected);
      EXPECT_TRUE(field->IsNull());  // nothing was written
    } else {
      EXPECT_EQ(field->AsString(), c.Expected);
      EXPECT_EQ(field->IsNull(), c.Expected.empty());
    }
  }
}

// Reading in another kind converts the stored value. The string "2.5" reads as a float but not as
// an integer, and the float 2.5 reads as integer 2.
TEST(FieldTest, ReadingInOtherKinds) {
  auto ds = MakeAllKinds();
  ds->FieldByName("S")->SetAsString("2.5");
  EXPECT_DOUBLE_EQ(ds->FieldByName("S")->AsFloat(), 2.5);
  EXPECT_EQ(ErrorOf<EDatabaseError>([&] { ds->FieldByName("S")->AsInteger(); }),
            "'2.5' is not a valid integer value for field 'S'");
  ds->FieldByName("F")->SetAsFloat(2.5);
  EXPECT_EQ(ds->FieldByName("F")->AsInteger(), 2);
  ds->FieldByName("DT")->SetAsDateTime(45000.5);
  EXPECT_DOUBLE_EQ(ds->FieldByName("DT")->AsFloat(), 45000.5);
  EXPECT_EQ(ds->FieldByName("DT")->AsVariant().VarType(), varDate);
  // Assign copies a value across kinds, and a null as a null.
  ds->FieldByName("S")->SetAsString("12");
  ds->FieldByName("I")->Assign(*ds->FieldByName("S"));
  EXPECT_EQ(ds->FieldByName("I")->AsInteger(), 12);
  ds->FieldByName("M")->Assign(*ds->FieldByName("S"));
  EXPECT_EQ(ds->FieldByName("M")->AsString(), "12");
  ds->FieldByName("S")->Clear();
  ds->FieldByName("I")->Assign(*ds->FieldByName("S"));
  EXPECT_TRUE(ds->FieldByName("I")->IsNull());
  // Nulls read as nothing.
  for (const char* name : {"S", "I", "F", "B", "D"}) {
    SCOPED_TRACE(name);
    TField* f = ds->FieldByName(name);
    f->Clear();
    EXPECT_TRUE(f->IsNull());
    EXPECT_EQ(f->AsString(), "");
    EXPECT_TRUE(f->AsVariant().IsNull());
  }
  // The typed getters of a null give 0, false and 0 rather than failing.
  EXPECT_EQ(ds->FieldByName("I")->AsInteger(), 0);
  EXPECT_FALSE(ds->FieldByName("B")->AsBoolean());
  EXPECT_EQ(ds->FieldByName("D")->AsDateTime(), 0);
  // Variants go through the field's own setter of the variant's kind.
  ds->FieldByName("I")->SetAsVariant(Variant("12"));
  EXPECT_EQ(ds->FieldByName("I")->AsInteger(), 12);
  ds->FieldByName("I")->SetAsVariant(Variant::Null());
  EXPECT_TRUE(ds->FieldByName("I")->IsNull());
  // A string variant is parsed as text, so "x" gets the integer parsing message.
  EXPECT_EQ(ErrorOf<EDatabaseError>([&] { ds->FieldByName("I")->SetAsVariant(Variant("x")); }),
            "'x' is not a valid integer value for field 'I'");
}

// Serials, including negatives and fractions of a day, must come back within half a millisecond,
// which is 0.5 / 86400000 of a day.
TEST(FieldTest, DateTimesKeepMilliseconds) {
  auto ds = MakeAllKinds();
  TField* dt = ds->FieldByName("DT");
  for (double value : {0.0, 1.0 / 3, 45000.123456789, -693593.0, 2958465.999, -1.5}) {
    SCOPED_TRACE(value);
    dt->SetAsDateTime(value);
    EXPECT_NEAR(dt->AsDateTime(), value, 0.5 / 86400000);
  }
}

TEST(FieldTest, RangesAndFormatsOfNumbers) {
  auto ds = MakeAllKinds();
  auto* i = dynamic_cast<TIntegerField*>(ds->FieldByName("I"));
  // MinValue and MaxValue replace the kind's own bounds, both in the check and in its message.
  i->MinValue = 1;
  i->MaxValue = 10;
  EXPECT_EQ(ErrorOf<EDatabaseError>([&] { i->SetAsInteger(11); }),
            "11 is not a valid value for field 'I'. The allowed range is 1 to 10");
  i->SetAsInteger(10);
  // DisplayFormat pads 10 to "010". Text uses the same format until an EditFormat is set, which
  // then shapes the edit text.
  i->DisplayFormat = "000";
  EXPECT_EQ(i->DisplayText(), "010");
  EXPECT_EQ(i->Text(), "010");
  i->EditFormat = "0";
  EXPECT_EQ(i->Text(), "10");

  auto* f = dynamic_cast<TFloatField*>(ds->FieldByName("F"));
  f->SetAsFloat(1234.25);
  EXPECT_EQ(f->DisplayText(), "1234.25");
  // The format rounds for display only. 1234.25 shows as 1234.3 with one decimal, but the full
  // value returns under "#,##0.00".
  f->DisplayFormat = "0.0";
  EXPECT_EQ(f->DisplayText(), "1234.3");
  f->DisplayFormat = "#,##0.00";
  EXPECT_EQ(f->DisplayText(), "1,234.25");
  f->MaxValue = 100;
  EXPECT_EQ(ErrorOf<EDatabaseError>([&] { f->SetAsFloat(100.5); }),
            "100.5 is not a valid value for field 'F'. The allowed range is 0 to 100");
  auto* c = ds->FieldByName("C");
  // A currency field shows two decimals with separators by default, while its edit text is the
  // plain number.
  c->SetAsFloat(1234.5);
  EXPECT_EQ(c->DisplayText(), "1,234.50");
  EXPECT_EQ(c->Text(), "1234.5");
}

TEST(FieldTest, TextHandlersAndValidation) {
  auto ds = MakeAllKinds();
  TField* i = ds->FieldByName("I");
  // The display flag tells the two readings apart, so DisplayText gets a "#" and Text does not.
  i->OnGetText = [](TField& f, std::string& text, bool display) {
    text = (display ? "#" : "") + f.AsString();
  };
  // SetText hands the text to OnSetText instead of parsing it, so "4" is stored as 8.
  i->OnSetText = [](TField& f, const std::string& text) { f.SetAsInteger(std::stoi(text) * 2); };
  i->SetText("4");
  EXPECT_EQ(i->DisplayText(), "#8");
  EXPECT_EQ(i->Text(), "8");

  std::vector<int64_t> seen;
  int changes = 0;
  // Throwing from OnValidate aborts the write, so -1 is refused and 5 stays. OnChange fires only
  // for the write that was kept.
  i->OnValidate = [&](TField& f) {
    seen.push_back(f.AsInteger());  // the value about to be written
    if (f.AsInteger() < 0) throw EDatabaseError("negative");
  };
  i->OnChange = [&](TField&) { ++changes; };
  i->SetAsInteger(5);
  EXPECT_EQ(ErrorOf<EDatabaseError>([&] { i->SetAsInteger(-1); }), "negative");
  EXPECT_EQ(i->AsInteger(), 5);
  EXPECT_EQ(seen, (std::vector<int64_t>{5, -1}));
  EXPECT_EQ(changes, 1);
  i->Clear();
  EXPECT_EQ(seen.size(), 3u);  // a null value is validated too
}

TEST(FieldTest, MemoFieldsGoThroughStreamsAndReachTheRecordOnPost) {
  auto ds = MakeAllKinds();
  // A memo's display text is a placeholder, lower case while null and upper case once it holds
  // data. "first\r\nsecond" is 13 bytes.
  auto* memo = dynamic_cast<TBlobField*>(ds->FieldByName("M"));
  EXPECT_TRUE(memo->IsNull());
  EXPECT_EQ(memo->DisplayText(), "(memo)");
  memo->SetAsString("first\r\nsecond");
  EXPECT_TRUE(memo->Modified);
  EXPECT_EQ(memo->DisplayText(), "(MEMO)");
  EXPECT_EQ(memo->BlobSize(), 13);
  // Post copies the memo into row 0 of the store, which StoredText reads, and clears Modified.
  ds->Post();
  EXPECT_FALSE(memo->Modified);
  EXPECT_EQ(ds->StoredText(0, "M"), "first\r\nsecond");
  EXPECT_EQ(memo->AsString(), "first\r\nsecond");

  ds->Edit();
  TMemoryStream source;
  source.WriteString("streamed");
  // A stream load belongs to the edit, so Cancel discards it and the posted text returns.
  memo->LoadFromStream(source);
  ds->Cancel();
  EXPECT_EQ(memo->AsString(), "first\r\nsecond");
  ds->Edit();
  memo->Clear();
  ds->Post();
  EXPECT_TRUE(memo->IsNull());
  // After Post the dataset is browsing, so any write needs Edit or Append first.
  EXPECT_EQ(ErrorOf<EDatabaseError>([&] { memo->SetAsString("x"); }),
            "Dataset not in edit or insert mode");
}

TEST(FieldTest, BooleanDisplayValues) {
  auto ds = MakeAllKinds();
  auto* b = dynamic_cast<TBooleanField*>(ds->FieldByName("B"));
  // "Tak;Nie" sets the true and false texts. Input is then matched against them regardless of
  // case, as "n" and "TAK" show, and "True" is refused.
  b->SetDisplayValues("Tak;Nie");
  b->SetAsString("n");
  EXPECT_EQ(b->AsString(), "Nie");
  b->SetAsString("TAK");
  EXPECT_TRUE(b->AsBoolean());
  EXPECT_EQ(ErrorOf<EDatabaseError>([&] { b->SetAsString("True"); }),
            "'True' is not a valid boolean value for field 'B'");
}
