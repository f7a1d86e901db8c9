// The rows of the creators table of the Creatubbles upload form: one text per row.
#pragma once

#include <string>
#include <vector>

class TableData {
public:
  size_t numberOfRows() const { return data.size(); }
  // The text at row; empty for a row that does not exist.
  std::string objectValue(size_t row) const { return row < data.size() ? data[row] : std::string(); }
  void addObjectString(const std::string &text) { data.push_back(text); }
  void clear() { data.clear(); }

  std::vector<std::string> data;  // the rows, in order
};
