#include "engine/sql/parse/VDRLexer.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <utility>

#include "engine/foundation/VDRError.h"
#include "platform/rtl/Ascii.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Strings.h"

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsWhiteSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool IsNumber(TTokenType T) { return T == tktInt || T == tktFloat; }

// The characters that always begin a token of their own, looked up per
// character of the script instead of searched for in a set.
constexpr std::array<bool, 256> kBreakChars = [] {
  std::array<bool, 256> Table{};
  for (const char c : std::string_view("><=(),/*:?|&%")) Table[static_cast<unsigned char>(c)] = true;
  return Table;
}();
bool IsBreakChar(char c) { return kBreakChars[static_cast<unsigned char>(c)]; }
// Every reserved word begins with one; operators and other names need no
// look-up.
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
// A name's run is most of a script's characters: one look-up each, not a
// chain of range tests.
constexpr std::array<bool, 256> kNameChars = [] {
  std::array<bool, 256> Table{};
  for (int c = 0; c < 256; ++c)
    Table[c] = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  return Table;
}();
bool IsNameChar(char c) { return kNameChars[static_cast<unsigned char>(c)]; }
// The characters before which a name's or a number's run ends its token: the
// blanks, the end of a command, the characters that always begin a token,
// and the signs (and for a name the dot) that begin one after it. Before any
// other character the token goes on and is read character by character.
constexpr std::array<bool, 256> EndsRunTable(bool Name) {
  std::array<bool, 256> Table{};
  for (const char c : std::string_view(" \t\r\n;+-")) Table[static_cast<unsigned char>(c)] = true;
  for (int c = 0; c < 256; ++c) Table[c] = Table[c] || kBreakChars[c];
  Table['.'] = Name;
  return Table;
}
constexpr std::array<bool, 256> kEndsName = EndsRunTable(true);
constexpr std::array<bool, 256> kEndsNumber = EndsRunTable(false);

// What a character found between tokens asks for: most begin a name or are
// blanks, and only a few may end a command or begin a comment or a line.
enum class between : uint8_t { begins, name, blank, punctuation, other };
constexpr std::array<between, 256> kBetweenTokens = [] {
  std::array<between, 256> Table{};
  for (int c = 0; c < 256; ++c) Table[c] = kNameChars[c] ? between::name : between::begins;
  Table[' '] = between::blank;
  for (const char c : std::string_view("(),")) Table[static_cast<unsigned char>(c)] = between::punctuation;
  for (const char c : std::string_view(";-/\t\r\n")) Table[static_cast<unsigned char>(c)] = between::other;
  return Table;
}();

// Open addressing over the reserved words, hashed on a word's length and its
// first and last letters in upper case. A name is looked up without building
// an upper-case copy or hashing each of its letters. Each slot keeps that
// length and those letters beside the word: most names of a script are no
// reserved word and meet an empty slot or another key in one comparison, and
// only a word with the same key is compared letter by letter, between its
// ends.
class reserved_word_table {
 public:
  reserved_word_table() {
    for (size_t k = 0; k < VDRReservedWords.size(); ++k) {
      const std::string_view Word = VDRReservedWords[k];
      if (Word.size() > MaxLength) MaxLength = Word.size();
      const uint32_t Key = KeyOf(Word.size(), Word.front(), Word.back());
      size_t At = Hash(Key) & kMask;
      while (Slots[At].Key != kEmpty) At = (At + 1) & kMask;
      Slots[At] = {Key, static_cast<int16_t>(k)};
    }
  }

  int32_t Find(std::string_view Word) const { return Word.empty() ? -1 : Lookup<rtl::ascii_upper>(Word); }
  // A non-empty run of letters, digits and underscores, as the lexer takes
  // a name: clearing a bit makes its letters upper case, leaves the
  // underscore as it is and turns a digit into no character of any word.
  int32_t FindName(std::string_view Name) const { return Lookup<NameCharUpper>(Name); }

 private:
  static constexpr size_t kSize = 1024;
  static constexpr size_t kMask = kSize - 1;
  static_assert(kSize >= 2 * std::tuple_size_v<decltype(VDRReservedWords)>);
  // No word is empty, so that no key of a word is 0.
  static constexpr uint32_t kEmpty = 0;

  static constexpr char NameCharUpper(char c) { return static_cast<char>(c & ~0x20); }

