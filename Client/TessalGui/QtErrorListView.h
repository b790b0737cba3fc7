#pragma once
// The error dialog's list: one word-wrapped entry per error with a 24 x 24
// icon that tells ignorable errors from the others.
#include <QListWidget>
#include <vector>

#include "QtErrorDlgContent.h"

class TErrorListView : public QListWidget {
public:
  explicit TErrorListView(QWidget* parent = nullptr);

  void SetItems(const std::vector<TNodeData>& items);
  const std::vector<TNodeData>& Items() const { return FItems; }
  // An entry's height at the current width: its wrapped text + 6, at least the icon.
  int ItemHeight(int row) const;
  int IconSize() const;

protected:
  void resizeEvent(QResizeEvent* event) override;

private:
  std::vector<TNodeData> FItems;
};
