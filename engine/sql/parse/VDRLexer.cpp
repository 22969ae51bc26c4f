#include "engine/sql/parse/VDRLexer.h"

#include <array>
#include <string_view>
#include <unordered_map>

#include "engine/foundation/VDRError.h"
#include "platform/rtl/Ascii.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Strings.h"

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsWhiteSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool IsNumber(TTokenType T) { return T == tktInt || T == tktFloat; }
bool IsOneOf(char c, std::string_view Set) { return Set.find(c) != std::string_view::npos; }

struct position {
  int32_t Line = 0;
  int32_t Column = 0;
};

}  // namespace

TVDRSQLParam& TVDRSQLParams::AddCreated() {
  FParamList.push_back(std::make_unique<TVDRSQLParam>());
  return *FParamList.back();
}

TVDRSQLParam* TVDRSQLParams::GetParamByName(const std::string& Name) const {
  for (const auto& Param : FParamList)
    if (SameText(Param->Name, Name)) return Param.get();
  return nullptr;
}

// One pass over the script. Columns count characters, not UTF-8 bytes, and
// run on through quoted texts and comments, so that a message points at the
// character the user sees.
class TVDRLexer::tokenizer {
 public:
  explicit tokenizer(TVDRLexer& Lexer) : L(Lexer), S(Lexer.FSQL) {}

