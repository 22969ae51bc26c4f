/*
 * Parses SELECT statements and their UNION, EXCEPT and INTERSECT combinations into a tree, and
 * builds from it the tree of operators that yields the rows. The parsers share one lexer with the
 * expression parser and each stops at the first token it cannot use. A build takes parts out of
 * the parsed conditions and hands them to joins, tables and filters; what remains in a condition
 * afterwards counts as not applied. CopyParsed must therefore work from an unused parse, and
 * RenewExpressions puts such a parse's expressions back into a used copy. ExecSQL runs the
 * sequence of build, lock, execute, unlock and copy for INTO.
 */
#include "engine/sql/statements/VDRSQLSelect.h"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "engine/foundation/VDRError.h"
#include "engine/sql/expr/VDRAggregates.h"
#include "engine/sql/expr/VDRExprPlanning.h"
#include "engine/sql/expr/VDRSubquery.h"
#include "engine/sql/ops/VDRAOGroupBy.h"
#include "engine/sql/plan/VDRJoinOrder.h"
#include "engine/sql/statements/VDRSQLFileNames.h"
#include "platform/rtl/Strings.h"

TVDRTableReference::TVDRTableReference() = default;
TVDRTableReference::~TVDRTableReference() = default;

// ---------------------------------------------------------------- parsing

namespace {
constexpr const char* kUnexpectedToken = "Unexpected token '%s' found at line %d, column %d";
// Room for the items of a usual select list, so that it is not moved while
// it is read.
constexpr size_t kSelectItemsReserved = 8;
}  // namespace

// Recursive descent over one SELECT with a single token of lookahead, T. The reading methods are
// entered with T on their first token and leave it on the first one they did not use. Expressions
// and nested queries read from the lexer directly, so T is out of date after them and has to be
// fetched again with GetCurrentToken before the next decision.
class TVDRSQLSelect::parser {
 public:
  parser(TVDRSQLSelect& Select, TVDRLexer& Lexer) : S(Select), L(Lexer) { L.GetCurrentToken(T); }

  // Takes the clauses in their fixed order; only the select list and FROM are required. What
  // follows the last clause is not judged here, because a closing parenthesis or a UNION may
  // rightly come next. The caller checks for the end of the command.
  void Parse() {
    if (T.TokenType == tktNone) throw EVDRException(30155, "Blank SQL command");
    if (!Is(rwSELECT)) Fail(30156, "SQL token expected, but '%s' found at line %d, column %d");
    Next();
    if (Is(rwALL)) Next();
    else if (Is(rwDISTINCT)) S.Distinct = true, Next();
    if (Is(rwTOP)) {
      Next();
      // The count comes first and the starting row second: TOP 10, 5 gives TopRowCount 10 and
      // FirstRowNo 5. BuildAOTree reads a TopRowCount below zero as no limit, while TOP 0 is a
      // limit.
      S.TopRowCount = Integer(30158);
      if (T.TokenType == tktComma) {
        Next();
        S.FirstRowNo = Integer(30159);
      }
    }
    SelectList();
    if (Is(rwINTO)) Into();
    if (!Is(rwFROM)) Fail(30184, "Token 'FROM' expected, but '%s' found at line %d, column %d");
    // T stands on FROM in the first round and on a comma in later ones, so the same Next steps
    // over either. An empty FromTables marks the first round and picks the error code.
    do {
      Next();
      if (!IsName() && T.TokenType != tktReservedWord && T.TokenType != tktLeftParenthesis)
        Fail(S.FromTables.empty() ? 30180 : 30181, "Table name expected, but '%s' found at line %d, column %d");
      S.FromTables.push_back(TableReference(S.FromTables.empty() ? 30183 : 30182));
    } while (T.TokenType == tktComma);
    if (Is(rwWHERE)) {
      Next();
      S.SearchCondition = Condition();
    }
    if (Is(rwGROUP)) {
      Next();
      if (!Is(rwBY)) Fail(30185, "Token 'BY' expected, but '%s' found at line %d, column %d");
      Next();
      S.GroupByFields.Append(ColumnReference(10409));
      while (T.TokenType == tktComma) {
        Next();
        if (!IsName() && T.TokenType != tktReservedWord) Fail(10410, kUnexpectedToken);
        S.GroupByFields.Append(ColumnReference(10409));
      }
    }
    if (Is(rwHAVING)) {
      Next();
      S.HavingCondition = Condition();
    }
    if (Is(rwORDER)) OrderBy();
  }

 private:
  bool Is(TReservedWord W) const { return TVDRLexer::IsReservedWord(T, W); }
  bool IsName() const {
    return T.TokenType == tktString || T.TokenType == tktQuotedString || T.TokenType == tktBracketedString;
  }
  void Next() { L.GetNextToken(T); }
  [[noreturn]] void Fail(int Code, const char* Message) {
    throw EVDRException(Code, Message, T.MessageText(), T.LineNum, T.ColumnNum);
  }
  // A parameter that has a value supplies that value's text as the name, so the name is settled
  // while parsing. Any other token gives its own text.
  std::string NameText() const {
    if (T.TokenType == tktParameter && T.ParamValue) return T.ParamValue->AsAnsiString();
    return std::string(T.Text);
  }

  int32_t Integer(int Code) {
    if (T.TokenType == tktParameter && T.ParamValue) {
      const int32_t V = T.ParamValue->AsInteger();
      Next();
      return V;
    }
    if (T.TokenType != tktInt) Fail(Code, "Integer expected, but '%s' found at line %d, column %d");
    const int32_t V = std::stoi(std::string(T.Text));
    Next();
    return V;
  }

  // The new expression gets a pointer to this select's subquery builder, so it depends on the
  // select staying where it is. The literal list belongs to the caller and is lent for the parse
  // alone; clearing the pointer keeps the expression from holding on to it.
  std::unique_ptr<TVDRExpression> Condition() {
    auto E = std::make_unique<TVDRExpression>();
    E->FSubqueryBuilder = &S.FSubqueries;
    E->FLiteralOrigins = S.FLiterals;
    E->ParseForBooleanExpression(nullptr, L);
    E->FLiteralOrigins = nullptr;
    L.GetCurrentToken(T);
    return E;
  }

  // After AS a quoted string is accepted as a name; without AS it is not, and neither is a
  // reserved word, which is how FROM or WHERE ends an item with no alias. On false both Name and T
  // are unchanged.
  bool Alias(std::string& Name) {
    if (Is(rwAS)) {
      Next();
      if (!IsName() && T.TokenType != tktParameter)
        Fail(30162, "Field pseudonym expected, but '%s' found at line %d, column %d");
    } else if (T.TokenType != tktString && T.TokenType != tktBracketedString && T.TokenType != tktParameter) {
      return false;
    }
    Name = NameText();
    Next();
    return true;
  }

  void Into() {
    Next();
    if (Is(rwMEMORY)) {
      S.IntoMemory = true;
      Next();
      if (Is(rwIMMEDIATE)) S.IntoImmediate = true, Next();
    }
    if (!IsName() && T.TokenType != tktReservedWord && T.TokenType != tktParameter)
      Fail(30165, "Table name expected, but '%s' found at line %d, column %d");
    S.IntoTable = NameText();
    Next();
    if (T.TokenType != tktDot) return;
    Next();
    if (!IsName() && T.TokenType != tktParameter) Fail(30166, "Table name expected, but '%s' found at line %d, column %d");
    // The first name was read as a table before the dot was seen. INTO a.b thus starts with
    // IntoTable a and ends with IntoDatabase a and IntoTable b.
    S.IntoDatabase = std::move(S.IntoTable);
    S.IntoTable = NameText();
    Next();
  }

