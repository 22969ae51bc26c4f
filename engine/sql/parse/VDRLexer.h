#pragma once
// The SQL lexer: splits a script into statements of positioned tokens,
// resolves parameters against a parameter list, and serves the tokens to
// the parsers, which move back and forth in them.

#include <cstdint>
#include <forward_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/foundation/VDRVariant.h"

enum TTokenType : uint8_t {
  tktNone,
  tktString,
  tktQuotedString,
  tktBracketedString,
  tktInt,
  tktFloat,
  tktReservedWord,
  tktParameter,
  tktLeftParenthesis,
  tktRightParenthesis,
  tktComma,
  tktDot
};

// A set of token types.
class TTokenTypes {
 public:
  constexpr TTokenTypes(std::initializer_list<TTokenType> Types) {
    for (TTokenType T : Types) FBits |= 1u << T;
  }
  constexpr bool Contains(TTokenType T) const { return (FBits >> T) & 1u; }

 private:
  uint32_t FBits = 0;
};

// The reserved words in table order; rwNone is no word in a token and any
// word as an argument of IsReservedWord.
enum TReservedWord : uint16_t {
  rwABSOLUTE, rwACTION, rwADD, rwALL, rwALLOCATE, rwALTER, rwAND, rwANY, rwARE, rwAS, rwASC, rwASSERTION, rwAT,
  rwAUTHORIZATION, rwAVG, rwBEGIN, rwBETWEEN, rwBIT, rwBIT_LENGTH, rwBOTH, rwBY, rwCASCADE, rwCASCADED, rwCASE,
  rwCAST, rwCATALOG, rwCHAR, rwCHARACTER, rwCHAR_LENGTH, rwCHARACTER_LENGTH, rwCHECK, rwCLOSE, rwCOALESCE, rwCOLLATE,
  rwCOLLATION, rwCOLUMN, rwCOMMIT, rwCONNECT, rwCONNECTION, rwCONSTRAINT, rwCONSTRAINTS, rwCONTINUE, rwCONVERT,
  rwCORRESPONDING, rwCOUNT, rwCREATE, rwCROSS, rwCURRENT, rwCURRENT_DATE, rwCURRENT_TIME, rwCURRENT_TIMESTAMP,
  rwCURRENT_USER, rwCURSOR, rwDATE, rwDAY, rwDEALLOCATE, rwDEC, rwDECIMAL, rwDECLARE, rwDEFAULT, rwDEFERRABLE,
  rwDEFERRED, rwDELETE, rwDESC, rwDESCRIBE, rwDESCRIPTOR, rwDIAGNOSTICS, rwDISCONNECT, rwDISTINCT, rwDOMAIN,
  rwDOUBLE, rwDROP, rwELSE, rwEND, rwEND_EXEC, rwESCAPE, rwEXCEPT, rwEXCEPTION, rwEXEC, rwEXECUTE, rwEXISTS,
  rwEXTERNAL, rwEXTRACT, rwFALSE, rwFETCH, rwFIRST, rwFLOAT, rwFOR, rwFOREIGN, rwFOUND, rwFROM, rwFULL, rwGET,
  rwGLOBAL, rwGO, rwGOTO, rwGRANT, rwGROUP, rwHAVING, rwHOUR, rwIDENTITY, rwIMMEDIATE, rwIN, rwINDICATOR,
  rwINITIALLY, rwINNER, rwINPUT, rwINSENSITIVE, rwINSERT, rwINT, rwINTEGER, rwINTERSECT, rwINTERVAL, rwINTO, rwIS,
  rwISOLATION, rwJOIN, rwKEY, rwLANGUAGE, rwLAST, rwLEADING, rwLEFT, rwLEVEL, rwLIKE, rwLOCAL, rwLOWER, rwMATCH,
  rwMAX, rwMEMORY, rwMIN, rwMINUS, rwMINUTE, rwMODULE, rwMONTH, rwNAMES, rwNATIONAL, rwNATURAL, rwNCHAR, rwNEXT,
  rwNO, rwNOT, rwNULL, rwNULLIF, rwNUMERIC, rwOCTET_LENGTH, rwOF, rwON, rwONLY, rwOPEN, rwOPTION, rwOR, rwORDER,
  rwOUTER, rwOUTPUT, rwOVERLAPS, rwPAD, rwPARTIAL, rwPOSITION, rwPRECISION, rwPREPARE, rwPRESERVE, rwPRIMARY,
  rwPRIOR, rwPRIVILEGES, rwPROCEDURE, rwPUBLIC, rwREAD, rwREAL, rwREFERENCES, rwRELATIVE, rwRESTRICT, rwREVOKE,
  rwRIGHT, rwROLLBACK, rwROWS, rwSCHEMA, rwSCROLL, rwSECOND, rwSECTION, rwSELECT, rwSESSION, rwSESSION_USER, rwSET,
  rwSIZE, rwSMALLINT, rwSOME, rwSPACE, rwSQL, rwSQLCODE, rwSQLERROR, rwSQLSTATE, rwSUBSTRING, rwSUM, rwSYSTEM_USER,
  rwTABLE, rwTEMPORARY, rwTHEN, rwTIME, rwTIMESTAMP, rwTIMEZONE_HOUR, rwTIMEZONE_MINUTE, rwTO, rwTOP, rwTRAILING,
  rwTRANSACTION, rwTRANSLATE, rwTRANSLATION, rwTRIM, rwTRUE, rwUNION, rwUNIQUE, rwUNKNOWN, rwUPDATE, rwUPPER,
  rwUSAGE, rwUSER, rwUSING, rwVALUE, rwVALUES, rwVARCHAR, rwVARYING, rwVIEW, rwWHEN, rwWHENEVER, rwWHERE, rwWITH,
  rwWORK, rwWRITE, rwYEAR, rwZONE, rwPASSWORD, rwBLOBBLOCKSIZE, rwBLOBCOMPRESSIONMODE, rwBLOBCOMPRESSIONALGORITHM,
  rwLAST_AUTOINC, rwMODIFY, rwNEW, rwINDEX, rwNOCASE, rwLTRIM, rwRTRIM, rwPOS, rwLENGTH, rwSYSDATE, rwNOW, rwTODATE,
  rwTOSTRING, rwAUTOINDEXES, rwNOAUTOINDEXES, rwINCREMENT, rwLASTVALUE, rwMAXVALUE, rwMINVALUE, rwCYCLED,
  rwNOMAXVALUE, rwNOMINVALUE, rwNOCYCLED, rwINITIALVALUE, rwSTARTVALUE, rwRENAME, rwSTART, rwFLUSH, rwAUTOINC,
  rwMIMETOBIN, rwROWNUM, rwIF, rwTRUNCATE, rwABS, rwACOS, rwASIN, rwATAN, rwCEIL, rwCOS, rwEXP, rwFLOOR, rwLOG,
  rwPOWER, rwRAND, rwROUND, rwSIGN, rwSIN, rwSQR, rwSQRT, rwHALFEVEN, rwHALFPOS, rwHALFNEG, rwHALFDOWN, rwHALFUP,
  rwRNDNEG, rwRNDPOS, rwRNDDOWN, rwRNDUP, rwNone
};

