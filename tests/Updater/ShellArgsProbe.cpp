// Stands in for the shell the updater starts again: writes its arguments,
// one a line, to the file named by KS_SHELL_PROBE_OUT, and ends.
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  const char* out = std::getenv("KS_SHELL_PROBE_OUT");
  if (!out) return 3;
  std::FILE* file = std::fopen(out, "w");
  if (!file) return 4;
  for (int i = 1; i < argc; ++i) std::fprintf(file, "%s\n", argv[i]);
  return std::fclose(file) == 0 ? 0 : 5;
}
