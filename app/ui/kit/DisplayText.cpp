/*
 * Runs the data bytes through singleLineText, then decodes the result with fromStdString.
 */
#include "DisplayText.h"

#include "TextUtf8.h"

namespace dorvane {

QString displayText(const std::string& bytes) { return QString::fromStdString(singleLineText(bytes)); }

}  // namespace dorvane