struct TToken {
  TTokenType TokenType = tktNone;
  TReservedWord ReservedWord = rwNone;
  // Points into the lexer that made the token (its copy of the script, or
  // its own texts for a quoted text with escapes, a positional parameter
  // and an added token): a token is valid while its lexer lives, and the
  // parsers, which copy tokens all the time, copy no text.
  std::string_view Text;
  // The text as the statements' messages show it: up to a NUL character.
  std::string_view MessageText() const { return Text.substr(0, Text.find('\0')); }
  // The parameter's value, kept by the lexer like the text, else null: a
  // plain pointer keeps a token trivially copyable for the parsers.
  const TVDRVariant* ParamValue = nullptr;
  int32_t LineNum = 0;
  int32_t ColumnNum = 0;
};

struct TSQLCommand {
  std::vector<TToken> Tokens;
  int32_t NumTokens() const { return static_cast<int32_t>(Tokens.size()); }
  int32_t CurrentTokenNo = 0;
};

class TVDRSQLParam : public TVDRVariant {
 public:
  explicit TVDRSQLParam(std::string AName = {}) : TVDRVariant(bftUnknown), Name(std::move(AName)) {}
  std::string Name;
};

class TVDRSQLParams {
 public:
  int32_t Count() const { return static_cast<int32_t>(FParamList.size()); }
  TVDRSQLParam& Items(int32_t Index) const { return *FParamList.at(Index); }
  void SetItem(int32_t Index, std::unique_ptr<TVDRSQLParam> Param) { FParamList.at(Index) = std::move(Param); }
  TVDRSQLParam& AddCreated();
  // First parameter of that name, ignoring case; nullptr when none.
  TVDRSQLParam* GetParamByName(std::string_view Name) const;
  void Clear() { FParamList.clear(); }

 private:
  std::vector<std::unique_ptr<TVDRSQLParam>> FParamList;
};

class TVDRLexer {
 public:
  // Tokenises the whole script; lexical errors are raised from here.
  TVDRLexer(const std::string& SQLScript, const TVDRSQLParams* SQLParams, bool NoParams);
  // The same on a script read where it is, not copied: its owner keeps it
  // unchanged for as long as the lexer lives.
  struct in_place {};
  TVDRLexer(in_place, std::string_view SQLScript, const TVDRSQLParams* SQLParams, bool NoParams);
  // Its tokens point into it.
  TVDRLexer(const TVDRLexer&) = delete;
  TVDRLexer& operator=(const TVDRLexer&) = delete;