  void Run() {
    while (I < S.size()) {
      const char c = S[I];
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
        Append(c);
      } else {
        CloseToken();
        StartToken(c);
      }
    }
    CloseCommand();
  }

 private:
  char Next() const { return I + 1 < S.size() ? S[I + 1] : '\0'; }

  void Advance() {
    const char c = S[I++];
    if (c == '\n') {
      ++FLine;
      FColumn = 1;
    } else if (c != '\r' && (static_cast<unsigned char>(c) & 0xC0) != 0x80) {
      ++FColumn;
    }
  }

  // The whole UTF-8 character at I, for messages.
  std::string CharAt(size_t At) const {
    size_t End = At + 1;
    while (End < S.size() && (static_cast<unsigned char>(S[End]) & 0xC0) == 0x80) ++End;
    return S.substr(At, End - At);
  }

  bool StartsNewToken(char c) const {
    if (IsOneOf(c, "><=(),/*:?|&%")) return true;
    const TTokenType T = FToken.TokenType;
    if (c == '.') return !IsNumber(T);
    if (T == tktDot) return !IsDigit(c);
    if (c == '+' || c == '-') {
      if (T == tktString) return true;
      if (IsNumber(T)) return FToken.Text.empty() || rtl::ascii_upper(FToken.Text.back()) != 'E';
    }
    return false;
  }

  void Append(char c) {
    if (FToken.TokenType == tktDot) FToken.TokenType = tktInt;  // ".5"
    if (IsNumber(FToken.TokenType) && !IsDigit(c) && !IsOneOf(c, ".eE+-"))
      throw EVDRException(30062, "Invalid numeric symbol '%s' at line %d, column %d", CharAt(I), FLine, FColumn);
    FToken.Text += c;
    Advance();
  }

  void OpenCommandIfNeeded() {
    if (FCommandOpen) return;
    L.FCommands.emplace_back();
    FCommandOpen = true;
    FDepth = 0;
    FUnterminated = false;
  }

  void BeginToken(TTokenType Type) {
    OpenCommandIfNeeded();
    FToken = TToken{};
    FToken.TokenType = Type;
    FToken.LineNum = FLine;
    FToken.ColumnNum = FColumn;
    FOpen = true;
    FDelimited = false;
  }

  // Takes the operator text of Length characters and closes it.
  void OperatorToken(size_t Length) {
    BeginToken(tktString);
    for (size_t k = 0; k < Length; ++k) {
      FToken.Text += S[I];
      Advance();
    }
    CloseToken();
  }

  void StartToken(char c) {
    switch (c) {
      case '\'':
      case '"':
        BeginToken(tktQuotedString);
        ReadDelimited();
        return;
      case '[':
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
        BeginToken(c == '(' ? tktLeftParenthesis : c == ')' ? tktRightParenthesis : tktComma);
        if (c == '(') {
          ++FDepth;
          FLastOpen = {FLine, FColumn};
        } else if (c == ')') {
          --FDepth;
          FLastClose = {FLine, FColumn};
        }
        FToken.Text = c;
        Advance();
        CloseToken();
        return;
      case '.':
        BeginToken(tktDot);
        FToken.Text = c;
        Advance();
        return;
      default:
        break;
    }
    if (c == ':' && !L.FNoParams && IsOneOf(Next(), "'\"[")) {
      BeginToken(tktParameter);
      Advance();
      ReadDelimited();
      return;
    }
    if (IsDigit(c)) {
      BeginToken(tktInt);
      FToken.Text = c;
      Advance();
      return;
    }
    if (IsOneOf(c, "-+*/=%&")) return OperatorToken(1);
    if (c == '|') return OperatorToken(Next() == '|' ? 2 : 1);
    if (c == '<') return OperatorToken(Next() == '=' || Next() == '>' ? 2 : 1);
    if (c == '>') return OperatorToken(Next() == '=' ? 2 : 1);
    BeginToken(tktString);
    FToken.Text = c;
    Advance();
  }

  // Reads a quoted text, bracketed name or backtick text from its opening
  // character to its end and closes the token.
  void ReadDelimited() {
    const position Start{FLine, FColumn};
    const char OpenChar = S[I];
    const char CloseChar = OpenChar == '[' ? ']' : OpenChar;
    Advance();
    bool Closed = false;
    while (I < S.size()) {
      const char c = S[I];
      if (OpenChar == '`' && c == '\\' && I + 1 < S.size()) {
        Advance();
        FToken.Text += S[I];
        Advance();
      } else if (c == CloseChar) {
        Advance();
        if (I < S.size() && S[I] == CloseChar) {
          FToken.Text += c;
          Advance();
        } else {
          Closed = true;
          break;
        }
      } else {
        FToken.Text += c;
        Advance();
      }
    }
    if (!Closed && !FUnterminated) {
      FUnterminated = true;
      FUnterminatedAt = Start;
    }
    FDelimited = true;
    CloseToken();
  }

  void MakeParameter(const std::string& Name, const TVDRVariant* Value) {
    if (Value == nullptr) throw EVDRException(30358, "Value for parameter '%s' not found", Name);
    auto Copy = std::make_shared<TVDRVariant>();
    Copy->Assign(*Value, true);
    FToken.TokenType = tktParameter;
    FToken.Text = Name;
    FToken.ParamValue = std::move(Copy);
  }

  const TVDRVariant* NamedParam(const std::string& Name) const {
    return L.FSQLParams ? L.FSQLParams->GetParamByName(Name) : nullptr;
  }

  void CloseToken() {
    if (!FOpen) return;
    FOpen = false;
    TToken& T = FToken;
    if (T.TokenType == tktInt && T.Text.find_first_of(".eE") != std::string::npos) T.TokenType = tktFloat;
    if (T.TokenType == tktParameter) {
      MakeParameter(T.Text, NamedParam(T.Text));
    } else if (T.TokenType == tktString && !L.FNoParams && !T.Text.empty() && (T.Text[0] == ':' || T.Text[0] == '?')) {
      if (T.Text[0] == ':') {
        MakeParameter(T.Text.substr(1), NamedParam(T.Text.substr(1)));
      } else {
        ++FPositionalParams;
        const bool Found = L.FSQLParams && FPositionalParams <= L.FSQLParams->Count();
        MakeParameter("Param" + IntToStr(FPositionalParams),
                      Found ? &L.FSQLParams->Items(FPositionalParams - 1) : nullptr);
      }
    } else if (T.TokenType == tktString && !FDelimited) {
      const int32_t Word = FindReservedWord(T.Text);
      if (Word > 0) {
        T.TokenType = tktReservedWord;
        T.ReservedWord = static_cast<TReservedWord>(Word);
      }
    }
    L.FCommands.back().Tokens.push_back(std::move(T));
  }

  void CloseCommand() {
    CloseToken();
    if (!FCommandOpen) return;
    FCommandOpen = false;
    if (FDepth > 0)
      throw EVDRException(30059, "Missing symbol ')' at line %d, column %d", FLastOpen.Line, FLastOpen.Column);
    if (FDepth < 0)
      throw EVDRException(30060, "Unexpected symbol ')' found at line %d, column %d", FLastClose.Line,
                          FLastClose.Column);
    if (FUnterminated)
      throw EVDRException(30061, "Unterminated string at line %d, column %d", FUnterminatedAt.Line,
                          FUnterminatedAt.Column);
  }

  TVDRLexer& L;
  const std::string& S;
  size_t I = 0;
  int32_t FLine = 1;
  int32_t FColumn = 1;
  bool FOpen = false;
  bool FDelimited = false;
  TToken FToken;
  bool FCommandOpen = false;
  int32_t FDepth = 0;
  position FLastOpen;
  position FLastClose;
  bool FUnterminated = false;
  position FUnterminatedAt;
  int32_t FPositionalParams = 0;
};

