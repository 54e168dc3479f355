#pragma once
// The one formatter of sizes shown to the user, in the file style: decimal
// units (1 KB = 1000 bytes), "Zero KB" for 0, "1 byte", "N bytes" below
// 1 KB, whole kilobytes, megabytes with one decimal, larger units with two;
// trailing zero decimals are dropped ("2 GB", "1.5 MB").
#include <QString>
#include <QtGlobal>

namespace dorvane {

QString formatFileSize(qint64 bytes);
// A size measured in allocated blocks, which can differ from the files'
// sizes shown beside it: formatFileSize followed by " on disk".
QString formatOnDiskSize(qint64 bytes);

}  // namespace dorvane