  void SelectList() {
    // A lone * is the whole list: SelectList stays empty and AllFields stands for it. A comma
    // after it is not read here and fails in Parse, where FROM is expected.
    if (T.TokenType == tktString && T.Text == "*") {
      S.AllFields = true;
      Next();
      return;
    }
    S.SelectList.reserve(kSelectItemsReserved);
    bool First = true;
    do {
      if (!First) Next();
      // The item is read in its place in the list; the checks for a
      // duplicate look at the items before it.
      TVDRSelectListItem& Item = S.SelectList.emplace_back();
      // Most items name a column: they are read without a tree to take the
      // names from.
      if (ColumnNames.ParseForPlainColumn(L, Item.TableName, Item.FieldName)) {
        L.GetCurrentToken(T);
        // A qualified star such as t.* stays one item with AllFields set. MarkDuplicate leaves
        // such items alone, so t.* may be listed twice without getting a generated name.
        Item.AllFields = Item.FieldName == "*";
      } else {
        // Made where the item will share it: one block for the expression
        // and its count.
        auto E = std::make_shared<TVDRExpression>();
        E->FSubqueryBuilder = &S.FSubqueries;
        E->FLiteralOrigins = S.FLiterals;
        E->ParseForValueExpression(nullptr, L);
        E->FLiteralOrigins = nullptr;
        L.GetCurrentToken(T);
        if (!E->Root())
          Fail(First ? 30164 : 30163, First ? "Field list expected, but '%s' found at line %d, column %d"
                                            : "Field name expected, but '%s' found at line %d, column %d");
        // A tree that amounts to a single column is reduced to its names and dropped. Such a
        // column then counts as a plain one, both in the search for duplicates and when the build
        // looks for computed items.
        if (IsField(*E)) {
          GetFieldInfo(*E, Item.TableName, Item.FieldName);
          Item.AllFields = Item.FieldName == "*";
        } else {
          Item.IsExpression = true;
          Item.ValueExpr = std::move(E);
        }
      }
      // The alias has to be read before the duplicate check, which makes up a name only for an
      // item that has none.
      Alias(Item.Pseudonym);
      MarkDuplicate(Item);
      First = false;
    } while (T.TokenType == tktComma);
  }

  // A column selected a second time becomes a computed copy named column_k,
  // k the smallest number that no name in the list has yet. Item is the
  // list's last.
  void MarkDuplicate(TVDRSelectListItem& Item) {
    // A repeat is looked for among plain columns only. Since a marked item becomes an expression,
    // the first listing of a column stays the one that later repeats are compared with.
    if (Item.IsExpression || Item.AllFields || !ListedAsPlainColumn(Item)) return;
    Item.IsDuplicatedField = Item.IsExpression = true;
    auto E = std::make_unique<TVDRExpression>(std::make_unique<TVDRExprNodeField>(nullptr, Item.TableName, Item.FieldName));
    Item.ValueExpr = std::move(E);
    if (!Item.Pseudonym.empty()) return;
    NoteListedNames();
    // Names are only ever added, so the search for a field goes on from the
    // number its last copy got.
    int& Copy = LastCopy[UpperCase(Item.FieldName)];
    // For SELECT Nr, Nr, Nr the second item starts at 1 and becomes Nr_1. For the third, LastCopy
    // still says 1, Nr_1 is now among the listed names, and the loop moves on to Nr_2. A column or
    // alias already called Nr_1 earlier in the list is passed over in the same way.
    for (Copy = std::max(Copy, 1);; ++Copy) {
      std::string Name = Item.FieldName + "_" + std::to_string(Copy);
      if (!ListedNames.contains(UpperCase(Name))) {
        Item.Pseudonym = std::move(Name);
        return;
      }
    }
  }

  // Select lists are short and a duplicate is rare: a scan of the items
  // before costs less than keeping a set of upper-case keys for each list.
  bool ListedAsPlainColumn(const TVDRSelectListItem& Item) const {
    // The last element is Item itself and would match itself, so the range ends before it. Table
    // names are compared as written: Nr and t.Nr are not taken for the same column, even if they
    // turn out to be.
    return std::any_of(S.SelectList.begin(), S.SelectList.end() - 1, [&](const TVDRSelectListItem& Listed) {
      return !Listed.IsExpression && SameText(Listed.FieldName, Item.FieldName) &&
             SameText(Listed.TableName, Item.TableName);
    });
  }

  // The names of the items listed before the last, in the case that names
  // are compared without; only wanted when a duplicate needs a name.
  void NoteListedNames() {
    // Noted carries over between calls, so an item is entered once. The bound leaves out the last
    // item, whose name is just being chosen; the items before it have their final aliases by now.
    for (; Noted + 1 < S.SelectList.size(); ++Noted) {
      const TVDRSelectListItem& Listed = S.SelectList[Noted];
      ListedNames.insert(UpperCase(Listed.FieldName));
      ListedNames.insert(UpperCase(Listed.Pseudonym));
    }
  }

  // A dot shows that the first name was the table's: t.Nr is first stored as FieldName t, which
  // then moves to TableName while Nr takes its place.
  TVDRSelectListItem ColumnReference(int Code) {
    TVDRSelectListItem Item;
    if (!IsName() && T.TokenType != tktReservedWord)
      Fail(Code, "Field name expected, but expression '%s...' found at line %d, column %d");
    Item.FieldName = T.Text;
    Next();
    if (T.TokenType == tktDot) {
      Next();
      Item.TableName = Item.FieldName;
      Item.FieldName = T.Text;
      Next();
    }
    return Item;
  }

  // Code: the error for a reference that is no table.
  std::unique_ptr<TVDRTableReference> TableReference(int Code) {
    // Joins group to the left: in a JOIN b JOIN c, the join of a and b becomes LeftTable of the
    // join with c. The right operand is one primary reference, so a join on the right side needs
    // parentheses.
    auto R = PrimaryReference(Code);
    for (;;) {
      // Written records that a join word was read. From then on JOIN must follow; without one, a
      // token other than JOIN simply ends the reference and is left to the caller.
      bool Natural = false, Written = false;
      TVDRJoinType Type = ajtInner;
      if (Is(rwCROSS)) Type = ajtCross, Written = true, JoinWord(30168);
      // The tests follow one another instead of excluding each other, so a phrase is consumed word
      // by word: NATURAL LEFT OUTER JOIN passes the test here, then LEFT, then OUTER, and arrives
      // at JOIN with both Natural and the join type set.
      if (Is(rwNATURAL)) Natural = Written = true, JoinWord(30169);
      if (Is(rwINNER)) Type = ajtInner, Written = true, JoinWord(30170);
      else if (Is(rwLEFT)) Type = ajtLeftOuter, Written = true, JoinWord(30171);
      else if (Is(rwRIGHT)) Type = ajtRightOuter, Written = true, JoinWord(30172);
      else if (Is(rwFULL)) Type = ajtFullOuter, Written = true, JoinWord(30173);
      if (Is(rwOUTER)) Written = true, JoinWord(30174);
      if (!Is(rwJOIN)) {
        if (Written) Fail(30175, "Token 'JOIN' expected, but '%s' found at line %d, column %d");
        return R;
      }
      Next();
      auto Join = std::make_unique<TVDRTableReference>();
      Join->TableType = attJoinedTable;
      Join->JoinType = Type;
      Join->NaturalJoin = Natural;
      // The tree read so far becomes the left operand before the right one is parsed, so R is
      // empty until the finished join is put back into it at the end of the round.
      Join->LeftTable = std::move(R);
      Join->RightTable = PrimaryReference(30176);
      if (Is(rwON)) {
        Next();
        Join->SearchCondition = Condition();
      } else if (Is(rwUSING)) {
        Next();
        if (T.TokenType != tktLeftParenthesis) Fail(30167, "Token '(' expected, but '%s' found at line %d, column %d");
        // T is on the opening parenthesis at first and on a comma after that; the leading Next
        // steps over both.
        do {
          Next();
          Join->UsingFields.emplace_back(T.Text);
          Next();
        } while (T.TokenType == tktComma);
        if (T.TokenType == tktRightParenthesis) Next();
      }
      R = std::move(Join);
    }
  }

  // A join word is followed by another one (OUTER, JOIN).
  void JoinWord(int Code) {
    // Tests only that some reserved word follows, and leaves the choice of word to the caller.
    // LEFT 5 fails here with 30171, while LEFT WHERE gets through and fails with 30175 at the JOIN
    // test.
    Next();
    if (T.TokenType != tktReservedWord) Fail(Code, kUnexpectedToken);
  }