TVDRLexer::TVDRLexer(const std::string& SQLScript, const TVDRSQLParams* SQLParams, bool NoParams)
    : FSQL(SQLScript), FSQLParams(SQLParams), FNoParams(NoParams) {
  tokenizer(*this).Run();
}

bool TVDRLexer::GetNextCommand() {
  if (FCurrentCommandNo < NumCommands()) ++FCurrentCommandNo;
  return FCurrentCommandNo < NumCommands();
}

const TSQLCommand* TVDRLexer::CurrentCommand() const {
  if (FCurrentCommandNo < 0 || FCurrentCommandNo >= NumCommands()) return nullptr;
  return &FCommands[FCurrentCommandNo];
}

TSQLCommand* TVDRLexer::CurrentCommand() {
  return const_cast<TSQLCommand*>(static_cast<const TVDRLexer*>(this)->CurrentCommand());
}

bool TVDRLexer::TokenAt(int32_t TokenNo, TToken& Token) const {
  const TSQLCommand* Command = CurrentCommand();
  if (Command && TokenNo >= 0 && TokenNo < Command->NumTokens()) {
    Token = Command->Tokens[TokenNo];
    return true;
  }
  Token = TToken{};
  if (Command && !Command->Tokens.empty()) {
    Token.LineNum = Command->Tokens.back().LineNum;
    Token.ColumnNum = Command->Tokens.back().ColumnNum;
  }
  return false;
}

bool TVDRLexer::GetCurrentToken(TToken& Token) const { return TokenAt(GetCurrentTokenNo(), Token); }

bool TVDRLexer::LookNextToken(TToken& Token) const { return TokenAt(GetCurrentTokenNo() + 1, Token); }

bool TVDRLexer::GetNextToken(TToken& Token) {
  const bool Result = LookNextToken(Token);
  if (TSQLCommand* Command = CurrentCommand()) ++Command->CurrentTokenNo;
  return Result;
}

bool TVDRLexer::GetNextSpecifiedToken(TToken& Token, TTokenTypes TokenTypes) {
  while (GetNextToken(Token))
    if (TokenTypes.Contains(Token.TokenType)) return true;
  return false;
}

int32_t TVDRLexer::GetCurrentTokenNo() const {
  const TSQLCommand* Command = CurrentCommand();
  return Command ? Command->CurrentTokenNo : 0;
}

bool TVDRLexer::SetCurrentTokenNo(int32_t TokenNo) {
  TSQLCommand* Command = CurrentCommand();
  if (!Command) return false;
  Command->CurrentTokenNo = TokenNo;
  return TokenNo < Command->NumTokens();
}

bool TVDRLexer::SetCurrentTokenNo(int32_t TokenNo, TToken& Token) {
  SetCurrentTokenNo(TokenNo);
  return GetCurrentToken(Token);
}

void TVDRLexer::AddCommand() {
  FCommands.emplace_back();
  FCurrentCommandNo = NumCommands() - 1;
}

void TVDRLexer::AddToken(const TToken& Token) {
  if (FCommands.empty()) AddCommand();
  TSQLCommand* Command = CurrentCommand();
  Command->Tokens.push_back(Token);
  Command->CurrentTokenNo = Command->NumTokens() - 1;
}

bool TVDRLexer::IsReservedWord(const TToken& Token, TReservedWord ReservedWord) {
  return Token.TokenType == tktReservedWord && (ReservedWord == rwNone || Token.ReservedWord == ReservedWord);
}

int32_t TVDRLexer::FindReservedWord(const std::string& Word) {
  static const std::unordered_map<std::string_view, int32_t> Table = [] {
    std::unordered_map<std::string_view, int32_t> Map;
    for (size_t k = 0; k < VDRReservedWords.size(); ++k) Map.emplace(VDRReservedWords[k], static_cast<int32_t>(k));
    return Map;
  }();
  std::string Upper = Word;
  for (char& c : Upper) c = rtl::ascii_upper(c);
  const auto Found = Table.find(Upper);
  return Found == Table.end() ? -1 : Found->second;
}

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
      Out += T.Text + EOL;
      if (!bShowDetails) continue;
      Out += "Type = " + TokenTypeName(T.TokenType) + EOL;
      Out += T.ReservedWord == rwNone ? std::string("ReservedWord = None")
                                      : "ReservedWord = " + std::string(VDRReservedWords[T.ReservedWord]);
      Out += EOL + "Line = " + IntToStr(T.LineNum) + EOL + "Column = " + IntToStr(T.ColumnNum) + EOL;
    }
  }
  return Out;
}
