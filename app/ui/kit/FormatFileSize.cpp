/*
 * Formats a signed byte count as decimal-unit text. Tiny values are written as bytes. Larger ones
 * are divided by 1000 repeatedly until the value, rounded to that unit's decimals, is below 1000
 * or the last unit is reached.
 */
#include "FormatFileSize.h"

#include <QLocale>

#include <array>
#include <cmath>
#include <cstdlib>

namespace dorvane {

QString formatFileSize(qint64 bytes) {
    if (bytes == 0) return QStringLiteral("Zero KB");
    const QString sign = bytes < 0 ? QStringLiteral("-") : QString();
    // The magnitude as unsigned, so the most negative value does not overflow.
    const quint64 magnitude = bytes < 0 ? quint64(0) - quint64(bytes) : quint64(bytes);
    if (magnitude == 1) return sign + QStringLiteral("1 byte");
    if (magnitude < 1000) return sign + QStringLiteral("%1 bytes").arg(magnitude);

    struct Unit {
        const char* name;
        int decimals;
    };
    // This table gives the decimals per unit. A qint64 magnitude is at most about 9.2 EB, so the
    // loop always ends at EB at the latest.
    static constexpr std::array<Unit, 6> units{{{"KB", 0}, {"MB", 1}, {"GB", 2}, {"TB", 2}, {"PB", 2}, {"EB", 2}}};
    double value = static_cast<double>(magnitude) / 1000.0;
    std::size_t index = 0;
    for (;;) {
        const double scale = std::pow(10.0, units[index].decimals);
        // Rounding comes before the unit check. For example, 999,960 bytes is 999.96 KB, which
        // rounds to 1000 at 0 decimals, so it moves on to MB: 0.99996 rounds to "1.0", and that
        // prints as "1 MB".
        const double rounded = std::round(value * scale) / scale;
        // 999.96 MB rounds to 1000.0 MB and reads better as 1 GB.
        if (rounded < 1000.0 || index + 1 == units.size()) {
            QString number = QString::number(rounded, 'f', units[index].decimals);
            // Zeros are stripped only after a decimal point; otherwise "100 KB" would lose the
            // zeros of its whole part.
            if (number.contains(QLatin1Char('.'))) {
                while (number.endsWith(QLatin1Char('0'))) number.chop(1);
                if (number.endsWith(QLatin1Char('.'))) number.chop(1);
            }
            return sign + number + QLatin1Char(' ') + QLatin1String(units[index].name);
        }
        value /= 1000.0;
        ++index;
    }
}

QString formatOnDiskSize(qint64 bytes) { return formatFileSize(bytes) + QStringLiteral(" on disk"); }

}  // namespace dorvane
