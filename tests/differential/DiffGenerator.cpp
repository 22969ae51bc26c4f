#include "tests/differential/DiffGenerator.h"

namespace differential {

// k is the primary key; the others may be NULL.
const std::vector<DiffGenerator::Column> DiffGenerator::kColumns = {
    {"k", 'I'}, {"a", 'I'}, {"b", 'I'}, {"s", 'T'}};

// splitmix64: the standard library's engines are portable but its
// distributions are not.
std::uint64_t DiffGenerator::next() {
  std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

// Lower-case letters only: their order is the same under byte and
// dictionary collations, and no empty strings, which some engines store
// as NULL.
std::string DiffGenerator::text_literal() {
  std::string text;
  for (int n = 1 + below(3); n > 0; --n) text += static_cast<char>('a' + below(4));
  return "'" + text + "'";
}

std::string DiffGenerator::value_literal(char type) { return type == 'I' ? integer_literal() : text_literal(); }

std::string DiffGenerator::guarded(const std::vector<std::string>& operands, const std::string& test) const {
  if (!null_safe_) return test;
  std::string guard;
  for (const std::string& operand : operands) {
    // k is the primary key and never NULL.
    if (operand.size() >= 1 && operand.back() == 'k') continue;
    guard += operand + " IS NOT NULL AND ";
  }
  return guard.empty() ? test : "(" + guard + test + ")";
}

std::string DiffGenerator::comparison(const std::string& prefix) {
  static const char* const kOperators[] = {"=", "<>", "<", "<=", ">", ">="};
  const Column& column = kColumns[static_cast<std::size_t>(below(static_cast<int>(kColumns.size())))];
  std::string name = prefix + column.name;
  switch (below(6)) {
    case 0:
      return name + (chance(50) ? " IS NULL" : " IS NOT NULL");
    case 1: {
      std::string low = value_literal(column.type);
      return guarded({name}, name + " BETWEEN " + low + " AND " + value_literal(column.type));
    }
    case 2: {
      std::string list = value_literal(column.type);
      for (int n = below(3); n > 0; --n) list += ", " + value_literal(column.type);
      const char* in = chance(30) ? " NOT IN (" : " IN (";
      return guarded({name}, name + in + list + ")");
    }
    case 3:
      if (column.type == 'T') return guarded({name}, name + " LIKE '" + static_cast<char>('a' + below(4)) + "%'");
      [[fallthrough]];
    default: {
      std::string left = name + " " + kOperators[below(6)] + " ";
      if (column.type == 'I' && chance(30)) {
        std::string other = prefix + (chance(50) ? "a" : "b");
        return guarded({name, other}, left + other);
      }
      return guarded({name}, left + value_literal(column.type));
    }
  }
}

std::string DiffGenerator::predicate(const std::string& prefix, int depth) {
  if (depth == 0 || chance(50)) return comparison(prefix);
  // Each draw in its own statement: operands of + have no fixed order.
  int shape = below(3);
  std::string first = predicate(prefix, depth - 1);
  // The operand of NOT in brackets: the grammar takes no NOT NOT.
  if (shape == 2) return "NOT (" + first + ")";
  std::string second = predicate(prefix, depth - 1);
  return "(" + first + (shape == 0 ? " AND " : " OR ") + second + ")";
}

GeneratedQuery DiffGenerator::select_query(int tables) {
  GeneratedQuery query;
  std::string columns;
  for (const Column& column : kColumns) {
    if (!chance(60) && !(column.name == "s" && query.types.empty())) continue;
    columns += (columns.empty() ? "" : ", ") + column.name;
    query.types += column.type;
  }
  query.sql = "SELECT " + columns + " FROM " + table(tables);
  if (chance(80)) query.sql += " WHERE " + predicate("", 2);
  if (chance(40)) {
    // k is unique and never NULL, so the order of every row is fixed.
    query.sql += chance(50) ? " ORDER BY k" : " ORDER BY k DESC";
    query.sort = conformance::SortMode::None;
  }
  return query;
}

GeneratedQuery DiffGenerator::group_query(int tables) {
  static const char* const kAggregates[] = {"COUNT(*)", "COUNT(b)", "SUM(b)", "MIN(b)", "MAX(b)"};
  GeneratedQuery query;
  std::string key = chance(50) ? "a" : "s";
  std::string aggregate = kAggregates[below(5)];
  query.sql = "SELECT " + key + ", " + aggregate + " FROM " + table(tables);
  query.types = std::string(1, key == "a" ? 'I' : 'T') + "I";
  if (chance(50)) query.sql += " WHERE " + predicate("", 1);
  query.sql += " GROUP BY " + key;
  if (chance(30)) query.sql += " HAVING COUNT(*) > " + std::to_string(below(3));
  return query;
}

GeneratedQuery DiffGenerator::join_query(int tables) {
  GeneratedQuery query;
  std::string left = table(tables);
  std::string right = table(tables);
  std::string join = chance(30) ? " x LEFT JOIN " : " x JOIN ";
  std::string left_column = chance(50) ? "a" : "b";
  std::string right_column = chance(50) ? "a" : "b";
  query.sql = "SELECT x.k, y.k, y.s FROM " + left + join + right + " y ON x." + left_column + " = y." + right_column;
  query.types = "IIT";
  if (chance(60)) query.sql += " WHERE " + predicate("x.", 1);
  return query;
}

std::string DiffGenerator::signed_expression(const std::string& column, const std::string& other) {
  // Divisors are constants: a division by a column's zero is an error in
  // one engine and NULL in the other.
  switch (below(5)) {
    case 0:
      return "- " + column;
    case 1:
      return column + " * - " + other;
    case 2:
      return "- " + column + " / - 3";
    case 3:
      // The grammar takes no sign right after + or -.
      return "- " + column + " + " + std::to_string(below(10));
    default:
      return "7";
  }
}

// A computed column called like a stored one (k, a, b or s): DISTINCT and
// GROUP BY must work on the value shown, GROUP BY a name on the stored column.
GeneratedQuery DiffGenerator::alias_query(int tables) {
  static const char* const kShadowed[] = {"k", "a", "b", "s"};
  GeneratedQuery query;
  std::string from = table(tables);
  std::string key = chance(50) ? "a" : "b";
  std::string alias = kShadowed[below(4)];
  std::string distinct = chance(50) ? "DISTINCT " : "";
  if (chance(50)) {
    std::string other = chance(50) ? (key == "a" ? "b" : "a") : "3";
    query.sql = "SELECT " + distinct + signed_expression(key, other) + " AS " + alias + " FROM " + from;
    query.types = "I";
    if (chance(40)) query.sql += " WHERE " + predicate("", 1);
    return query;
  }
  query.sql = "SELECT " + distinct + signed_expression(key, "3") + " AS " + alias;
  query.types = "I";
  if (chance(50)) {
    query.sql += ", COUNT(*)";
    query.types += "I";
  }
  query.sql += " FROM " + from + " GROUP BY " + (chance(50) ? from + "." : "") + key;
  return query;
}

// The same table twice: the second by its alias, whose columns repeat the
// first one's names, the first by its own name.
GeneratedQuery DiffGenerator::self_join_group_query(int tables) {
  GeneratedQuery query;
  std::string from = table(tables);
  std::string side = chance(50) ? "u" : from;
  std::string key = chance(50) ? "a" : "b";
  std::string column = side + "." + key;
  query.sql = "SELECT " + (chance(50) ? column : signed_expression(column, "3")) + ", COUNT(*) FROM " + from +
              ", " + from + " AS u";
  query.types = "II";
  if (chance(60)) {
    std::string left = chance(50) ? "a" : "b";
    query.sql += " WHERE " + from + "." + left + " = u." + (chance(50) ? "a" : "b");
  }
  query.sql += " GROUP BY " + column;
  return query;
}

// Set operations both engines have (no INTERSECT ALL or EXCEPT ALL), over
// one integer column or an integer and a text column.
GeneratedQuery DiffGenerator::set_query(int tables) {
  static const char* const kOperators[] = {" UNION ", " UNION ALL ", " INTERSECT ", " EXCEPT "};
  GeneratedQuery query;
  const bool with_text = chance(40);
  query.types = with_text ? "IT" : "I";
  std::string sql;
  for (int side = 0; side < 2; ++side) {
    if (side == 1) sql += kOperators[below(4)];
    sql += "SELECT " + std::string(chance(50) ? "a" : "b") + (with_text ? ", s" : "") + " FROM " + table(tables);
    if (chance(50)) sql += " WHERE " + predicate("", 1);
  }
  query.sql = sql;
  return query;
}

Workload DiffGenerator::generate(const WorkloadShape& shape) {
  null_safe_ = shape.null_safe;
  Workload workload;
  for (int t = 1; t <= shape.tables; ++t) {
    std::string name = "t" + std::to_string(t);
    workload.setup.push_back("CREATE TABLE " + name + "(k INTEGER PRIMARY KEY, a INTEGER, b INTEGER, s VARCHAR(8))");
    for (int r = 1; r <= shape.rows_per_table; ++r) {
      std::string values = std::to_string(r);
      for (char type : {'I', 'I', 'T'}) values += ", " + (chance(15) ? std::string("NULL") : value_literal(type));
      workload.setup.push_back("INSERT INTO " + name + " VALUES(" + values + ")");
    }
  }
  for (int q = 0; q < shape.queries; ++q) {
    int kind = below(13);
    workload.queries.push_back(kind < 5    ? select_query(shape.tables)
                               : kind < 8  ? group_query(shape.tables)
                               : kind < 10 ? join_query(shape.tables)
                               : kind < 11 ? alias_query(shape.tables)
                               : kind < 12 ? self_join_group_query(shape.tables)
                                           : set_query(shape.tables));
  }
  return workload;
}

}  // namespace differential
