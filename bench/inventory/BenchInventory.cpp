// Lists a folder of 2000 files (200 MB in all, in 20 sub-folders) with
// TFilesList and reads every CRC-32, then runs the peer
// `find -type f -print0 | xargs -0 cksum` over the same folder. Each side
// runs several times with a warm page cache; the best time counts.
// Usage: bench_inventory [folder to create the files in] [rounds]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <zlib.h>

#include "ClientUpdateClasses.h"

namespace fs = std::filesystem;

namespace {

constexpr int FileCount = 2000;
constexpr int FolderCount = 20;
constexpr size_t TotalBytes = 200u * 1024 * 1024;

void Generate(const fs::path& root) {
  std::mt19937_64 random(42);
  std::vector<char> block(TotalBytes / FileCount);
  for (int i = 0; i < FileCount; ++i) {
    const fs::path folder = root / ("dir" + std::to_string(i % FolderCount));
    fs::create_directories(folder);
    for (size_t at = 0; at + 8 <= block.size(); at += 8) {
      const uint64_t value = random();
      std::memcpy(block.data() + at, &value, 8);
    }
    std::ofstream(folder / ("file" + std::to_string(i) + ".bpl"), std::ios::binary).write(block.data(), block.size());
  }
}

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

// The inventory the engines build: every file under the root, each CRC read.
double InventoryRun(const fs::path& root, uint64_t& checksum) {
  const auto started = std::chrono::steady_clock::now();
  TFilesList list;
  list.BuildFileList({"*\\*.*"}, root.string());
  checksum = 0;
  for (int i = 0; i < list.Count(); ++i) checksum += list.GetData(i)->CRC32();
  if (list.Count() != FileCount) std::fprintf(stderr, "listed %d files\n", list.Count());
  return Seconds(std::chrono::steady_clock::now() - started);
}

double ListingRun(const fs::path& root) {
  const auto started = std::chrono::steady_clock::now();
  TFilesList list;
  list.BuildFileList({"*\\*.*"}, root.string());
  return Seconds(std::chrono::steady_clock::now() - started);
}

// zlib's CRC-32 over the same number of bytes already in memory: the part of
// the inventory that reading files cannot explain.
double CrcOnlyRun() {
  static const std::vector<unsigned char> bytes(TotalBytes, 0x5A);
  const auto started = std::chrono::steady_clock::now();
  volatile uLong crc = crc32(0L, bytes.data(), static_cast<uInt>(bytes.size()));
  (void)crc;
  return Seconds(std::chrono::steady_clock::now() - started);
}

double PeerRun(const fs::path& root) {
  const std::string command = "find '" + root.string() + "' -type f -print0 | xargs -0 cksum > /dev/null";
  const auto started = std::chrono::steady_clock::now();
  if (std::system(command.c_str()) != 0) std::fprintf(stderr, "peer failed\n");
  return Seconds(std::chrono::steady_clock::now() - started);
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path base = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path();
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
  const fs::path root = base / "ks-bench-inventory";
  fs::remove_all(root);
  Generate(root);
  double inventory = 1e9, peer = 1e9, listing = 1e9, crcOnly = 1e9;
  uint64_t checksum = 0;
  for (int round = 0; round < rounds; ++round) {
    inventory = std::min(inventory, InventoryRun(root, checksum));
    peer = std::min(peer, PeerRun(root));
    listing = std::min(listing, ListingRun(root));
    crcOnly = std::min(crcOnly, CrcOnlyRun());
  }
  const double megabytes = static_cast<double>(TotalBytes) / (1024.0 * 1024.0);
  std::printf("files %d, %.0f MB, best of %d rounds (checksum %llu)\n", FileCount, megabytes, rounds,
              static_cast<unsigned long long>(checksum));
  std::printf("TFilesList + CRC32     %8.3f s  %8.0f MB/s\n", inventory, megabytes / inventory);
  std::printf("find | xargs cksum     %8.3f s  %8.0f MB/s\n", peer, megabytes / peer);
  std::printf("ratio (peer / inventory): %.2f\n", peer / inventory);
  std::printf("of which: listing alone %.3f s; zlib crc32 of 200 MB in memory %.3f s (%.0f MB/s)\n", listing,
              crcOnly, megabytes / crcOnly);
  fs::remove_all(root);
  return 0;
}