  // Reads one join operand: a query in parentheses, a whole reference in parentheses, or a table.
  // Parentheses around a reference leave no node of their own; they show only in how the joins
  // nest.
  std::unique_ptr<TVDRTableReference> PrimaryReference(int Code) {
    if (T.TokenType == tktLeftParenthesis) {
      Next();
      if (Is(rwSELECT)) return DerivedTable();
      if (!IsName() && T.TokenType != tktReservedWord && T.TokenType != tktLeftParenthesis)
        Fail(30179, "Field name expected, but '%s' found at line %d, column %d");
      auto R = TableReference(Code);
      if (T.TokenType == tktRightParenthesis) Next();
      // An alias after the parenthesis lands on the inner reference itself. When there is none,
      // Alias leaves the field alone and a name given inside, as in (t x), stays.
      Alias(R->Pseudonym);
      return R;
    }
    auto R = std::make_unique<TVDRTableReference>();
    if (Is(rwMEMORY)) R->InMemory = true, Next();
    if (!IsName() && T.TokenType != tktReservedWord && T.TokenType != tktParameter)
      Fail(Code, "Table name expected, but '%s' found at line %d, column %d");
    R->TableName = NameText();
    Next();
    if (T.TokenType == tktDot) {
      Next();
      // As with INTO, the name before the dot turns out to be the database once the dot is seen.
      R->DatabaseName = R->TableName;
      R->TableName = NameText();
      Next();
    }
    Alias(R->Pseudonym);
    if (Is(rwPASSWORD)) {
      Next();
      if (T.TokenType != tktQuotedString && T.TokenType != tktParameter)
        Fail(30178, "Quoted password expected (for PASSWORD \"passwordData\"), but '%s' found at line %d, column %d");
      R->Password = NameText();
      Next();
    }
    return R;
  }

  // A query expression in FROM, then its closing parenthesis and alias.
  std::unique_ptr<TVDRTableReference> DerivedTable() {
    auto R = std::make_unique<TVDRTableReference>();
    R->TableType = attSubQuery;
    // The nested query takes the same table opener as the subqueries of this select. It is given
    // no literal list, so literals inside a derived table are not recorded, and CopyReference does
    // not copy such a reference either.
    R->SubQuery = std::make_unique<TVDRSQLUnion>(L, S.FSubqueries.Tables());
    L.GetCurrentToken(T);
    if (T.TokenType == tktRightParenthesis) Next();
    Alias(R->Pseudonym);
    return R;
  }

  void OrderBy() {
    Next();
    if (!Is(rwBY)) Fail(30188, "Token 'BY' expected, but '%s' found at line %d, column %d");
    bool First = true;
    do {
      Next();
      // A number is a valid key. It is kept as text in ColumnName, and ApplyOrderBy later turns it
      // into a column position.
      const bool KeyWord = IsName() || T.TokenType == tktInt || T.TokenType == tktReservedWord;
      if (!First && !KeyWord) Fail(30189, kUnexpectedToken);
      if (!KeyWord && T.TokenType != tktParameter) Fail(30187, "Field name expected, but '%s' found at line %d, column %d");
      First = false;
      TVDRSortSpecification Key;
      Key.ColumnName = NameText();
      Next();
      if (T.TokenType == tktDot) {
        Next();
        if (!IsName() && T.TokenType != tktReservedWord && T.TokenType != tktParameter) Fail(30186, kUnexpectedToken);
        Key.TableName = Key.ColumnName;
        Key.ColumnName = NameText();
        Next();
      }
      if (Is(rwDESC)) Key.Descending = true, Next();
      else if (Is(rwASC)) Next();
      S.OrderBySpecs.push_back(Key);
    } while (T.TokenType == tktComma);
  }

  TVDRSQLSelect& S;
  TVDRLexer& L;
  TToken T;
  // Reads the select list's plain column names.
  TVDRExpression ColumnNames;
  // How many items from the front of the select list have their names in ListedNames.
  size_t Noted = 0;
  // Field names and aliases in upper case. An item without an alias adds an empty string, which no
  // generated name can equal.
  std::unordered_set<std::string> ListedNames;
  // By upper-case field name, the number given to its latest copy. A name seen for the first time
  // starts at 0, which MarkDuplicate lifts to 1.
  std::unordered_map<std::string, int> LastCopy;
};

TVDRSQLSelect::TVDRSQLSelect(TVDRLexer& Lexer, vdr::table_opener* Tables, std::vector<vdr::literal_origin>* Literals)
    : FSubqueries(Tables), FLiterals(Literals) {
  parser(*this, Lexer).Parse();
  FLiterals = nullptr;
}

// ---------------------------------------------------------------- copies

namespace {

// The expression copied for the select of Builder, or nullptr when it
// cannot be copied.
std::unique_ptr<TVDRExpression> CopyFor(const TVDRExpression& Expression, vdr::subquery_builder& Builder) {
  std::unique_ptr<TVDRExpression> Copy = Expression.CopyParsed();
  // A copy must build its subqueries through the select it now belongs to; the source's builder is
  // part of another select with a lifetime of its own.
  if (Copy) Copy->FSubqueryBuilder = &Builder;
  return Copy;
}

// False when an item's expression cannot be copied.
bool CopyItems(const std::vector<TVDRSelectListItem>& From, std::vector<TVDRSelectListItem>& To,
               vdr::subquery_builder& Builder) {
  To.reserve(From.size());
  for (const TVDRSelectListItem& Item : From) {
    // Copying the item copies a shared pointer, so for a moment both lists hold the same
    // expression. It is replaced by a separate copy below, or a build of one select would change
    // the other.
    TVDRSelectListItem& Copy = To.emplace_back(Item);
    if (!Item.ValueExpr) continue;
    std::unique_ptr<TVDRExpression> Expression = CopyFor(*Item.ValueExpr, Builder);
    if (!Expression) return false;
    Copy.ValueExpr = std::move(Expression);
  }
  return true;
}

std::unique_ptr<TVDRTableReference> CopyReference(const TVDRTableReference& From, vdr::subquery_builder& Builder) {
  // A derived table makes the whole statement uncopyable: the nullptr passes up through the
  // enclosing joins to CopyParsed, which returns nullptr in turn.
  if (From.TableType == attSubQuery || From.SubQuery) return nullptr;
  auto Copy = std::make_unique<TVDRTableReference>();
  Copy->TableType = From.TableType;
  Copy->DatabaseName = From.DatabaseName;
  Copy->TableName = From.TableName;
  Copy->Pseudonym = From.Pseudonym;
  Copy->Password = From.Password;
  Copy->InMemory = From.InMemory;
  Copy->NaturalJoin = From.NaturalJoin;
  Copy->JoinType = From.JoinType;
  Copy->UsingFields = From.UsingFields;
  // A side that is absent in From stays absent in the copy. A side that is present but comes back
  // empty means the copying failed, and the half-made reference is dropped.
  for (const auto& [Side, Target] : {std::pair{&From.LeftTable, &Copy->LeftTable}, {&From.RightTable, &Copy->RightTable}}) {
    if (!*Side) continue;
    *Target = CopyReference(**Side, Builder);
    if (!*Target) return nullptr;
  }
  if (From.SearchCondition) {
    Copy->SearchCondition = CopyFor(*From.SearchCondition, Builder);
    if (!Copy->SearchCondition) return nullptr;
  }
  return Copy;
}

// Lists a join's own condition before those of its left and right operands. Expressions inside a
// derived table are not included.
void AddReferenceExpressions(const TVDRTableReference& Reference, std::vector<const TVDRExpression*>& Found) {
  if (Reference.SearchCondition) Found.push_back(Reference.SearchCondition.get());
  if (Reference.LeftTable) AddReferenceExpressions(*Reference.LeftTable, Found);
  if (Reference.RightTable) AddReferenceExpressions(*Reference.RightTable, Found);
}

}  // namespace