  template <char (*Upper)(char)>
  int32_t Lookup(std::string_view Word) const {
    if (Word.size() > MaxLength) return -1;
    const uint32_t Key = KeyOf(Word.size(), Upper(Word.front()), Upper(Word.back()));
    for (size_t At = Hash(Key) & kMask; Slots[At].Key != kEmpty; At = (At + 1) & kMask)
      if (Slots[At].Key == Key && SameBetweenEnds<Upper>(Word, VDRReservedWords[Slots[At].Word])) return Slots[At].Word;
    return -1;
  }

  // Length below 256: longer words were turned away before.
  static uint32_t KeyOf(size_t Length, char UpperFirst, char UpperLast) {
    return static_cast<uint32_t>(Length) | static_cast<uint32_t>(static_cast<unsigned char>(UpperFirst)) << 8 |
           static_cast<uint32_t>(static_cast<unsigned char>(UpperLast)) << 16;
  }
  static size_t Hash(uint32_t Key) {
    const uint32_t H = Key * 0x9E3779B1u;
    return H ^ (H >> 16);
  }
  // Word in any case equals UpperWord, a word of the table with the same
  // length and ends.
  template <char (*Upper)(char)>
  static bool SameBetweenEnds(std::string_view Word, std::string_view UpperWord) {
    for (size_t k = 1; k + 1 < Word.size(); ++k)
      if (Upper(Word[k]) != UpperWord[k]) return false;
    return true;
  }

  struct slot {
    uint32_t Key = kEmpty;
    int16_t Word = -1;
  };
  std::array<slot, kSize> Slots{};
  size_t MaxLength = 0;
};

// Made at its first use, so that a lexer run while statics are initialised
// finds it filled.
const reserved_word_table& ReservedWordTable() {
  static const reserved_word_table Table;
  return Table;
}

struct position {
  int32_t Line = 0;
  int32_t Column = 0;
};

}  // namespace

TVDRSQLParam& TVDRSQLParams::AddCreated() {
  FParamList.push_back(std::make_unique<TVDRSQLParam>());
  return *FParamList.back();
}

TVDRSQLParam* TVDRSQLParams::GetParamByName(std::string_view Name) const {
  for (const auto& Param : FParamList)
    if (SameText(Param->Name, Name)) return Param.get();
  return nullptr;
}

// One pass over the script. Columns count characters, not UTF-8 bytes, and
// run on through quoted texts and comments, so that a message points at the
// character the user sees. A token's text is the run of the script it was
// read from, except for the quoted texts that escapes change.
class TVDRLexer::tokenizer {
 public:
  explicit tokenizer(TVDRLexer& Lexer) : L(Lexer), S(Lexer.FSQL), FReservedWords(ReservedWordTable()) {}

  void Run() {
    while (I < S.size()) {
      const char c = S[I];
      if (!FOpen) {
        switch (kBetweenTokens[static_cast<unsigned char>(c)]) {
          case between::name:
            RunToken(c);
            continue;
          case between::blank:
            SkipBlanks();
            continue;
          case between::punctuation:
            Punctuation(c);
            continue;
          case between::begins:
            StartToken(c);
            continue;
          case between::other:
            break;
        }
      }
      if (c == ' ') {
        CloseToken();
        SkipBlanks();
        continue;
      }
      if (c == ';') {
        CloseCommand();
        Advance();
      } else if (c == '-' && Next() == '-') {
        CloseToken();
        while (I < S.size() && S[I] != '\n') Advance();
        if (I < S.size()) Advance();
      } else if (c == '/' && Next() == '*') {
        CloseToken();
        Advance();
        Advance();
        while (I < S.size() && !(S[I] == '*' && Next() == '/')) Advance();
        if (I < S.size()) {
          Advance();
          Advance();
        }
      } else if (IsWhiteSpace(c)) {
        CloseToken();
        Advance();
      } else if (FOpen && !StartsNewToken(c)) {
        AppendRun();
      } else {
        CloseToken();
        StartToken(c);
      }
    }
    CloseCommand();
  }

 private:
  char Next() const { return I + 1 < S.size() ? S[I + 1] : '\0'; }

  // Counted apart from I, which a write of a character could change for all
  // the compiler knows, so that it is not stored at each blank.
  void SkipBlanks() {
    size_t End = I;
    while (End < S.size() && S[End] == ' ') ++End;
    FColumn += static_cast<int32_t>(End - I);
    I = End;
  }

  void Advance() {
    const char c = S[I++];
    if (c == '\n') {
      ++FLine;
      FColumn = 1;
    } else if (c != '\r' && (static_cast<unsigned char>(c) & 0xC0) != 0x80) {
      ++FColumn;
    }
  }

