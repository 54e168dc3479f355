#pragma once

#include <string>

#include <QString>

namespace dorvane {

// Text from data (names, paths, messages) for display on one line; bytes
// that are not UTF-8 are replaced, never dropped, and control characters are
// shown as symbols (singleLineText). The bytes themselves are never changed.
QString displayText(const std::string& bytes);

}  // namespace dorvane
