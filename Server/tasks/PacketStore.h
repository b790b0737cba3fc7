#pragma once
// Data packets waiting to be read by the client part by part: stored under a
// random transfer id until the client drops them. Bounded in count and bytes;
// safe from every request thread.
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

struct TStoredPacket {
  std::string Bytes;
  // Test aid: the first part announces one byte more than it carries.
  bool AnnounceWrongPartLength = false;
};

class TPacketStore {
public:
  static TPacketStore& Instance();
  // The new transfer id; TTaskError when the store is full.
  std::string Put(TStoredPacket APacket);
  // Up to ALength bytes from the 1-based position AFrom (empty past the end);
  // nullopt for an unknown id. AAnnounced is the count to report.
  std::optional<std::string> Part(const std::string& AId, int64_t AFrom, int64_t ALength, int64_t& AAnnounced);
  bool Drop(const std::string& AId);

private:
  std::mutex FLock;
  std::unordered_map<std::string, TStoredPacket> FPackets;
  size_t FBytes = 0;
};
