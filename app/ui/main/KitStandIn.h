#pragma once
// Temporary: stands in for the kit until it lands on main.
#include <QLocale>
#include <QString>

namespace dorvane {
inline QString formatFileSize(qint64 bytes) { return QLocale::c().formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat); }
}  // namespace dorvane
