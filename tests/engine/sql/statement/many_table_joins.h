#pragma once
// Comma joins of many small tables linked by equalities, as a seeded generator: the tables
// t1 .. t64 (columns aN, bN integers, xN text, ten rows each) and queries over 3 to 64 of
// them whose WHERE links every table to another through an equality (chains, stars and
// cycles), some tables filtered by a constant, with and without ORDER BY.
//
// Each query comes with the SQLite text that asks for our rows in our order: a comma join
// runs as a left-deep chain in FROM order, each table joined to the tables before it on the
// equalities that link them (a keyed join: ascending key, then the left rows' order, then
// the right rows') or, with none, crossed with them (the left rows' order, then the right
// rows'). Spelled out, the order is: the keys of the keyed joins from the last table's back
// to the second's, each join's key columns in the order the WHERE names them, then every
// table's rows in FROM order (rowid: the tables are read in insertion order). A query's own
// ORDER BY comes first, the sort being stable.
//
// Used by the differential test and by the join benchmark.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace vel::join_suite {

constexpr int kTableCount = 64;
constexpr int kRowsPerTable = 10;

struct SuiteRow {
  std::optional<int> a, b;
  std::string x;
};

// The rows of table t<i + 1>, i from 0.
inline std::vector<std::vector<SuiteRow>> MakeTables(uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<std::vector<SuiteRow>> tables(kTableCount);
  for (int t = 0; t < kTableCount; ++t) {
    // Each column holds 1 .. 10 once, so an equality pairs the rows of two tables one to
    // one and a linked join keeps ten rows; every eighth table has a null that never
    // matches.
    std::vector<int> a(kRowsPerTable), b(kRowsPerTable);
    for (int r = 0; r < kRowsPerTable; ++r) a[r] = b[r] = r + 1;
    std::shuffle(a.begin(), a.end(), random);
    std::shuffle(b.begin(), b.end(), random);
    for (int r = 0; r < kRowsPerTable; ++r) {
      SuiteRow row;
      row.a = a[r];
      if (t % 8 != 7 || r != 0) row.b = b[r];
      row.x = "table t" + std::to_string(t + 1) + " row " + std::to_string(r + 1);
      tables[t].push_back(std::move(row));
    }
  }
  return tables;
}

inline std::string InsertText(int table, const SuiteRow& row) {
  auto cell = [](const std::optional<int>& v) { return v ? std::to_string(*v) : "NULL"; };
  return "INSERT INTO t" + std::to_string(table + 1) + " VALUES (" + cell(row.a) + ", " +
         cell(row.b) + ", '" + row.x + "')";
}

inline std::string CreateText(int table) {
  const std::string n = std::to_string(table + 1);
  return "CREATE TABLE t" + n + " (a" + n + " INTEGER, b" + n + " INTEGER, x" + n +
         " VARCHAR(40))";
}

enum class Shape { kChain, kStar, kCycle };

struct SuiteQuery {
  std::string ours;
  std::string sqlite;  // the same question, ordered as our rows come
  int tables = 0;
};

