/*
 * Builds a reference tree from flat entries and finds nodes by identifier. Each identifier gets
 * one node; a node goes under its parent unless the parent is unknown or the parent chain loops
 * back to it, in which case it stays at the top level. FindRefTreeNode walks every level of the
 * tree.
 */
#include "StdRefTreeNode.h"

#include <map>
#include <set>

namespace {

// True when following the parents from AId comes back to AId.
bool InLoop(int64_t AId, const std::map<int64_t, int64_t>& AParents) {
  std::set<int64_t> seen;
  for (int64_t current = AId;;) {
    auto it = AParents.find(current);
    if (it == AParents.end() || it->second == 0) return false;
    current = it->second;
    if (current == AId) return true;
    // E.g. parents 1→2, 2→3, 3→2: starting from 1 the walk meets 2 again and answers false, so 1
    // is still placed under 2.
    if (!seen.insert(current).second) return false;  // a loop further up, not through AId
  }
}

}  // namespace

void BuildRefTree(QTreeWidget* ATree, const std::vector<TRefTreeEntry>& AEntries) {
  ATree->clear();
  std::map<int64_t, TStdRefTreeNode*> nodes;
  std::map<int64_t, int64_t> parents;
  for (const TRefTreeEntry& entry : AEntries) {
    // Later duplicates are ignored, so the first entry fixes both the caption and the parent.
    if (nodes.count(entry.Id)) continue;  // the first entry of an identifier counts
    nodes[entry.Id] = new TStdRefTreeNode(entry.Id, QString::fromStdString(entry.Caption));
    parents[entry.Id] = entry.ParentId;
  }
  for (const auto& [id, node] : nodes) {
    auto parent = nodes.find(parents[id]);
    // With parents 1→2 and 2→1, both ids are in a loop, so both go to the top level.
    const bool underParent = parent != nodes.end() && !InLoop(id, parents);
    // Each node is added once to a parent or to the tree, which then owns it.
    if (underParent) parent->second->addChild(node);
    else ATree->addTopLevelItem(node);
  }
  // All levels are sorted by caption.
  ATree->sortItems(0, Qt::AscendingOrder);
}

TStdRefTreeNode* FindRefTreeNode(QTreeWidget* ATree, int64_t AId) {
  // The type is checked before the cast, so items of other kinds in the same tree are skipped.
  for (QTreeWidgetItemIterator it(ATree); *it; ++it)
    if ((*it)->type() == TStdRefTreeNode::kType && static_cast<TStdRefTreeNode*>(*it)->Id() == AId)
      return static_cast<TStdRefTreeNode*>(*it);
  return nullptr;
}