// Gives a second parse tree of the same statement, or nullptr when one of its parts cannot be
// copied. The expressions are copied as they stand at the moment of the call, so a condition that
// a build has already taken apart would be copied in that state.
std::unique_ptr<TVDRSQLSelect> TVDRSQLSelect::CopyParsed() const {
  std::unique_ptr<TVDRSQLSelect> Copy(new TVDRSQLSelect(FSubqueries.Tables()));
  Copy->Distinct = Distinct;
  Copy->TopRowCount = TopRowCount;
  Copy->IntoDatabase = IntoDatabase;
  Copy->IntoTable = IntoTable;
  Copy->IntoMemory = IntoMemory;
  Copy->IntoImmediate = IntoImmediate;
  Copy->FirstRowNo = FirstRowNo;
  Copy->AllFields = AllFields;
  Copy->OrderBySpecs = OrderBySpecs;
  if (!CopyItems(SelectList, Copy->SelectList, Copy->FSubqueries) ||
      !CopyItems(GroupByFields.Items, Copy->GroupByFields.Items, Copy->FSubqueries))
    return nullptr;
  for (const auto& Reference : FromTables) {
    Copy->FromTables.push_back(CopyReference(*Reference, Copy->FSubqueries));
    if (!Copy->FromTables.back()) return nullptr;
  }
  for (const auto& [From, To] : {std::pair{&SearchCondition, &Copy->SearchCondition}, {&HavingCondition, &Copy->HavingCondition}}) {
    if (!*From) continue;
    *To = CopyFor(**From, Copy->FSubqueries);
    if (!*To) return nullptr;
  }
  return Copy;
}

namespace {

// To made in place what CopyFor(From, Builder) gives; false, and To as it
// was, when From cannot be copied.
bool RenewFor(const TVDRExpression& From, TVDRExpression& To, vdr::subquery_builder& Builder) {
  if (!To.RenewParsed(From)) return false;
  To.FSubqueryBuilder = &Builder;
  return true;
}

// To's expression replaced by a copy of From's; false when From's cannot be
// copied.
bool RenewExpression(const std::unique_ptr<TVDRExpression>& From, std::unique_ptr<TVDRExpression>& To,
                     vdr::subquery_builder& Builder) {
  // Reusing the target's own expression is tried first, and a new copy is made only if that fails.
  // The target may be empty although the source is not, because building an outer join moves its
  // ON condition out of the reference.
  if (!From) {
    To.reset();
    return true;
  }
  if (To && RenewFor(*From, *To, Builder)) return true;
  To = CopyFor(*From, Builder);
  return To != nullptr;
}

bool RenewItems(const std::vector<TVDRSelectListItem>& From, std::vector<TVDRSelectListItem>& To,
                vdr::subquery_builder& Builder) {
  // Items are paired by position, so lists of different length cannot belong to the same statement
  // shape.
  if (From.size() != To.size()) return false;
  for (size_t k = 0; k < From.size(); ++k) {
    if (!From[k].ValueExpr) {
      To[k].ValueExpr.reset();
      continue;
    }
    // An expression still shared with an operator of a run is not changed
    // under it.
    if (To[k].ValueExpr.use_count() == 1 && RenewFor(*From[k].ValueExpr, *To[k].ValueExpr, Builder)) continue;
    // Reached for a shared expression, for one that could not be renewed in place, and for an item
    // whose expression is gone, where use_count() is 0. Other holders of a shared expression keep
    // the old one.
    std::unique_ptr<TVDRExpression> Copy = CopyFor(*From[k].ValueExpr, Builder);
    if (!Copy) return false;
    To[k].ValueExpr = std::move(Copy);
  }
  return true;
}

// The references were copied from From's as they stand: a build changes
// only their conditions, whose places the tables and joins still show.
bool RenewReference(const TVDRTableReference& From, TVDRTableReference& To, vdr::subquery_builder& Builder) {
  // The negations compare only whether a side exists, not what it holds. The recursion below
  // relies on it: a side present in From can then be dereferenced in To as well.
  if (From.TableType != To.TableType || !From.LeftTable != !To.LeftTable || !From.RightTable != !To.RightTable ||
      From.TableName != To.TableName)
    return false;
  if (From.LeftTable && !RenewReference(*From.LeftTable, *To.LeftTable, Builder)) return false;
  if (From.RightTable && !RenewReference(*From.RightTable, *To.RightTable, Builder)) return false;
  return RenewExpression(From.SearchCondition, To.SearchCondition, Builder);
}

}  // namespace

// Makes a used copy ready for another build with the expressions of From, which must have the same
// shape. Names, TOP, DISTINCT and ORDER BY are left as they are. The work goes part by part
// without going back, so after false some expressions may be new and others old, and the select
// must not be run in that state.
bool TVDRSQLSelect::RenewExpressions(const TVDRSQLSelect& From) {
  if (From.FromTables.size() != FromTables.size()) return false;
  if (!RenewItems(From.SelectList, SelectList, FSubqueries) ||
      !RenewItems(From.GroupByFields.Items, GroupByFields.Items, FSubqueries))
    return false;
  for (size_t k = 0; k < FromTables.size(); ++k)
    if (!RenewReference(*From.FromTables[k], *FromTables[k], FSubqueries)) return false;
  return RenewExpression(From.SearchCondition, SearchCondition, FSubqueries) &&
         RenewExpression(From.HavingCondition, HavingCondition, FSubqueries);
}

// Collects in a fixed order: select list, GROUP BY, FROM conditions, WHERE, HAVING. The pointers
// are borrowed and hold only until a build or a renewal replaces the expressions.
std::vector<const TVDRExpression*> TVDRSQLSelect::Expressions() const {
  std::vector<const TVDRExpression*> Found;
  for (const TVDRSelectListItem& Item : SelectList)
    if (Item.ValueExpr) Found.push_back(Item.ValueExpr.get());
  for (const TVDRSelectListItem& Item : GroupByFields.Items)
    if (Item.ValueExpr) Found.push_back(Item.ValueExpr.get());
  for (const auto& Reference : FromTables) AddReferenceExpressions(*Reference, Found);
  if (SearchCondition) Found.push_back(SearchCondition.get());
  if (HavingCondition) Found.push_back(HavingCondition.get());
  return Found;
}

// ---------------------------------------------------------------- the tree

namespace {

// A column of USING, qualified by the operand's table.
TVDRSelectListItem ColumnOf(const TVDRAO& Operand, const std::string& Name) {
  TVDRSelectListItem Item;
  // An alias takes the place of the table's name, as it does for columns written in the text.
  Item.TableName = Operand.FTableAlias.empty() ? Operand.FTableName : Operand.FTableAlias;
  Item.FieldName = Name;
  return Item;
}

}  // namespace

// Makes the operator for one FROM item. Joins go to CreateJoinedTableAO, which calls back here for
// each operand, so nested joins are built from the leaves upwards. It reads FParentQueryAO and
// FAllowNotApplied, which BuildAOTree must have set before.
std::unique_ptr<TVDRAO> TVDRSQLSelect::CreateAO(TVDRTableReference& Reference, vdr::table_opener& Tables) {
  if (Reference.TableType == attJoinedTable) return CreateJoinedTableAO(Reference, Tables);
  if (Reference.TableType == attSubQuery) {
    std::unique_ptr<TVDRAO> Tree =
        Reference.SubQuery->BuildAOTree(Tables, true, FParentQueryAO, FAllowNotApplied);
    // A condition left over inside the derived table counts as left over here too. Combining with
    // the old value keeps a false that an earlier derived table reported.
    FAllConditionsApplied = FAllConditionsApplied && Reference.SubQuery->AllConditionsApplied();
    Tree->FTableAlias = Reference.Pseudonym;
    Tree->FIsDerivedTable = true;
    return Tree;
  }
  // A database file named in the text is reachable only inside the
  // current database's folder.
  const std::filesystem::path File = Reference.DatabaseName.empty()
                                         ? std::filesystem::path()
                                         : vdr::resolve_sql_database_file(Tables.DatabaseFolder(), Reference.DatabaseName);
  vdr::ao_table& Table = Tables.OpenTable(File, Reference.TableName, Reference.Password, Reference.InMemory);
  return std::make_unique<TVDRAOTable>(Reference.TableName, Reference.Pseudonym, Table);
}