// One query over n tables.
inline SuiteQuery MakeQuery(std::mt19937& random, int n, Shape shape, bool order_by) {
  std::vector<int> all(kTableCount);
  for (int i = 0; i < kTableCount; ++i) all[i] = i + 1;
  std::shuffle(all.begin(), all.end(), random);
  const std::vector<int> from(all.begin(), all.begin() + n);  // table numbers in FROM order
  auto column = [&](int position, bool a) {
    std::string name = a ? "a" : "b";
    name += std::to_string(from[position]);
    return name;
  };
  // Equalities between FROM positions, each with its two columns.
  struct Link {
    int p, q;
    std::string left, right;
  };
  std::vector<Link> links;
  auto link = [&](int p, int q) {
    links.push_back({p, q, column(p, random() % 2 == 0), column(q, random() % 2 == 0)});
  };
  // The tables are linked in a random order, not in FROM order.
  std::vector<int> order(n);
  for (int i = 0; i < n; ++i) order[i] = i;
  std::shuffle(order.begin(), order.end(), random);
  if (shape == Shape::kStar) {
    // A hub or two; every other table links to one of them.
    const int hubs = n > 20 ? 2 : 1;
    for (int i = 1; i < hubs; ++i) link(order[0], order[i]);
    for (int i = hubs; i < n; ++i) link(order[random() % hubs], order[i]);
  } else {
    // Each table links to one linked before it: a chain when it is the one just before.
    for (int i = 1; i < n; ++i) {
      const int to = shape == Shape::kChain ? i - 1 : static_cast<int>(random() % i);
      link(order[to], order[i]);
    }
    if (shape == Shape::kCycle) {
      for (int extra = 0; extra < 1 + n / 10; ++extra) {
        const int p = static_cast<int>(random() % n), q = static_cast<int>(random() % n);
        if (p != q) link(p, q);
      }
    }
  }
  std::vector<std::string> conjuncts;
  for (const Link& l : links) conjuncts.push_back(l.left + " = " + l.right);
  const int filters = static_cast<int>(random() % (1 + n / 6));
  for (int f = 0; f < filters; ++f) {
    conjuncts.push_back(column(static_cast<int>(random() % n), random() % 2 == 0) + " = " +
                        std::to_string(1 + random() % 10));
  }
  std::shuffle(conjuncts.begin(), conjuncts.end(), random);
  // Links in WHERE order, which is the order of a keyed join's keys.
  std::vector<Link> written;
  for (const std::string& c : conjuncts) {
    for (const Link& l : links) {
      if (c == l.left + " = " + l.right) {
        written.push_back(l);
        break;
      }
    }
  }

  std::vector<int> shown;
  for (int i = 0; i < n; ++i) {
    if (random() % 3 != 0) shown.push_back(i);
  }
  if (shown.empty()) shown.push_back(0);
  std::shuffle(shown.begin(), shown.end(), random);
  std::string select = "SELECT ";
  for (size_t i = 0; i < shown.size(); ++i) {
    select += (i > 0 ? ", x" : "x") + std::to_string(from[shown[i]]);
  }
  select += " FROM ";
  for (int i = 0; i < n; ++i) select += (i > 0 ? ", t" : "t") + std::to_string(from[i]);
  select += " WHERE ";
  for (size_t i = 0; i < conjuncts.size(); ++i) select += (i > 0 ? " AND " : "") + conjuncts[i];

  std::string ours = select, sqlite = select + " ORDER BY ";
  if (order_by) {
    std::string by;
    for (size_t i = 0; i < 2 && i < shown.size(); ++i) {
      by += (i > 0 ? ", x" : "x") + std::to_string(from[shown[i]]);
    }
    ours += " ORDER BY " + by;
    sqlite += by + ", ";
  }
  std::string spelled;
  for (int k = n - 1; k >= 1; --k) {
    for (const Link& l : written) {
      const int late = std::max(l.p, l.q), early = std::min(l.p, l.q);
      if (late == k && early < k && l.p != l.q) spelled += l.left + ", ";
    }
  }
  for (int i = 0; i < n; ++i) spelled += (i > 0 ? ", t" : "t") + std::to_string(from[i]) + ".rowid";
  sqlite += spelled;
  return {ours, sqlite, n};
}

// count queries cycling through the sizes, the shapes and ORDER BY or none.
inline std::vector<SuiteQuery> MakeQueries(uint32_t seed, const std::vector<int>& sizes,
                                           int count) {
  std::mt19937 random(seed);
  std::vector<SuiteQuery> queries;
  const Shape shapes[] = {Shape::kChain, Shape::kStar, Shape::kCycle};
  for (int i = 0; i < count; ++i) {
    queries.push_back(MakeQuery(random, sizes[static_cast<size_t>(i) % sizes.size()],
                                shapes[(i / sizes.size()) % 3], (i / (sizes.size() * 3)) % 2 == 1));
  }
  return queries;
}

}  // namespace vel::join_suite