  // The character at I and those after it up to the closing character, a
  // backslash or a line's end: one column each but for UTF-8 continuation
  // bytes, which Advance would count the same way, one at a time.
  void SkipPlain(char CloseChar) {
    const size_t From = I;
    int32_t Continuations = 0;
    do {
      Continuations += (static_cast<unsigned char>(S[I]) & 0xC0) == 0x80;
      ++I;
    } while (I < S.size() && !IsPlainEnd(S[I], CloseChar));
    FColumn += static_cast<int32_t>(I - From) - Continuations;
  }
  static bool IsPlainEnd(char c, char CloseChar) { return c == CloseChar || c == '\\' || c == '\n' || c == '\r'; }

  // The whole UTF-8 character at I, for messages.
  std::string CharAt(size_t At) const {
    size_t End = At + 1;
    while (End < S.size() && (static_cast<unsigned char>(S[End]) & 0xC0) == 0x80) ++End;
    return std::string(S.substr(At, End - At));
  }

  bool StartsNewToken(char c) const {
    if (IsBreakChar(c)) return true;
    const TTokenType T = FToken->TokenType;
    if (c == '.') return !IsNumber(T);
    if (T == tktDot) return !IsDigit(c);
    if (c == '+' || c == '-') {
      if (T == tktString) return true;
      if (IsNumber(T)) return I == FStart || rtl::ascii_upper(S[I - 1]) != 'E';
    }
    return false;
  }

  // A name goes on over letters, digits and underscores, a number over
  // digits: the whole run is taken at once, one column per character.
  void AppendRun() {
    const TTokenType T = FToken->TokenType;
    if ((T == tktString || IsNumber(T)) && TakeRun(T == tktString)) return;
    Append(S[I]);
  }

  // False when no such character is at I.
  bool TakeRun(bool Name) {
    size_t End = I;
    if (Name) {
      while (End < S.size() && IsNameChar(S[End])) ++End;
    } else {
      while (End < S.size() && IsDigit(S[End])) ++End;
    }
    FColumn += static_cast<int32_t>(End - I);
    const bool Taken = End > I;
    I = End;
    return Taken;
  }

  void Append(char c) {
    if (FToken->TokenType == tktDot) FToken->TokenType = tktInt;  // ".5"
    if (IsNumber(FToken->TokenType) && !IsDigit(c) && !IsNumberChar(c))
      throw EVDRException(30062, "Invalid numeric symbol '%s' at line %d, column %d", CharAt(I), FLine, FColumn);
    Advance();
  }

  static bool IsFloatChar(char c) { return c == '.' || c == 'e' || c == 'E'; }
  static bool IsNumberChar(char c) { return IsFloatChar(c) || c == '+' || c == '-'; }

  void OpenCommand() {
    FTokens = &L.FCommands.emplace_back().Tokens;
    if (FTokens->capacity() < L.FSpareTokens.capacity()) std::swap(*FTokens, L.FSpareTokens);
    FTokens->reserve(kTokensReserved);
    FDepth = 0;
    FUnterminated = false;
  }

  // The token is made in its place in the command, each field written
  // once, not apart and moved there when it closes.
  TToken& AddToken(TTokenType Type, std::string_view Text, int32_t Column) {
    if (FTokens->size() == FTokens->capacity()) return AddMovingTokens(Type, Text, Column);
    return FTokens->emplace_back(TToken{.TokenType = Type, .Text = Text, .LineNum = FLine, .ColumnNum = Column});
  }
  // Apart, so that the moving of the tokens weighs on none of the calls
  // that find room.
  __attribute__((noinline, cold)) TToken& AddMovingTokens(TTokenType Type, std::string_view Text, int32_t Column) {
    FTokens->reserve(2 * FTokens->capacity());
    return AddToken(Type, Text, Column);
  }

  // A token whose end is not known yet: the characters after it are read
  // one by one until one ends it.
  void BeginToken(TTokenType Type) { BeginTokenAt(Type, I, FColumn); }
  void BeginTokenAt(TTokenType Type, size_t Start, int32_t Column) {
    FToken = &AddToken(Type, {}, Column);
    FOpen = true;
    FDelimited = false;
    FStart = Start;
  }

  // A whole token of Length characters of one column each, on one line.
  void WholeToken(TTokenType Type, size_t Length) {
    AddToken(Type, S.substr(I, Length), FColumn);
    I += Length;
    FColumn += static_cast<int32_t>(Length);
  }

