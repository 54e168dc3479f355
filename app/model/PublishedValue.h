#pragma once
// Equality of published values, for announcing only real changes. Types
// without an equality operator of their own get one here.
#include <map>

#include "ScanOptions.h"
#include "ScanSource.h"

namespace dorvane::published {

template <class T>
bool same(const T& a, const T& b) {
    return a == b;
}
bool same(const ScanOptions& a, const ScanOptions& b);
bool same(const std::map<Uuid, SourceAuthorizationState>& a, const std::map<Uuid, SourceAuthorizationState>& b);

}  // namespace dorvane::published