std::unique_ptr<TVDRAO> TVDRSQLSelect::CreateJoinedTableAO(TVDRTableReference& Reference, vdr::table_opener& Tables) {
  // Both operands have to exist before any condition is looked at, since the conditions are sorted
  // by which operand their columns belong to.
  std::unique_ptr<TVDRAO> Left = CreateAO(*Reference.LeftTable, Tables);
  std::unique_ptr<TVDRAO> Right = CreateAO(*Reference.RightTable, Tables);
  const bool Outer = Reference.JoinType == ajtLeftOuter || Reference.JoinType == ajtRightOuter ||
                     Reference.JoinType == ajtFullOuter;
  TVDRFields Fields1, Fields2;
  if (!Reference.NaturalJoin && Reference.JoinType != ajtCross) {
    // Fields1 and Fields2 are paired by position. USING (a, b) gives left.a, left.b in one and
    // right.a, right.b in the other, so entry k of both forms one pair to compare.
    for (const std::string& Name : Reference.UsingFields) {
      Fields1.Append(ColumnOf(*Left, Name));
      Fields2.Append(ColumnOf(*Right, Name));
    }
    if (Reference.UsingFields.empty() && Reference.SearchCondition)
      ExtractJoinConditions(*Reference.SearchCondition, *Left, *Right, Fields1, Fields2);
    // WHERE may supply join keys for an inner join only. In an outer join a key decides which rows
    // match, and an unmatched row still appears padded with nulls, whereas WHERE has to remove it
    // from the result.
    if (Reference.UsingFields.empty() && !Outer && SearchCondition)
      ExtractJoinConditions(*SearchCondition, *Left, *Right, Fields1, Fields2);
  }
  std::unique_ptr<TVDRExpression> JoinCondition;
  // The part of an outer join's ON that gave no keys goes into the join itself: a row failing it
  // counts as unmatched rather than disappearing. The move leaves the reference without a
  // condition until a renewal restores it.
  if (Outer && Reference.SearchCondition && !IsEmpty(*Reference.SearchCondition))
    JoinCondition = std::move(Reference.SearchCondition);
  auto Join = std::make_unique<TVDRAOJoin>(std::move(Left), std::move(Right), Reference.JoinType,
                                           Reference.NaturalJoin, &Fields1, &Fields2, std::move(JoinCondition));
  // For an inner join it makes no difference whether a row fails in the join or in a filter on its
  // result, so the rest of ON becomes filters. A part that finds no place would silently widen the
  // result, hence the exception.
  if (!Outer && Reference.SearchCondition) {
    ApplyFilterParts(*Reference.SearchCondition, *Join, FParentQueryAO, true);
    if (!IsEmpty(*Reference.SearchCondition))
      throw EVDRException(20270, "ON condition for JOIN is not applicable");
  }
  return Join;
}

namespace {

// Where a column of a joined tree comes from: the FROM item and its column.
std::pair<size_t, int32_t> ItemColumn(const TVDRAO& Tree, int32_t FieldNo, const std::vector<TVDRAO*>& Items) {
  // Follows the column's links down from the root until it meets an operator from Items, and gives
  // that operator's index with the column number there. It stops at an item even if that is a join
  // itself. The walk ends only because each column of the tree leads to one of the items.
  const TVDRAO* AO = &Tree;
  for (;;) {
    const auto Found = std::find(Items.begin(), Items.end(), AO);
    if (Found != Items.end()) return {static_cast<size_t>(Found - Items.begin()), FieldNo};
    const TVDRFieldLink& L = AO->Link(FieldNo);
    AO = L.AO;
    FieldNo = L.FieldNo;
  }
}

}  // namespace

namespace {

// A FROM clause that is one chain of INNER JOIN ... ON is planned as the
// comma list of its tables with the ON conditions added to WHERE: for inner
// joins both mean the same rows. Only where that cannot change what a name
// means: every column of an ON condition is qualified by the name of one
// table of its own join, and the condition holds no subquery or aggregate.
// Outer, cross and NATURAL joins and USING keep their written place.
class inner_join_chain {
 public:
  // False when the reference is no such chain; Leaves and Conditions are
  // then to be ignored.
  bool Collect(TVDRTableReference& Reference) {
    if (Reference.TableType != attJoinedTable) {
      Leaves.push_back(&Reference);
      return true;
    }
    // A join with no condition is refused as well, so a plain JOIN without ON keeps its place in
    // the written order.
    if (Reference.JoinType != ajtInner || Reference.NaturalJoin || !Reference.UsingFields.empty() ||
        !Reference.SearchCondition || !Reference.SearchCondition->Root())
      return false;
    // Leaves are collected from left to right, so once both operands are done this join's own
    // tables are exactly those from First to the end of the list.
    const size_t First = Leaves.size();
    if (!Collect(*Reference.LeftTable) || !Collect(*Reference.RightTable)) return false;
    if (!NamesOnly(*Reference.SearchCondition->Root(), First, Leaves.size())) return false;
    Conditions.push_back(Reference.SearchCondition.get());
    return true;
  }

  std::vector<TVDRTableReference*> Leaves;
  std::vector<TVDRExpression*> Conditions;

 private:
  static const std::string& NameOf(const TVDRTableReference& Leaf) {
    return Leaf.Pseudonym.empty() ? Leaf.TableName : Leaf.Pseudonym;
  }
  // Every column names one leaf of [First, Last) and no other leaf.
  bool NamesOnly(const TVDRExprNode& Node, size_t First, size_t Last) const {
    if (node_cast<TVDRExprNodeSubquery>(Node) || node_cast<TVDRExprNodeAggregated>(Node))
      return false;
    if (const auto* Field = node_cast<TVDRExprNodeField>(Node)) {
      // An unqualified name is refused because its meaning could change in WHERE, where the
      // columns of all tables are in view and not just those of this join.
      if (Field->TableName().empty()) return false;
      // A name used twice is caught by counting. In a x JOIN (b x JOIN c ON x.k = c.k), the inner
      // join starts at First 1; x matches b inside the range and a outside it, so the counts are 1
      // and 1 and the chain is refused.
      size_t Inside = 0, Outside = 0;
      for (size_t k = 0; k < Leaves.size(); ++k)
        if (SameText(NameOf(*Leaves[k]), Field->TableName())) ++(k >= First && k < Last ? Inside : Outside);
      return Inside == 1 && Outside == 0;
    }
    return std::all_of(Node.Children.begin(), Node.Children.end(),
                       [&](const TVDRExprNodePtr& C) { return NamesOnly(*C, First, Last); });
  }
};

}  // namespace

// Builds an operator for each FROM item, joins them in the order join_order chooses and then
// restores the written order of the columns. Keys are taken out of SearchCondition as the joins
// are made; what stays there is left for BuildAOTree to apply as filters.
std::unique_ptr<TVDRAO> TVDRSQLSelect::JoinFromList(vdr::table_opener& Tables) {
  // Most statements read one table: nothing to order or join.
  if (FromTables.size() == 1 && FromTables[0]->TableType != attJoinedTable) return CreateAO(*FromTables[0], Tables);
  std::vector<TVDRTableReference*> References;
  for (const auto& Reference : FromTables) References.push_back(Reference.get());
  if (inner_join_chain Chain; FromTables.size() == 1 && FromTables[0]->TableType == attJoinedTable &&
                              Chain.Collect(*FromTables[0])) {
    References = Chain.Leaves;
    // The ON conditions need a WHERE to move into, so an empty one is made when the text has none.
    // It stays in the select after the build.
    if (!SearchCondition) SearchCondition = std::make_unique<TVDRExpression>();
    for (TVDRExpression* On : Chain.Conditions) AddAndMoveNodesFromExpression(*SearchCondition, *On);
  }
  // Owned gives up its operators one by one as they are joined. Items keeps plain pointers in
  // written order, which remain valid because the joined tree owns the same operators.
  std::vector<std::unique_ptr<TVDRAO>> Owned;
  std::vector<TVDRAO*> Items;
  for (TVDRTableReference* Reference : References) {
    Owned.push_back(CreateAO(*Reference, Tables));
    Items.push_back(Owned.back().get());
  }
  // A single written join that could not be flattened arrives here as one finished operator, with
  // nothing left to order.
  if (Owned.size() == 1) return std::move(Owned[0]);
  if (SearchCondition) SearchCondition->MoveAndNodesToRoot();
  const std::vector<size_t> Order = vdr::join_order(Items, SearchCondition.get());
  std::unique_ptr<TVDRAO> Tree = std::move(Owned[Order[0]]);
  for (size_t i = 1; i < Order.size(); ++i) {
    std::unique_ptr<TVDRAO> Next = std::move(Owned[Order[i]]);
    TVDRFields Fields1, Fields2;
    if (SearchCondition) ExtractJoinConditions(*SearchCondition, *Tree, *Next, Fields1, Fields2);
    // Keys are sought between everything joined so far and the next table. Without a pair the two
    // are crossed, and conditions that link them in some other way still filter the rows later
    // from SearchCondition.
    const TVDRJoinType Type = Fields1.ItemCount() > 0 ? ajtInner : ajtCross;
    Tree = std::make_unique<TVDRAOJoin>(std::move(Tree), std::move(Next), Type, false, &Fields1, &Fields2, nullptr);
  }
  // SELECT * and the names of repeated columns follow the written list.
  std::vector<std::pair<std::pair<size_t, int32_t>, int32_t>> Columns;
  // Each column is paired with its source so that sorting brings back the written order. For FROM
  // a, b joined as b, a with tree columns b.0, a.0, a.1, the sources are (1,0), (0,0), (0,1);
  // sorted, they give Arranged 1, 2, 0.
  for (int32_t k = 0; k < Tree->FieldCount(); ++k) Columns.push_back({ItemColumn(*Tree, k, Items), k});
  std::sort(Columns.begin(), Columns.end());
  std::vector<int32_t> Arranged;
  std::vector<std::string> Names;
  for (const auto& [Source, No] : Columns) {
    Arranged.push_back(No);
    Names.push_back(Items[Source.first]->OperandColumnName(Source.second));
  }
  // The cast holds because at least two items got this far, so the last step of the loop made the
  // root a join.
  static_cast<TVDRAOJoin&>(*Tree).ArrangeColumns(Arranged, Names);
  return Tree;
}