  // "(", ")" or ",", in an open command.
  void Punctuation(char c) {
    if (!FTokens) OpenCommand();
    if (c == '(') {
      ++FDepth;
      FLastOpen = {FLine, FColumn};
      WholeToken(tktLeftParenthesis, 1);
    } else if (c == ')') {
      --FDepth;
      FLastClose = {FLine, FColumn};
      WholeToken(tktRightParenthesis, 1);
    } else {
      WholeToken(tktComma, 1);
    }
  }

  // A quoted text or bracketed name on one line and without escapes, the
  // most of them, is made whole at once; false, nothing read, for any other,
  // which ReadDelimited reads.
  bool WholeDelimited(TTokenType Type, char CloseChar) {
    size_t End = I + 1;
    int32_t Continuations = 0;
    while (End < S.size() && !IsPlainEnd(S[End], CloseChar)) {
      Continuations += (static_cast<unsigned char>(S[End]) & 0xC0) == 0x80;
      ++End;
    }
    if (End == S.size() || S[End] != CloseChar || (End + 1 < S.size() && S[End + 1] == CloseChar)) return false;
    AddToken(Type, S.substr(I + 1, End - I - 1), FColumn);
    FColumn += static_cast<int32_t>(End + 1 - I) - Continuations;
    I = End + 1;
    return true;
  }

  // The operator text of Length characters.
  void OperatorToken(size_t Length) { WholeToken(tktString, Length); }

  // A name or number: its run of characters is taken at once, and most
  // often the character after it ends it, so that it is whole at once. Most
  // tokens are names: the scan between tokens does this in its own loop.
  __attribute__((always_inline)) void RunToken(char c) {
    if (!FTokens) OpenCommand();
    const bool Name = !IsDigit(c);
    const TTokenType Type = Name ? tktString : tktInt;
    const size_t From = I;
    const int32_t Column = FColumn;
    TakeRun(Name);
    if (!Name && I < S.size() && S[I] == '.') return RunFraction(From, Column);
    if (!RunEnds(Name)) return BeginTokenAt(Type, From, Column);
    TToken& T = AddToken(Type, S.substr(From, I - From), Column);
    if (Name && IsLetter(c)) MarkReservedWord(T, FReservedWords.FindName(T.Text));
  }

  // "1.5" and "1.": the dot and the digits after it are taken as the
  // character by character reading would, and a number with a dot is a
  // float.
  void RunFraction(size_t From, int32_t Column) {
    ++I;
    ++FColumn;
    TakeRun(false);
    if (!RunEnds(false)) return BeginTokenAt(tktInt, From, Column);
    AddToken(tktFloat, S.substr(From, I - From), Column);
  }

  bool RunEnds(bool Name) const {
    return I == S.size() || (Name ? kEndsName : kEndsNumber)[static_cast<unsigned char>(S[I])];
  }

  void StartToken(char c) {
    if (IsNameChar(c)) return RunToken(c);
    if (!FTokens) OpenCommand();
    switch (c) {
      case '\'':
      case '"':
        if (WholeDelimited(tktQuotedString, c)) return;
        BeginToken(tktQuotedString);
        ReadDelimited();
        return;
      case '[':
        if (WholeDelimited(tktBracketedString, ']')) return;
        BeginToken(tktBracketedString);
        ReadDelimited();
        return;
      case '`':
        BeginToken(tktString);
        ReadDelimited();
        return;
      case '(':
      case ')':
      case ',':
        return Punctuation(c);
      case '.':
        BeginToken(tktDot);
        Advance();
        return;
      default:
        break;
    }
    if (c == ':' && !L.FNoParams && (Next() == '\'' || Next() == '"' || Next() == '[')) {
      BeginToken(tktParameter);
      Advance();
      ReadDelimited();
      return;
    }
    if (c == '-' || c == '+' || c == '*' || c == '/' || c == '=' || c == '%' || c == '&') return OperatorToken(1);
    if (c == '|') return OperatorToken(Next() == '|' ? 2 : 1);
    if (c == '<') return OperatorToken(Next() == '=' || Next() == '>' ? 2 : 1);
    if (c == '>') return OperatorToken(Next() == '=' ? 2 : 1);
    BeginToken(tktString);
    Advance();
  }

