#pragma once
// The shell's data in the demo set: the client objects (also the naming
// table), the menu, the toolbar, and expense and income records to look at,
// with the field descriptions of their data providers.
class TServerData;

// Creates the tables and fills them; called once while a new file is seeded.
void SeedShellData(TServerData& AData);
