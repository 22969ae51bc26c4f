/*
 * Covers the string list as a container, as a reader and writer of text, and as a source of change
 * events. Table tests parse a text and compare the lines through items; round trips feed Text or
 * CommaText back into the matching setter and expect an equal list. Options such as Sorted,
 * Duplicates and StrictDelimiter steer the calls that follow them, so the order of set-up and
 * filling is part of what is tested.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "platform/rtl/Stream.h"
#include "platform/rtl/StringList.h"

namespace {

// A plain vector lets a failed comparison print the lines themselves.
std::vector<std::string> items(const TStrings& list) {
  std::vector<std::string> r;
  for (int i = 0; i < list.Count(); ++i) r.push_back(list[i]);
  return r;
}

using lines = std::vector<std::string>;

struct text_case {
  const char* text;
  lines expected;
};

class SetTextTest : public testing::TestWithParam<text_case> {};

TEST_P(SetTextTest, SplitsAtAnyLineBreak) {
  TStringList list;
  list.SetText(GetParam().text);
  EXPECT_EQ(items(list), GetParam().expected);
  // Set over the lines a list holds, none of them stays.
  for (const char* before : {"alt", "alt\r\nzwei\r\ndrei\r\nvier"}) {
    TStringList again;
    again.SetText(before);
    again.SetText(GetParam().text);
    EXPECT_EQ(items(again), GetParam().expected) << "over " << before;
  }
}

// A break ends a line rather than separating two: "a\r\n" is one line and "\r\n" is one empty
// line. Only CR LF counts as a pair, so "\n\r" makes two breaks with an empty line between them.
INSTANTIATE_TEST_SUITE_P(Texts, SetTextTest,
                         testing::Values(text_case{"", {}}, text_case{"a", {"a"}},
                                         text_case{"a\r\n", {"a"}}, text_case{"\r\n", {""}},
                                         text_case{"a\r\nb", {"a", "b"}}, text_case{"a\nb\rc", {"a", "b", "c"}},
                                         text_case{"a\r\n\r\nb", {"a", "", "b"}},
                                         text_case{"a\n\rb", {"a", "", "b"}},
                                         text_case{"a\r\n\r\n", {"a", ""}}));

TEST(StringList, TextJoinsWithCrLf) {
  TStringList list;
  list.Add("eins");
  list.Add("");
  list.Add("drei");
  // The last line gets its CR LF too. The setter takes that as the end of "drei", so the copy has
  // three lines and not four.
  EXPECT_EQ(list.Text(), "eins\r\n\r\ndrei\r\n");
  TStringList copy;
  copy.SetText(list.Text());
  EXPECT_TRUE(copy.Equals(list));
}

struct comma_case {
  const char* text;
  lines expected;
};

class SetCommaTextTest : public testing::TestWithParam<comma_case> {};

TEST_P(SetCommaTextTest, Splits) {
  TStringList list;
  list.SetCommaText(GetParam().text);
  EXPECT_EQ(items(list), GetParam().expected) << GetParam().text;
}

// Blanks around an item are dropped unless quoted. A comma at the end adds an empty item, while an
// empty text has none. A closing quote ends the item even without a separator, so "ab"cd makes two
// items, and a quote left open runs to the end of the text.
INSTANTIATE_TEST_SUITE_P(
    CommaTexts, SetCommaTextTest,
    testing::Values(comma_case{"", {}}, comma_case{"a,b,c", {"a", "b", "c"}},
                    comma_case{"a b", {"a", "b"}},  // blanks separate too
                    comma_case{" a , b ", {"a", "b"}}, comma_case{"a,,b", {"a", "", "b"}},
                    comma_case{"a,", {"a", ""}}, comma_case{",a", {"", "a"}},
                    comma_case{"\"a b\",c", {"a b", "c"}}, comma_case{"\"say \"\"hi\"\"\"", {"say \"hi\""}},
                    comma_case{"\"\"", {""}}, comma_case{"\"ab\"cd,e", {"ab", "cd", "e"}},
                    comma_case{"\"open", {"open"}}, comma_case{"\"a,b\"", {"a,b"}}));

TEST(StringList, CommaTextQuotesWhatNeedsIt) {
  TStringList list;
  for (const char* s : {"plain", "with blank", "with,comma", "with\"quote", ""}) list.Add(s);
  // The empty last item is written as nothing after the comma, which reads back as an empty item.
  EXPECT_EQ(list.CommaText(), "plain,\"with blank\",\"with,comma\",\"with\"\"quote\",");
  TStringList back;
  back.SetCommaText(list.CommaText());
  EXPECT_TRUE(back.Equals(list));
  TStringList single;
  single.Add("");
  // An empty item standing alone needs the quotes, because an empty text would read back as a list
  // without items.
  EXPECT_EQ(single.CommaText(), "\"\"");
  TStringList again;
  again.SetCommaText(single.CommaText());
  EXPECT_EQ(items(again), lines{""});
}

TEST(StringList, DelimitedTextWithOwnDelimiter) {
  TStringList list;
  list.Delimiter = ';';
  list.QuoteChar = '\'';
  // Without StrictDelimiter blanks still separate, next to the chosen semicolon; only the quotes
  // keep "c;d" together.
  list.SetDelimitedText("a b;'c;d';e");
  EXPECT_EQ(items(list), (lines{"a", "b", "c;d", "e"}));
  list.StrictDelimiter = true;
  // Now only the semicolon separates and blanks belong to the items, but quotes are still
  // honoured.
  list.SetDelimitedText(" a b ;'c;d'; e");
  EXPECT_EQ(items(list), (lines{" a b ", "c;d", " e"}));
  EXPECT_EQ(list.DelimitedText(), " a b ;'c;d'; e");
  list.StrictDelimiter = false;
  // The items are unchanged. Read in the loose mode, their blanks would be lost or split them, so
  // they now have to be quoted.
  EXPECT_EQ(list.DelimitedText(), "' a b ';'c;d';' e'");
}

TEST(StringList, NamesAndValues) {
  TStringList list;
  list.SetText("Port=8030\r\nIP=10.0.0.1\r\nnoequals\r\nKey=a=b\r\n");
  EXPECT_EQ(list.Names(0), "Port");
  // A line without "=" has neither name nor value, so both queries give an empty text.
  EXPECT_EQ(list.Names(2), "");
  EXPECT_EQ(list.Values("port"), "8030");  // not case-sensitive by default
  // The first "=" splits the pair, later ones belong to the value.
  EXPECT_EQ(list.Values("Key"), "a=b");
  EXPECT_EQ(list.Values("missing"), "");
  EXPECT_EQ(list.ValueFromIndex(1), "10.0.0.1");
  EXPECT_EQ(list.ValueFromIndex(2), "");
  list.SetValue("IP", "127.0.0.1");
  EXPECT_EQ(list[1], "IP=127.0.0.1");
  list.SetValue("New", "1");
  // An unknown name is added as a new line at the end.
  EXPECT_EQ(list[4], "New=1");
  list.SetValue("Port", "");  // an empty value removes the pair
  EXPECT_EQ(list.IndexOfName("Port"), -1);
  // Four lines and the added pair make five, less the removed Port.
  EXPECT_EQ(list.Count(), 4);
}

TEST(StringList, FindIsCaseInsensitiveUnlessAsked) {
  TStringList list;
  list.Add("Titel");
  EXPECT_EQ(list.IndexOf("titel"), 0);
  EXPECT_EQ(list.IndexOf("TITEL"), 0);
  list.SetCaseSensitive(true);
  EXPECT_EQ(list.IndexOf("titel"), -1);
  EXPECT_EQ(list.IndexOf("Titel"), 0);
}

TEST(StringList, SortedWithDuplicates) {
  struct {
    TDuplicates mode;
    lines expected;
  } cases[] = {{dupIgnore, {"apfel", "Birne", "zitrone"}},
               {dupAccept, {"apfel", "birne", "Birne", "zitrone"}}};  // a new equal one goes first
  for (const auto& c : cases) {
    TStringList list;
    // Both settings come before the first Add, since duplicates are dealt with as each string is
    // added. With dupIgnore the later "birne" is dropped and "Birne" stays.
    list.SetSorted(true);
    list.Duplicates = c.mode;
    for (const char* s : {"zitrone", "Birne", "apfel", "birne"}) list.Add(s);
    EXPECT_EQ(items(list), c.expected);
  }
  TStringList strict;
  strict.SetSorted(true);
  strict.Duplicates = dupError;
  strict.Add("a");
  // "A" counts as a duplicate of "a" because the comparison ignores case by default.
  EXPECT_THROW(strict.Add("A"), EStringListError);
  EXPECT_EQ(strict.Count(), 1);
  // In a sorted list the order decides the position, so Insert and Put at a chosen index are
  // refused even for a string that is no duplicate.
  EXPECT_THROW(strict.Insert(0, "b"), EStringListError);
  EXPECT_THROW(strict.Put(0, "b"), EStringListError);
  int index = -1;
  EXPECT_FALSE(strict.Find("b", index));
  // When nothing is found, the index tells where the string would go: "b" belongs after "a".
  EXPECT_EQ(index, 1);
}

TEST(StringList, SortingUsesGermanOrder) {
  TStringList list;
  for (const char* s : {"Zebra", "\xC3\x84pfel", "apfel", "Birne"}) list.Add(s);
  // Sorting is switched on after filling, so it must reorder the lines already there. By bytes the
  // umlaut C3 84 would come after "Zebra"; here it sorts next to "a".
  list.SetSorted(true);
  EXPECT_EQ(items(list), (lines{"apfel", "\xC3\x84pfel", "Birne", "Zebra"}));
}

TEST(StringList, IndexErrorsAndEditing) {
  TStringList list;
  list.SetCommaText("a,b,c");
  EXPECT_THROW(list.Get(3), EStringListError);
  EXPECT_THROW(list.Delete(-1), EStringListError);
  EXPECT_THROW(list.Insert(5, "x"), EStringListError);
  try {
    list.Get(7);
  } catch (const EStringListError& e) {
    EXPECT_EQ(e.Message(), "List index out of bounds (7)");
  }
  // Step by step: z,a,b,c after Insert; z,a,c after Delete; c,a,z after Exchange; a,c,z after
  // Move.
  list.Insert(0, "z");
  list.Delete(2);
  list.Exchange(0, 2);
  list.Move(0, 1);
  EXPECT_EQ(items(list), (lines{"a", "c", "z"}));
  list.Put(1, "y");
  EXPECT_EQ(list.CommaText(), "a,y,z");
}

TEST(StringList, MovesAndAssigns) {
  TStringList source;
  source.SetSorted(true);
  source.SetCommaText("b,a");
  // The sorted state has to move along with the strings, not just the strings.
  TStringList moved = std::move(source);
  EXPECT_TRUE(moved.Sorted());
  EXPECT_EQ(moved.CommaText(), "a,b");
  TStringList copy;
  copy.Assign(moved);
  copy.Add("c");
  // Adding to the copy leaves the list it was assigned from at two strings.
  EXPECT_EQ(moved.Count(), 2);
  EXPECT_EQ(copy.CommaText(), "a,b,c");
}

TEST(StringList, ChangeEventsRespectUpdates) {
  TStringList list;
  int changes = 0;
  list.OnChange = [&] { ++changes; };
  list.Add("a");
  list.Add("b");
  EXPECT_EQ(changes, 2);
  // Changes up to EndUpdate are held back and reported as one, so the count goes from 2 to 3 and
  // not to 4.
  list.BeginUpdate();
  list.Add("c");
  list.Delete(0);
  EXPECT_EQ(changes, 2);
  list.EndUpdate();
  EXPECT_EQ(changes, 3);
  list.SetText("x\r\ny\r\nz");  // one change for the whole text
  EXPECT_EQ(changes, 4);
}

TEST(StringList, EveryChangeMovesTheStampAlsoWithinAnUpdate) {
  TStringList list;
  // The order matters, as each step works on what the last one left. Put and Exchange need the two
  // strings added first, and Insert and Put must run before SetSorted because a sorted list
  // refuses them.
  const std::vector<std::function<void()>> changes = {
      [&] { list.Add("b"); },          [&] { list.Insert(0, "a"); },  [&] { list.Put(1, "c"); },
      [&] { list.Exchange(0, 1); },    [&] { list.SetSorted(true); }, [&] { list.SetCaseSensitive(true); },
      [&] { list.Delete(0); },         [&] { list.SetText("x\ny"); }, [&] { list.Clear(); },
  };
  // OnChange is held back during an update, so the stamp is how a change can be noticed before
  // EndUpdate.
  list.BeginUpdate();
  for (size_t k = 0; k < changes.size(); ++k) {
    const uint64_t before = list.ChangeStamp();
    changes[k]();
    EXPECT_NE(list.ChangeStamp(), before) << "change " << k;
  }
  list.EndUpdate();
  const uint64_t after = list.ChangeStamp();
  (void)list.Text();
  (void)list.IndexOf("x");
  // Reading must not move the stamp, or every look at the list would pass for a change.
  EXPECT_EQ(list.ChangeStamp(), after);
}

TEST(StringList, FilesKeepBytes) {
  const std::string path = testing::TempDir() + "rtl_list.txt";
  TStringList list;
  // The byte FC alone is not valid UTF-8. The list neither converts nor rejects it, unlike the INI
  // classes, which translate between encodings.
  list.Add("M\xFCller");  // a Windows-1252 byte, kept as given
  list.Add("zwei");
  list.SaveToFile(path);
  TMemoryStream raw;
  raw.LoadFromFile(path);
  EXPECT_EQ(std::string(static_cast<const char*>(raw.Memory()), static_cast<size_t>(raw.Size())),
            "M\xFCller\r\nzwei\r\n");
  TStringList back;
  back.LoadFromFile(path);
  EXPECT_TRUE(back.Equals(list));
  EXPECT_THROW(back.LoadFromFile(path + ".missing"), EFOpenError);
  std::remove(path.c_str());
}

}  // namespace
