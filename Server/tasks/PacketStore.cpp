/*
 * Holds generated data packets in one process-wide map keyed by random 32-character hex ids, with
 * one mutex around every access, so concurrent requests can Put, read Part slices and Drop. A
 * packet stays until it is dropped, and its bytes count toward the store's total until then.
 */
#include "PacketStore.h"

#include <openssl/rand.h>

#include <cstdio>

#include "TaskRegistry.h"

namespace {

constexpr size_t MAX_PACKETS = 256;
constexpr size_t MAX_BYTES = 256u << 20;

// 128 random bits: a transfer id cannot be guessed by another client.
std::string NewTransferId() {
  unsigned char random[16];
  if (RAND_bytes(random, sizeof random) != 1) throw std::runtime_error("no random bytes for a transfer id");
  std::string id;
  char digits[3];
  for (unsigned char byte : random) {
    std::snprintf(digits, sizeof digits, "%02x", byte);
    id += digits;
  }
  return id;
}

}  // namespace

TPacketStore& TPacketStore::Instance() {
  static TPacketStore store;
  return store;
}

std::string TPacketStore::Put(TStoredPacket APacket) {
  std::lock_guard lock(FLock);
  // Checked before an id is made: the packet is refused once 256 are stored, or when the total
  // would pass 256 MiB counting this one.
  if (FPackets.size() >= MAX_PACKETS || FBytes + APacket.Bytes.size() > MAX_BYTES)
    throw TTaskError(ERR_BAD_TASK, "Слишком много неполученных пакетов данных");
  std::string id = NewTransferId();
  FBytes += APacket.Bytes.size();
  FPackets.emplace(id, std::move(APacket));
  return id;
}

std::optional<std::string> TPacketStore::Part(const std::string& AId, int64_t AFrom, int64_t ALength,
                                              int64_t& AAnnounced) {
  std::lock_guard lock(FLock);
  auto it = FPackets.find(AId);
  if (it == FPackets.end()) return std::nullopt;
  const std::string& bytes = it->second.Bytes;
  const int64_t start = AFrom - 1;
  std::string part;
  if (start >= 0 && start < static_cast<int64_t>(bytes.size()) && ALength > 0)
    part = bytes.substr(static_cast<size_t>(start), static_cast<size_t>(ALength));
  AAnnounced = static_cast<int64_t>(part.size());
  // When flagged, every non-empty part announces one byte more than it carries; empty parts
  // announce 0.
  if (it->second.AnnounceWrongPartLength && !part.empty()) AAnnounced += 1;
  return part;
}

bool TPacketStore::Drop(const std::string& AId) {
  std::lock_guard lock(FLock);
  auto it = FPackets.find(AId);
  if (it == FPackets.end()) return false;
  FBytes -= it->second.Bytes.size();
  FPackets.erase(it);
  return true;
}