// Resolves each key to the field name used inside the operator and sets them all as one index.
// Without keys the operator is left alone, which is the usual case for a union node that wraps a
// single SELECT.
void ApplyOrderBy(TVDRAO& AO, const std::vector<TVDRSortSpecification>& OrderBySpecs) {
  if (OrderBySpecs.empty()) return;
  std::vector<std::string> Fields;
  std::vector<bool> Descending;
  for (const TVDRSortSpecification& Key : OrderBySpecs) {
    std::string Column = Key.ColumnName;
    const std::vector<std::string> Visible = AO.ResultColumnNames();
    // An unqualified key of digits alone is a position counted from 1: ORDER BY 2 takes the name
    // of the second visible column and then goes through the same search as a written name. 0 or a
    // number past the last column raises 20243.
    if (Key.TableName.empty() && !Column.empty() && std::all_of(Column.begin(), Column.end(), ::isdigit)) {
      const size_t No = std::stoul(Column);
      if (No < 1 || No > Visible.size())
        throw EVDRException(20243, "Invalid field number in ORDER BY clause: %d", static_cast<int>(No));
      Column = Visible[No - 1];
    }
    // A result column's name (its alias) wins over a source column of that
    // name; a qualified key means the source column.
    std::vector<int32_t> Found;
    const auto Named = std::find_if(Visible.begin(), Visible.end(),
                                    [&](const std::string& Name) { return SameText(Name, Column); });
    if (Key.TableName.empty() && Named != Visible.end())
      Found.push_back(AO.ResultColumns()[static_cast<size_t>(Named - Visible.begin())]);
    else if (AO.FieldExists(Column, Key.TableName, !AO.FIsAOGroupBy, &Found) == 0)
      throw EVDRException(30195, "Column '%s' from ORDER BY clause not found", Column.c_str());
    const TVDRFieldLink& L = AO.Link(Found[0]);
    // The result knows its columns by their own names: an alias or a join's
    // repeated name (Nr_1 shown as Nr) is only what the user sees.
    Fields.push_back(L.FieldName);
    Descending.push_back(Key.Descending);
  }
  AO.SetIndex(Fields, Descending);
}

namespace {

// Stands for the list of SELECT *. It is a lasting object because BuildAOTree binds a reference to
// it.
const std::vector<TVDRSelectListItem> kNoItems;

bool IsComputedColumn(const TVDRSelectListItem& Item) {
  // Aggregates are expressions too, but the group operator works them out, so they do not count as
  // computed row by row.
  return Item.IsExpression && !Item.ValueExpr->IsAggregated();
}

// A GROUP BY name means a stored column of the FROM list when there is one;
// else it may be the alias of a computed item.
bool IsGroupedAlias(const TVDRSelectListItem& Item, const TVDRFields& GroupBy, TVDRAO& From) {
  return IsComputedColumn(Item) && std::any_of(GroupBy.Items.begin(), GroupBy.Items.end(), [&](const auto& G) {
           return G.TableName.empty() && SameText(G.FieldName, Item.Pseudonym) &&
                  From.FieldExists(G.FieldName, "", false, nullptr) == 0;
         });
}

// A group column named after a computed item is worked out row by row below the
// group, so the group sees it as a column of that name. The item's expression
// then belongs to the operator below alone.
std::unique_ptr<TVDRAO> ComputeBelowGroup(std::unique_ptr<TVDRAO> Tree, std::vector<TVDRSelectListItem>& Items,
                                          const TVDRFields& GroupBy) {
  // In SELECT Price * 2 AS D, COUNT(*) ... GROUP BY D, with no stored column D, the first item is
  // marked. It is computed under the group as a column D, and the item above becomes a plain
  // reference to D. All marks are set before Tree changes, because afterwards D would exist as a
  // column and the test would fail.
  std::vector<bool> Below;
  for (const TVDRSelectListItem& Item : Items) Below.push_back(IsGroupedAlias(Item, GroupBy, *Tree));
  std::vector<TVDRSelectListItem> Computed;
  for (size_t k = 0; k < Items.size(); ++k)
    if (Below[k]) Computed.push_back(Items[k]);
  if (Computed.empty()) return Tree;
  Tree = std::make_unique<TVDRAOTableExpr>(std::move(Tree));
  Tree->SetResultFields(Computed, false);
  for (size_t k = 0; k < Items.size(); ++k) {
    TVDRSelectListItem& Item = Items[k];
    if (!Below[k]) continue;
    // From here on the item names the column that the operator below delivers under the alias.
    Item.IsExpression = Item.IsDuplicatedField = false;
    Item.ValueExpr.reset();
    Item.TableName.clear();
    Item.FieldName = Item.Pseudonym;
  }
  return Tree;
}

}  // namespace