  // Reads a quoted text, bracketed name or backtick text from its opening
  // character to its end and closes the token. The text is the run of the
  // script between the delimiters until an escape (a doubled closing
  // character, a backslash in a backtick text) makes it differ; from there
  // on it is built apart.
  void ReadDelimited() {
    const position Start{FLine, FColumn};
    const char OpenChar = S[I];
    const char CloseChar = OpenChar == '[' ? ']' : OpenChar;
    Advance();
    const size_t From = I;
    std::string Built;
    bool Escaped = false;
    size_t Run = I;  // the start of the characters not yet in Built
    const auto Escape = [&] {
      Built.append(S, Run, I - Run);
      Escaped = true;
    };
    bool Closed = false;
    size_t End = S.size();
    while (I < S.size()) {
      const char c = S[I];
      if (OpenChar == '`' && c == '\\' && I + 1 < S.size()) {
        Escape();
        Advance();
        Built += S[I];
        Advance();
        Run = I;
      } else if (c == CloseChar) {
        if (I + 1 < S.size() && S[I + 1] == CloseChar) {
          Escape();
          Built += c;
          Advance();
          Advance();
          Run = I;
        } else {
          End = I;
          Advance();
          Closed = true;
          break;
        }
      } else if (c == '\n' || c == '\r') {
        Advance();
      } else {
        SkipPlain(CloseChar);
      }
    }
    if (Escaped) {
      Built.append(S, Run, End - Run);
      FToken->Text = L.Keep(std::move(Built));
    } else {
      FToken->Text = S.substr(From, End - From);
    }
    if (!Closed && !FUnterminated) {
      FUnterminated = true;
      FUnterminatedAt = Start;
    }
    FDelimited = true;
    CloseToken();
  }

  void MakeParameter(std::string_view Name, const TVDRVariant* Value) {
    if (Value == nullptr) throw EVDRException(30358, "Value for parameter '%s' not found", Name);
    FToken->TokenType = tktParameter;
    FToken->Text = Name;
    FToken->ParamValue = L.KeepValue(*Value);
  }

  const TVDRVariant* NamedParam(std::string_view Name) const {
    return L.FSQLParams ? L.FSQLParams->GetParamByName(Name) : nullptr;
  }

  // Most characters between tokens find none open.
  void CloseToken() {
    if (FOpen) CloseOpenToken();
  }

  void CloseOpenToken() {
    FOpen = false;
    TToken& T = *FToken;
    // The run lies within the script: no bounds to check again.
    if (!FDelimited) T.Text = std::string_view(S.data() + FStart, I - FStart);
    switch (T.TokenType) {
      case tktInt:
        if (std::any_of(T.Text.begin(), T.Text.end(), IsFloatChar)) T.TokenType = tktFloat;
        return;
      case tktParameter:
        return MakeParameter(T.Text, NamedParam(T.Text));
      case tktString:
        return CloseText(T);
      default:
        return;
    }
  }

  // A plain or backtick text: a parameter, a reserved word (plain only) or a
  // name.
  void CloseText(TToken& T) {
    if (T.Text.empty()) return;
    const char First = T.Text[0];
    if (!L.FNoParams && (First == ':' || First == '?')) return TextParameter(T);
    if (FDelimited || !IsLetter(First)) return;
    MarkReservedWord(T, FReservedWords.Find(T.Text));
  }

  // The table's first word stays a name, as it always has.
  static void MarkReservedWord(TToken& T, int32_t Word) {
    if (Word > 0) {
      T.TokenType = tktReservedWord;
      T.ReservedWord = static_cast<TReservedWord>(Word);
    }
  }

  // ":name" or "?", the next positional parameter.
  void TextParameter(const TToken& T) {
    if (T.Text[0] == ':') return MakeParameter(T.Text.substr(1), NamedParam(T.Text.substr(1)));
    ++FPositionalParams;
    const bool Found = L.FSQLParams && FPositionalParams <= L.FSQLParams->Count();
    MakeParameter(L.Keep("Param" + IntToStr(FPositionalParams)),
                  Found ? &L.FSQLParams->Items(FPositionalParams - 1) : nullptr);
  }

  void CloseCommand() {
    CloseToken();
    if (!FTokens) return;
    FTokens = nullptr;
    if (FDepth > 0)
      throw EVDRException(30059, "Missing symbol ')' at line %d, column %d", FLastOpen.Line, FLastOpen.Column);
    if (FDepth < 0)
      throw EVDRException(30060, "Unexpected symbol ')' found at line %d, column %d", FLastClose.Line,
                          FLastClose.Column);
    if (FUnterminated)
      throw EVDRException(30061, "Unterminated string at line %d, column %d", FUnterminatedAt.Line,
                          FUnterminatedAt.Column);
  }

