#pragma once
// The rows of an open dataset as text, for comparing what two stores answer.
#include <string>
#include <vector>

#include "platform/dataset/dataset.h"

namespace app::reports::testing {

// One text line per row from the first: each column as text (NULL as "<null>", so a store
// that answers an empty text where the other answers NULL is told apart), the figures (a
// leading '#' on the name) as numbers.
inline std::vector<std::string> RowTexts(platform::dataset::TDataSet& rows,
                                         const std::vector<std::string>& fields) {
  std::vector<std::string> out;
  for (rows.First(); !rows.Eof(); rows.Next()) {
    std::string line;
    for (const std::string& f : fields) {
      const bool figure = f[0] == '#';
      const platform::dataset::TField& field = rows.FieldByName(figure ? f.substr(1) : f);
      line += field.IsNull() ? std::string("<null>")
              : figure      ? std::to_string(field.AsFloat())
                            : field.AsString();
      line += "|";
    }
    out.push_back(line);
  }
  return out;
}

}  // namespace app::reports::testing
