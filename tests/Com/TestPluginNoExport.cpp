// A plug-in whose type library declares a class but which lacks DllGetClassObject.
extern "C" int KsTestPluginWithoutExport() { return 1; }