  // Back before the first command, as made, with the tokens kept: a script
  // run again is not split again. False, unchanged, when a token holds a
  // parameter's value, which may be another by the next run.
  bool Rewind();
  // Tokenises Script, read in place like the script of an in-place lexer,
  // as a lexer made for it would; the room the last script's tokens took
  // serves again, so that a statement after statement is split without
  // allocating anew. Lexical errors are raised from here, and leave no
  // command behind.
  void Relex(std::string_view Script);
  // Script is the script lexed last with other numbers, texts or digits in
  // some of its literals, a statement sent again with other values: the
  // tokens held are moved onto Script as a lex of it would make them, and
  // the lexer stands before the first command as after Relex. False,
  // nothing changed, for any other script, or where a token holds a text
  // or value the lexer keeps apart. The script lexed last must still stand
  // where it stood.
  bool RelexLiterals(std::string_view Script);

  int32_t NumCommands() const { return static_cast<int32_t>(FCommands.size()); }
  int32_t CurrentCommandNo() const { return FCurrentCommandNo; }
  bool GetNextCommand();

  // Past the end of a command the token is tktNone with an empty text and
  // the position of the command's last token. The parsers ask for tokens
  // many times per statement: these stay inline.
  bool GetCurrentToken(TToken& Token) const { return TokenAt(GetCurrentTokenNo(), Token); }
  bool LookNextToken(TToken& Token) const { return TokenAt(GetCurrentTokenNo() + 1, Token); }
  bool GetNextToken(TToken& Token) {
    if (!FCurrent) return TokenAt(1, Token);
    return TokenAt(++FCurrent->CurrentTokenNo, Token);
  }
  bool GetNextSpecifiedToken(TToken& Token, TTokenTypes TokenTypes);
  int32_t GetCurrentTokenNo() const { return FCurrent ? FCurrent->CurrentTokenNo : 0; }
  // The tokens of the current command; none before the first.
  std::span<const TToken> CommandTokens() const {
    return FCurrent ? std::span<const TToken>(FCurrent->Tokens) : std::span<const TToken>();
  }
  bool SetCurrentTokenNo(int32_t TokenNo) {
    if (!FCurrent) return false;
    FCurrent->CurrentTokenNo = TokenNo;
    return TokenNo < FCurrent->NumTokens();
  }
  bool SetCurrentTokenNo(int32_t TokenNo, TToken& Token) {
    SetCurrentTokenNo(TokenNo);
    return GetCurrentToken(Token);
  }

  void AddCommand();
  // Adds a copy of Token, its text and parameter value kept by the lexer.
  void AddToken(const TToken& Token);

  static bool IsReservedWord(const TToken& Token, TReservedWord ReservedWord) {
    return Token.TokenType == tktReservedWord && (ReservedWord == rwNone || Token.ReservedWord == ReservedWord);
  }
  // Ordinal of the word in the reserved-word table, -1 when it is none.
  static int32_t FindReservedWord(std::string_view Word);

  // A listing of the commands and their tokens for diagnostics.
  std::string Test(bool bGenerate, bool bShowDetails) const;

 private:
  class tokenizer;
  bool TokenAt(int32_t TokenNo, TToken& Token) const {
    if (FCurrent && TokenNo >= 0 && TokenNo < FCurrent->NumTokens()) {
      Token = FCurrent->Tokens[TokenNo];
      return true;
    }
    NoTokenAt(Token);
    return false;
  }
  // The steps of RelexLiterals.
  bool ListLiterals();
  bool OnlyLiteralsDiffer(std::string_view Script);
  void MoveTokens(std::vector<TToken>& Tokens, std::string_view Script) const;
  // Points FCurrent at the command numbered FCurrentCommandNo, if any.
  void FindCurrentCommand();
  void NoTokenAt(TToken& Token) const;
  // A text no token of the script holds as it stands, kept for the tokens.
  std::string_view Keep(std::string Text);
  // A copy of a parameter's value, kept for the tokens.
  const TVDRVariant* KeepValue(const TVDRVariant& Value);

  // The script, FOwnSQL or the text of the owner that lexes in place.
  const std::string FOwnSQL;
  std::string_view FSQL;
  // A list, so that the texts stay where they are as more are kept; most
  // scripts keep none, and an empty list allocates nothing.
  std::forward_list<std::string> FTexts;
  std::forward_list<TVDRVariant> FValues;
  const TVDRSQLParams* FSQLParams;
  bool FNoParams;
  std::vector<TSQLCommand> FCommands;
  int32_t FCurrentCommandNo = -1;
  // The parsers step through the tokens all the time: the current command
  // is kept at hand, not looked up by its number at each step. Null before
  // the first command and past the last; set again wherever FCommands or
  // the number change.
  TSQLCommand* FCurrent = nullptr;
  // The emptied tokens of the script lexed before, for the next script's
  // first command.
  std::vector<TToken> FSpareTokens;
  // The literals RelexLiterals found written otherwise: the token's number
  // and its text in the new script. The room serves script after script.
  struct moved_literal {
    size_t Token;
    std::string_view Text;
  };
  std::vector<moved_literal> FMovedLiterals;
  // The numbers of the tokens RelexLiterals may find written otherwise,
  // while FLiteralsListed: they stay so as long as the tokens do.
  std::vector<size_t> FLiteralTokens;
  bool FLiteralsListed = false;
};

// Type names as the diagnostic listing shows them.
std::string TokenTypeName(TTokenType Type);
