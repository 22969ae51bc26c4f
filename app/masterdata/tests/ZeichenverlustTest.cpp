// The note on text the company tables cannot hold: each character once, in
// the order met, at most a fixed number of them; text the tables hold gets
// none.

#include <gtest/gtest.h>

#include <string>

#include "app/masterdata/Zeichenverlust.h"
#include "platform/rtl/CodePage.h"

namespace {

TEST(Zeichenverlust, TheNoteNamesEachLostCharacterOnce) {
  EXPECT_EQ(masterdata::zeichenverlust(""), "");
  EXPECT_EQ(masterdata::zeichenverlust("M\u00fcller \u20ac \u201eGr\u00fc\u00dfe\u201c"), "");
  EXPECT_EQ(masterdata::zeichenverlust("\u0418\u0432\u0430\u043d \u0418\u0432\u0430\u043d\u043e\u0432 \U0001F600"),
            "Zeichen, die nicht gespeichert werden können: \u0418 \u0432 \u0430 \u043d \u043e \U0001F600");
  // The Cyrillic alphabet: the first 20 letters, then "…".
  std::string alphabet, named;
  for (char32_t c = U'\u0430'; c <= U'\u044f'; ++c) {
    std::string letter;
    rtl::utf8_append(letter, c);
    alphabet += letter;
    if (c < U'\u0430' + masterdata::gezeigte_zeichen) named += " " + letter;
  }
  EXPECT_EQ(masterdata::zeichenverlust(alphabet), "Zeichen, die nicht gespeichert werden können:" + named + " …");
}

}  // namespace
