/*
 * Tests a proposed id for being empty, then too long, then badly formed, and returns the text for
 * the first rule it breaks.
 */
#include "model/OwnProfileId.h"

#include <algorithm>

namespace zephrion {
namespace {

constexpr size_t kLongestId = 64;

bool IdCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

}  // namespace

std::string OwnProfileIdRefusal(const std::string& id) {
  if (id.empty()) return "a profile id may not be empty";
  if (id.size() > kLongestId) return "a profile id has at most " + std::to_string(kLongestId) + " characters";
  // The empty test has already returned by now, which front() relies on.
  if (!std::all_of(id.begin(), id.end(), IdCharacter) || id.front() == '-')
    return "'" + id + "' is no profile id: use letters a-z, digits, \"_\" and \"-\" (not first)";
  return {};
}

}  // namespace zephrion