// The order of the steps matters: rows are joined and filtered before they are grouped, HAVING
// needs the groups, and TOP may count only what is left after filtering and sorting. With
// AllowNotAppliedConditions a leftover condition is reported through AllConditionsApplied instead
// of raising an error. ParentQueryAO is the enclosing query for a subquery, else null.
std::unique_ptr<TVDRAO> TVDRSQLSelect::BuildAOTree(vdr::table_opener& Tables, bool RequestLive,
                                                   TVDRAO* ParentQueryAO, bool AllowNotAppliedConditions) {
  // Set before JoinFromList, since the methods that create operands read these members and may
  // lower FAllConditionsApplied.
  FParentQueryAO = ParentQueryAO;
  FAllowNotApplied = AllowNotAppliedConditions;
  FAllConditionsApplied = true;
  // Only an alias of a stored column stands for that column in the
  // conditions; most lists give none.
  const bool Aliased = std::any_of(SelectList.begin(), SelectList.end(), [](const TVDRSelectListItem& I) {
    return !I.IsExpression && !I.Pseudonym.empty();
  });
  if (!AllFields && Aliased)
    for (TVDRExpression* Condition : {SearchCondition.get(), HavingCondition.get()})
      if (Condition) ReplacePseudonyms(*Condition, SelectList);
  std::unique_ptr<TVDRAO> Tree = JoinFromList(Tables);
  const std::vector<TVDRSelectListItem>& Listed = AllFields ? kNoItems : SelectList;
  // An aggregate in the list groups even without GROUP BY: SELECT COUNT(*) makes all rows one
  // group.
  const bool Grouped = GroupByFields.ItemCount() > 0 ||
                       std::any_of(Listed.begin(), Listed.end(), [](const TVDRSelectListItem& I) {
                         return I.ValueExpr && I.ValueExpr->IsAggregated();
                       });
  // Grouping by columns rewrites its items; the statement may be built
  // again (a subquery per row), so it works on a copy. Other trees, and
  // aggregates over all rows, read the list.
  const bool ByColumns = GroupByFields.ItemCount() > 0;
  std::vector<TVDRSelectListItem> GroupItems;
  if (ByColumns) GroupItems = Listed;
  const std::vector<TVDRSelectListItem>& Items = ByColumns ? GroupItems : Listed;
  const bool Computed = std::any_of(Items.begin(), Items.end(), IsComputedColumn);
  // A bare table operator gets a layer above it to work out the computed columns. A grouped query
  // is left out, as its computed items are dealt with by ComputeBelowGroup or the group operator.
  if (!Grouped && Tree->FIsAOTable && Computed) Tree = std::make_unique<TVDRAOTableExpr>(std::move(Tree));
  if (ByColumns) Tree = ComputeBelowGroup(std::move(Tree), GroupItems, GroupByFields);
  // WHERE has to reach the rows before the group operator is put on top, because afterwards single
  // rows can no longer be told apart.
  if (SearchCondition) ApplyFilterParts(*SearchCondition, *Tree, ParentQueryAO, true);
  if (Grouped) Tree = std::make_unique<TVDRAOGroupBy>(std::move(Tree), GroupByFields, Items);
  // A result read straight from one table, neither live nor limited by TOP, gets an expression
  // layer at the very end. DISTINCT is then left to that layer and kept off the table here, so it
  // is applied once.
  const bool Simple = !RequestLive && Tree->FIsAOTable && TopRowCount < 0;
  Tree->SetResultFields(Items, Distinct && !Simple);
  if (Grouped && HavingCondition) {
    ApplyFilterParts(*HavingCondition, *Tree, ParentQueryAO, false);
    if (!IsEmpty(*HavingCondition)) {
      if (!AllowNotAppliedConditions) throw EVDRException(20244, "'Having' condition is not applicable");
      FAllConditionsApplied = false;
    }
  }
  ApplyOrderBy(*Tree, OrderBySpecs);
  if (SearchCondition) {
    // A second pass over what the first could not place, now against the finished tree. Only what
    // remains after both passes counts as not applicable.
    ApplyFilterParts(*SearchCondition, *Tree, ParentQueryAO, true);
    if (!IsEmpty(*SearchCondition)) {
      if (!AllowNotAppliedConditions) throw EVDRException(30144, "Search condition is not applicable");
      FAllConditionsApplied = false;
    }
  }
  if (TopRowCount >= 0) {
    Tree = std::make_unique<TVDRAOSQLTopRowCount>(std::move(Tree));
    Tree->SetTopRowCount(FirstRowNo, TopRowCount);
  }
  if (Simple) {
    Tree = std::make_unique<TVDRAOTableExpr>(std::move(Tree));
    Tree->SetResultFields({}, Distinct);
  }
  return Tree;
}

// ------------------------------------------------------ query expressions

class TVDRSQLUnion::parser {
 public:
  parser(TVDRLexer& Lexer, vdr::table_opener* Tables, std::vector<vdr::literal_origin>* Literals)
      : L(Lexer), Tables(Tables), Literals(Literals) {}

  // Precedence comes from the two levels: Term gathers INTERSECT before UNION and EXCEPT are
  // looked at here. A UNION B INTERSECT C becomes A UNION (B INTERSECT C), while A EXCEPT B EXCEPT
  // C groups to the left as (A EXCEPT B) EXCEPT C.
  std::unique_ptr<TVDRQueryExprNode> Expression() {
    auto Node = Term();
    for (;;) {
      // A SELECT is read by a parser with a token of its own, so the token here must be fetched
      // again before the operator is tested.
      Current();
      TVDRQueryExprType Type;
      if (Is(rwUNION)) Type = qetUnion;
      else if (Is(rwMINUS) || Is(rwEXCEPT)) Type = qetExcept;
      else return Node;
      Node = Combine(std::move(Node), Type, &parser::Term);
    }
  }

 private:
  bool Is(TReservedWord W) const { return TVDRLexer::IsReservedWord(T, W); }
  void Current() { L.GetCurrentToken(T); }
  void Next() { L.GetNextToken(T); }
  [[noreturn]] void Fail(int Code, const char* Expected) {
    throw EVDRException(Code, "Token '%s' expected, but '%s' found at line %d, column %d", Expected, T.MessageText(),
                        T.LineNum, T.ColumnNum);
  }

  // Entered with T on the operator word. Operand is the method for the next tighter level, which
  // lets both loops share the code and makes operators of equal rank group to the left.
  std::unique_ptr<TVDRQueryExprNode> Combine(std::unique_ptr<TVDRQueryExprNode> Left, TVDRQueryExprType Type,
                                             std::unique_ptr<TVDRQueryExprNode> (parser::*Operand)()) {
    auto Node = std::make_unique<TVDRQueryExprNode>();
    Node->NodeType = Type;
    Next();
    if (Is(rwALL)) Node->All = true, Next();
    if (Is(rwCORRESPONDING)) {
      Node->Corresponding = true;
      Next();
      if (Is(rwBY)) {
        Next();
        if (T.TokenType != tktLeftParenthesis) Fail(30193, "(");
        // The list exists only when BY was written. CORRESPONDING alone leaves the pointer null,
        // and Build passes that null on, so the two forms can still be told apart.
        Node->CorrespondingFields = std::make_unique<std::vector<std::string>>();
        do {
          Next();
          if (T.TokenType == tktRightParenthesis) break;
          Node->CorrespondingFields->emplace_back(T.Text);
          Next();
        } while (T.TokenType == tktComma);
        if (T.TokenType == tktRightParenthesis) Next();
      }
    }
    Node->Left = std::move(Left);
    Node->Right = (this->*Operand)();
    return Node;
  }

  std::unique_ptr<TVDRQueryExprNode> Term() {
    auto Node = Primary();
    for (;;) {
      Current();
      if (!Is(rwINTERSECT)) return Node;
      Node = Combine(std::move(Node), qetIntersect, &parser::Primary);
    }
  }

  std::unique_ptr<TVDRQueryExprNode> Primary() {
    Current();
    if (T.TokenType == tktLeftParenthesis) {
      Next();
      // Parentheses restart at the loosest level, so a UNION inside them can be an operand of
      // INTERSECT. They add no node; the shape of the tree keeps the grouping.
      auto Node = Expression();
      Current();
      if (T.TokenType == tktRightParenthesis) Next();
      return Node;
    }
    if (!Is(rwSELECT)) Fail(30194, "SELECT");
    auto Node = std::make_unique<TVDRQueryExprNode>();
    Node->SelectCommand = std::make_unique<TVDRSQLSelect>(L, Tables, Literals);
    return Node;
  }

  TVDRLexer& L;
  vdr::table_opener* Tables;
  std::vector<vdr::literal_origin>* Literals;
  TToken T;
};

TVDRSQLUnion::TVDRSQLUnion(TVDRLexer& Lexer, vdr::table_opener* Tables, std::vector<vdr::literal_origin>* Literals) {
  FRootNode = parser(Lexer, Tables, Literals).Expression();
  // The ORDER BY written after the last SELECT sorts the whole expression.
  if (FRootNode->NodeType != qetSelect && FRootNode->Right->SelectCommand)
    OrderBySpecs = std::move(FRootNode->Right->SelectCommand->OrderBySpecs);
  // A single SELECT keeps its ORDER BY and sorts in its own build; only its INTO target is brought
  // up here, where ExecSQL looks for it. In a combination, INTO in any operand is refused.
  if (FRootNode->NodeType == qetSelect) {
    IntoTable = FRootNode->SelectCommand->IntoTable;
    IntoMemory = FRootNode->SelectCommand->IntoMemory;
  } else if (HasInto(*FRootNode)) {
    throw EVDRException(20272,
                        "UNION subselect cannot contain INTO caluse. Use SELECT * INTO table FROM (select ... union "
                        "select ...) instead");
  }
}

