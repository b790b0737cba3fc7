#pragma once
// A data provider of the fetch task: the table behind it and how its fields,
// parameters and header fields map to SQL.
#include <map>
#include <string>

struct TProvider {
  const char* Table;
  std::map<std::string, std::string> Columns;     // field name → column
  std::map<std::string, std::string> Conditions;  // parameter name → WHERE condition with one "?"
  std::map<std::string, std::string> Header;      // header field name → scalar query
};

// The shell's providers: "ClientObject" (also the naming table), "MenuItem",
// "PanelItem", "BUDGETCODES", and the "EXPENSES" and "INCOMES" records (ShellProviders.cpp).
void AddShellProviders(std::map<std::string, TProvider>& AProviders);

// How long each fetch waits before it answers (0: not at all), so that a demo
// on loopback shows what a slow network shows: the client's progress while it loads.
void SetFetchDelayMs(int AMilliseconds);