  // Room for the tokens of a usual statement, so that they are not moved
  // while it is read, in a block small enough for the allocator's fast
  // path for small blocks (up to about 1 KiB).
  static constexpr size_t kTokensReserved = 24;
  static_assert(kTokensReserved * sizeof(TToken) <= 1024);

  TVDRLexer& L;
  const std::string_view S;
  // Fetched once, not at each word: the first use of a static is checked
  // at each call.
  const reserved_word_table& FReservedWords;
  size_t I = 0;
  int32_t FLine = 1;
  int32_t FColumn = 1;
  bool FOpen = false;
  bool FDelimited = false;
  // Where the open token began in the script.
  size_t FStart = 0;
  // The open token, the last of the command, while FOpen.
  TToken* FToken = nullptr;
  // The tokens of the open command, the last, else null.
  std::vector<TToken>* FTokens = nullptr;
  int32_t FDepth = 0;
  position FLastOpen;
  position FLastClose;
  bool FUnterminated = false;
  position FUnterminatedAt;
  int32_t FPositionalParams = 0;
};

TVDRLexer::TVDRLexer(const std::string& SQLScript, const TVDRSQLParams* SQLParams, bool NoParams)
    : FOwnSQL(SQLScript), FSQL(FOwnSQL), FSQLParams(SQLParams), FNoParams(NoParams) {
  tokenizer(*this).Run();
}

TVDRLexer::TVDRLexer(in_place, std::string_view SQLScript, const TVDRSQLParams* SQLParams, bool NoParams)
    : FSQL(SQLScript), FSQLParams(SQLParams), FNoParams(NoParams) {
  tokenizer(*this).Run();
}

void TVDRLexer::Relex(std::string_view Script) {
  FLiteralsListed = false;
  if (!FCommands.empty() && FCommands.front().Tokens.capacity() > FSpareTokens.capacity())
    std::swap(FSpareTokens, FCommands.front().Tokens);
  FSpareTokens.clear();
  FCommands.clear();
  FTexts.clear();
  FValues.clear();
  FCurrentCommandNo = -1;
  FCurrent = nullptr;
  FSQL = Script;
  try {
    tokenizer(*this).Run();
  } catch (...) {
    FCommands.clear();
    throw;
  }
}