namespace {

// Copies depth first and gives nullptr as soon as one SELECT cannot be copied. The partial copy is
// freed on the way out.
std::unique_ptr<TVDRQueryExprNode> CopyNode(const TVDRQueryExprNode& From) {
  auto Copy = std::make_unique<TVDRQueryExprNode>();
  Copy->NodeType = From.NodeType;
  Copy->All = From.All;
  Copy->Corresponding = From.Corresponding;
  if (From.CorrespondingFields)
    Copy->CorrespondingFields = std::make_unique<std::vector<std::string>>(*From.CorrespondingFields);
  if (From.SelectCommand && !(Copy->SelectCommand = From.SelectCommand->CopyParsed())) return nullptr;
  if (From.Left && !(Copy->Left = CopyNode(*From.Left))) return nullptr;
  if (From.Right && !(Copy->Right = CopyNode(*From.Right))) return nullptr;
  return Copy;
}

bool RenewNode(const TVDRQueryExprNode& From, TVDRQueryExprNode& To) {
  // The shapes are compared at each node before descending, so the operands of To can be
  // dereferenced wherever From has them.
  if (From.NodeType != To.NodeType || !From.SelectCommand != !To.SelectCommand || !From.Left != !To.Left ||
      !From.Right != !To.Right)
    return false;
  if (From.SelectCommand && !To.SelectCommand->RenewExpressions(*From.SelectCommand)) return false;
  if (From.Left && !RenewNode(*From.Left, *To.Left)) return false;
  return !From.Right || RenewNode(*From.Right, *To.Right);
}

void AddNodeExpressions(const TVDRQueryExprNode& Node, std::vector<const TVDRExpression*>& Found) {
  if (Node.SelectCommand)
    for (const TVDRExpression* E : Node.SelectCommand->Expressions()) Found.push_back(E);
  if (Node.Left) AddNodeExpressions(*Node.Left, Found);
  if (Node.Right) AddNodeExpressions(*Node.Right, Found);
}

}  // namespace

// Copies the ORDER BY and INTO target separately, because the constructor moved or copied them out
// of the selects and a copied tree does not pass through it.
std::unique_ptr<TVDRSQLUnion> TVDRSQLUnion::CopyParsed() const {
  std::unique_ptr<TVDRSQLUnion> Copy(new TVDRSQLUnion());
  if (!(Copy->FRootNode = CopyNode(*FRootNode))) return nullptr;
  Copy->OrderBySpecs = OrderBySpecs;
  Copy->IntoTable = IntoTable;
  Copy->IntoMemory = IntoMemory;
  return Copy;
}

bool TVDRSQLUnion::RenewExpressions(const TVDRSQLUnion& From) { return RenewNode(*From.FRootNode, *FRootNode); }

std::vector<const TVDRExpression*> TVDRSQLUnion::Expressions() const {
  std::vector<const TVDRExpression*> Found;
  AddNodeExpressions(*FRootNode, Found);
  return Found;
}

bool TVDRSQLUnion::HasInto(const TVDRQueryExprNode& Node) {
  // A node that is no SELECT was made by Combine and has both operands, so neither needs a null
  // test.
  if (Node.NodeType == qetSelect) return !Node.SelectCommand->IntoTable.empty();
  return HasInto(*Node.Left) || HasInto(*Node.Right);
}

// Refuses the copy whatever it is given. ExecSQL calls it after the query has run and the tables
// are unlocked, so the error comes at the end of the work.
void vdr::table_opener::CopyResultInto(const std::string& TableName, bool, TVDRAO&) {
  throw EVDRException(30612, "SELECT ... INTO table '%s' cannot be run here", TableName.c_str());
}

std::unique_ptr<TVDRAO> TVDRSQLUnion::Build(TVDRQueryExprNode& Node, vdr::table_opener& Tables, bool RequestLive,
                                            TVDRAO* ParentQueryAO, bool AllowNotAppliedConditions) {
  // Only a lone SELECT sees the caller's RequestLive. Operands of a set operation are built with
  // true, which keeps BuildAOTree from adding its final expression layer to them.
  if (Node.NodeType == qetSelect)
    return Node.SelectCommand->BuildAOTree(Tables, RequestLive, ParentQueryAO, AllowNotAppliedConditions);
  const TVDRUnionType Type =
      Node.NodeType == qetUnion ? autUnion : Node.NodeType == qetExcept ? autExcept : autIntersect;
  // Without ALL duplicates are to be removed, so the flag is passed inverted.
  return std::make_unique<TVDRAOUnion>(Build(*Node.Left, Tables, true, ParentQueryAO, AllowNotAppliedConditions),
                                       Build(*Node.Right, Tables, true, ParentQueryAO, AllowNotAppliedConditions), Type,
                                       Node.Corresponding, !Node.All, Node.CorrespondingFields.get());
}

// Has a meaning only after a build, which sets the flag in each SELECT. One operand with a
// leftover condition makes the whole expression false.
bool TVDRSQLUnion::AllApplied(const TVDRQueryExprNode& Node) {
  if (Node.NodeType == qetSelect) return Node.SelectCommand->AllConditionsApplied();
  return AllApplied(*Node.Left) && AllApplied(*Node.Right);
}

bool TVDRSQLUnion::AllConditionsApplied() const { return AllApplied(*FRootNode); }

std::unique_ptr<TVDRAO> TVDRSQLUnion::BuildAOTree(vdr::table_opener& Tables, bool RequestLive, TVDRAO* ParentQueryAO,
                                                  bool AllowNotAppliedConditions) {
  std::unique_ptr<TVDRAO> Root = Build(*FRootNode, Tables, RequestLive, ParentQueryAO, AllowNotAppliedConditions);
  ApplyOrderBy(*Root, OrderBySpecs);
  return Root;
}

void TVDRSQLUnion::TakeBackCondition(TVDRAO& Root) {
  // Only a kept parse's copy serves again, and it outlives its operators.
  if (LendNo == 0 || FRootNode->NodeType != qetSelect || !FRootNode->SelectCommand) return;
  TVDRSQLSelect& Select = *FRootNode->SelectCommand;
  // Limited to one stored table whose WHERE lost its root to the build. If a root is still there,
  // the condition was not handed over whole and stays as it is.
  if (Select.FromTables.size() != 1 || Select.FromTables[0]->TableType != attTable || !Select.SearchCondition ||
      Select.SearchCondition->Root())
    return;
  // Descends through operators with a single input until it finds the table that took the filter.
  // A derived table or an operator with a right input ends the search, as a filter below it need
  // not be this WHERE.
  TVDRAO* AO = &Root;
  while (AO && !AO->FIsAOTable && !AO->FIsDerivedTable && !AO->RightAO()) AO = AO->LeftAO();
  TVDRExpression* Filter = AO && AO->FIsAOTable ? AO->FilterExpr() : nullptr;
  if (Filter && Filter->Root()) Filter->ReturnRootTo(*Select.SearchCondition);
}

// Builds the operators and runs them, and returns the root with its result. A subquery is
// recognised by ParentQueryAO; it does not give its condition back.
std::unique_ptr<TVDRAO> TVDRSQLUnion::ExecSQL(vdr::table_opener& Tables, bool RequestLive, TVDRAO* ParentQueryAO,
                                              vdr::result_row_sinks* Sinks) {
  std::unique_ptr<TVDRAO> Root = BuildAOTree(Tables, RequestLive, ParentQueryAO);
  if (!ParentQueryAO) TakeBackCondition(*Root);
  // Rows copied into a new table are read from the root's own result.
  if (IntoTable.empty()) Root->SendRowsTo(Sinks);
  // The tables to be locked are those opened during the build, so the lock comes after it. It
  // covers execution alone and is released on both ways out, before the error travels on.
  Tables.LockTables();
  try {
    Root->Execute(true, ParentQueryAO);
  } catch (...) {
    Tables.UnlockTables();
    throw;
  }
  Tables.UnlockTables();
  // INTO needs the executed result, and the rows are copied only after the locks on the source
  // tables are gone.
  if (!IntoTable.empty()) Tables.CopyResultInto(IntoTable, IntoMemory, *Root);
  return Root;
}
