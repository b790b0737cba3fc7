#pragma once
// How the server keeps a user's password. The client sends a digest of the
// password at login; keeping that digest as it is would let anyone holding a
// copy of the database log in. So the digest is kept only as a salted, slow
// hash of it: "pbkdf2-sha256$<iterations>$<salt, hex>$<key, hex>".
#include <string>

// A new stored form of ADigest with a fresh random salt.
std::string StoredPasswordOf(const std::string& ADigest);
// True when ADigest is the digest AStored was made from (compared in constant time).
bool StoredPasswordMatches(const std::string& AStored, const std::string& ADigest);
// True for a text in the stored form (false for a bare digest of an older database).
bool IsStoredPassword(const std::string& AText);
