#pragma once
// What the error dialog shows for one ENError: the items of its error list
// and the server answer for the developer page.
#include <string>
#include <vector>

class ENError;

// One entry of the error list. Bit 0 of Flags marks an ignorable item.
struct TNodeData {
  std::string Msg;
  int Flags = 0;
  bool IsIgnorable() const { return (Flags & 1) != 0; }
};

struct TErrorDlgContent {
  std::vector<TNodeData> Items;
  // The root element's XML when the answer is a document, else the raw answer.
  std::string Response;
};

// The items come from the answer's ERROR-LIST; without one (or without a
// readable document) the list holds E.Msg alone.
TErrorDlgContent ReadErrorDlgContent(const ENError& E);