namespace {

std::uintptr_t AddressOf(const char* At) { return reinterpret_cast<std::uintptr_t>(At); }

// The end of the run of digits from At in Script: At when none stands there.
size_t DigitsEnd(std::string_view Script, size_t At) {
  while (At < Script.size() && IsDigit(Script[At])) ++At;
  return At;
}

bool IsQuote(char c) { return c == '\'' || c == '"'; }

// Characters, not UTF-8 bytes, as the columns count them.
int32_t CharactersOf(std::string_view Text) {
  return static_cast<int32_t>(
      std::count_if(Text.begin(), Text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// A literal a text of the same shape may write otherwise: a whole number, a
// number with digits on both sides of its dot, or a quoted text on one line
// without escapes, as the lexer makes each of them whole where it begins.
// The text of the token of Old's at At.
bool Changeable(const TToken& T, std::string_view Old, size_t At) {
  const std::string_view Text = T.Text;
  switch (T.TokenType) {
    case tktInt: return std::all_of(Text.begin(), Text.end(), IsDigit);
    case tktFloat: {
      const size_t Dot = DigitsEnd(Text, 0);
      return Dot > 0 && Dot + 1 < Text.size() && Text[Dot] == '.' && DigitsEnd(Text, Dot + 1) == Text.size();
    }
    case tktQuotedString: {
      const size_t Close = At + Text.size();
      if (At == 0 || Close >= Old.size() || !IsQuote(Old[At - 1]) || Old[Close] != Old[At - 1]) return false;
      if (Close + 1 < Old.size() && Old[Close + 1] == Old[Close]) return false;
      return Text.find_first_of(std::string_view("\\\n\r")) == std::string_view::npos &&
             Text.find(Old[Close]) == std::string_view::npos;
    }
    default: return false;
  }
}

// The end of the literal of T's kind that stands at At in Script, the text
// of a quoted one ending before its closing quote; npos when none does.
// What follows it is Old's as it followed T.
size_t LiteralEnd(const TToken& T, std::string_view Script, size_t At) {
  const size_t Digits = DigitsEnd(Script, At);
  switch (T.TokenType) {
    case tktInt: return Digits > At ? Digits : std::string_view::npos;
    case tktFloat: {
      if (Digits == At || Digits >= Script.size() || Script[Digits] != '.') return std::string_view::npos;
      const size_t End = DigitsEnd(Script, Digits + 1);
      return End > Digits + 1 ? End : std::string_view::npos;
    }
    default: {
      const char Quote = Script[At - 1];
      size_t End = At;
      while (End < Script.size() && Script[End] != Quote && Script[End] != '\\' && Script[End] != '\n' &&
             Script[End] != '\r')
        ++End;
      return End < Script.size() && Script[End] == Quote ? End : std::string_view::npos;
    }
  }
}

bool IsLiteral(TTokenType Type) { return Type == tktInt || Type == tktFloat || Type == tktQuotedString; }

}  // namespace

// The changeable literals of the one command, found once per script lexed;
// false when a token's text does not lie in the script.
bool TVDRLexer::ListLiterals() {
  if (FLiteralsListed) return true;
  const std::string_view Old = FSQL;
  const std::vector<TToken>& Tokens = FCommands.front().Tokens;
  FLiteralTokens.clear();
  for (size_t k = 0; k < Tokens.size(); ++k) {
    const TToken& T = Tokens[k];
    // A text before the script wraps round to an offset past its end.
    const size_t At = AddressOf(T.Text.data()) - AddressOf(Old.data());
    if (At > Old.size() || T.Text.size() > Old.size() - At) return false;
    if (IsLiteral(T.TokenType) && Changeable(T, Old, At)) FLiteralTokens.push_back(k);
  }
  FLiteralsListed = true;
  return true;
}

// Whether Script is the script lexed with only its changeable literals
// written otherwise, each as one of its kind; where each of them stands in
// Script goes to FMovedLiterals. A lex of Script then makes the same
// tokens: a literal ends at the character that ended it before, and
// everything before and after it reads as it did.
bool TVDRLexer::OnlyLiteralsDiffer(std::string_view Script) {
  const std::string_view Old = FSQL;
  const std::vector<TToken>& Tokens = FCommands.front().Tokens;
  FMovedLiterals.clear();
  size_t OldFrom = 0;
  size_t NewFrom = 0;
  for (const size_t k : FLiteralTokens) {
    const TToken& T = Tokens[k];
    const size_t At = AddressOf(T.Text.data()) - AddressOf(Old.data());
    const size_t Between = At - OldFrom;
    if (Script.substr(NewFrom, Between) != Old.substr(OldFrom, Between)) return false;
    const size_t End = LiteralEnd(T, Script, NewFrom + Between);
    if (End == std::string_view::npos) return false;
    FMovedLiterals.push_back({k, Script.substr(NewFrom + Between, End - NewFrom - Between)});
    NewFrom = End;
    OldFrom = At + T.Text.size();
  }
  return Script.substr(NewFrom) == Old.substr(OldFrom);
}

// The tokens moved onto Script, which OnlyLiteralsDiffer took: a token
// after a literal that grew or shrank moves with it, and so does its column
// while it stands on the literal's line.
void TVDRLexer::MoveTokens(std::vector<TToken>& Tokens, std::string_view Script) const {
  std::ptrdiff_t Moved = 0;
  int32_t Line = 0;
  int32_t Columns = 0;
  auto Literal = FMovedLiterals.begin();
  for (size_t k = 0; k < Tokens.size(); ++k) {
    TToken& T = Tokens[k];
    if (T.LineNum != Line) {
      Line = T.LineNum;
      Columns = 0;
    }
    T.ColumnNum += Columns;
    if (Literal == FMovedLiterals.end() || Literal->Token != k) {
      const auto Was = static_cast<std::ptrdiff_t>(AddressOf(T.Text.data()) - AddressOf(FSQL.data()));
      T.Text = std::string_view(Script.data() + (Was + Moved), T.Text.size());
      continue;
    }
    const std::string_view Text = Literal++->Text;
    Moved += static_cast<std::ptrdiff_t>(Text.size()) - static_cast<std::ptrdiff_t>(T.Text.size());
    Columns += T.TokenType == tktQuotedString ? CharactersOf(Text) - CharactersOf(T.Text)
                                              : static_cast<int32_t>(Text.size()) - static_cast<int32_t>(T.Text.size());
    T.Text = Text;
  }
}

bool TVDRLexer::RelexLiterals(std::string_view Script) {
  if (FCommands.size() != 1 || !FTexts.empty() || !FValues.empty()) return false;
  std::vector<TToken>& Tokens = FCommands.front().Tokens;
  if (!ListLiterals() || !OnlyLiteralsDiffer(Script)) return false;
  MoveTokens(Tokens, Script);
  FSQL = Script;
  FCommands.front().CurrentTokenNo = 0;
  FCurrentCommandNo = -1;
  FCurrent = nullptr;
  return true;
}

bool TVDRLexer::Rewind() {
  if (!FValues.empty()) return false;
  for (TSQLCommand& Command : FCommands) Command.CurrentTokenNo = 0;
  FCurrentCommandNo = -1;
  FCurrent = nullptr;
  return true;
}

bool TVDRLexer::GetNextCommand() {
  if (FCurrentCommandNo < NumCommands()) ++FCurrentCommandNo;
  FindCurrentCommand();
  return FCurrentCommandNo < NumCommands();
}

void TVDRLexer::FindCurrentCommand() {
  FCurrent = FCurrentCommandNo >= 0 && FCurrentCommandNo < NumCommands() ? &FCommands[FCurrentCommandNo] : nullptr;
}

void TVDRLexer::NoTokenAt(TToken& Token) const {
  Token = TToken{};
  if (FCurrent && !FCurrent->Tokens.empty()) {
    Token.LineNum = FCurrent->Tokens.back().LineNum;
    Token.ColumnNum = FCurrent->Tokens.back().ColumnNum;
  }
}

bool TVDRLexer::GetNextSpecifiedToken(TToken& Token, TTokenTypes TokenTypes) {
  while (GetNextToken(Token))
    if (TokenTypes.Contains(Token.TokenType)) return true;
  return false;
}

void TVDRLexer::AddCommand() {
  FLiteralsListed = false;
  FCommands.emplace_back();
  FCurrentCommandNo = NumCommands() - 1;
  FindCurrentCommand();
}

std::string_view TVDRLexer::Keep(std::string Text) { return FTexts.emplace_front(std::move(Text)); }

// Shared bytes (a bound BLOB) are kept by link: they never change, and a
// copy of a large one costs more than the statement around it.
const TVDRVariant* TVDRLexer::KeepValue(const TVDRVariant& Value) {
  TVDRVariant& Copy = FValues.emplace_front();
  Copy.Assign(Value, Value.SharedOwner() == nullptr);
  return &Copy;
}

void TVDRLexer::AddToken(const TToken& Token) {
  FLiteralsListed = false;
  if (FCommands.empty()) AddCommand();
  FCurrent->Tokens.push_back(Token);
  FCurrent->Tokens.back().Text = Keep(std::string(Token.Text));
  if (Token.ParamValue) FCurrent->Tokens.back().ParamValue = KeepValue(*Token.ParamValue);
  FCurrent->CurrentTokenNo = FCurrent->NumTokens() - 1;
}

int32_t TVDRLexer::FindReservedWord(std::string_view Word) { return ReservedWordTable().Find(Word); }

std::string TokenTypeName(TTokenType Type) {
  static constexpr std::array<std::string_view, 12> Names = {
      "tktNone", "tktString",   "tktQuotedString", "tktBracketedString", "tktInt",   "tktFloat",
      "tktReservedWord", "tktParameter", "tktLeftParenthesis", "tktRightParenthesis", "tktComma", "tktDot"};
  return std::string(Type < Names.size() ? Names[Type] : "tktNone");
}

std::string TVDRLexer::Test(bool /*bGenerate*/, bool bShowDetails) const {
  const std::string EOL = "\r\n";
  std::string Out = "Number of commands: " + IntToStr(NumCommands()) + EOL;
  for (int32_t c = 0; c < NumCommands(); ++c) {
    Out += "Command #" + IntToStr(c + 1) + ":" + EOL;
    for (const TToken& T : FCommands[c].Tokens) {
      Out += T.Text;
      Out += EOL;
      if (!bShowDetails) continue;
      Out += "Type = " + TokenTypeName(T.TokenType) + EOL;
      Out += T.ReservedWord == rwNone ? std::string("ReservedWord = None")
                                      : "ReservedWord = " + std::string(VDRReservedWords[T.ReservedWord]);
      Out += EOL + "Line = " + IntToStr(T.LineNum) + EOL + "Column = " + IntToStr(T.ColumnNum) + EOL;
    }
  }
  return Out;
}
