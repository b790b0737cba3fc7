#pragma once
// Nodes of reference trees (the budget tree): each carries its entry's
// identifier. BuildRefTree places entries under their parents; an entry whose
// parent is missing, or that would close a loop, goes to the top level.
#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <cstdint>
#include <string>
#include <vector>

#include "KsExceptions.h"

class KS_EXPORT TStdRefTreeNode final : public QTreeWidgetItem {
public:
  static constexpr int kType = QTreeWidgetItem::UserType + 1;
  TStdRefTreeNode(int64_t AId, const QString& AText) : QTreeWidgetItem(kType), FId(AId) { setText(0, AText); }
  int64_t Id() const { return FId; }

private:
  int64_t FId;
};

struct TRefTreeEntry {
  int64_t Id = 0;
  std::string Caption;
  int64_t ParentId = 0;  // 0: top level
};

// Clears the tree and fills it with the entries, sorted by text.
KS_EXPORT void BuildRefTree(QTreeWidget* ATree, const std::vector<TRefTreeEntry>& AEntries);
// The node carrying the identifier; null when there is none.
KS_EXPORT TStdRefTreeNode* FindRefTreeNode(QTreeWidget* ATree, int64_t AId);
