/*
 * Writes each ID in base 16, zero-padded on the left: 0x7b4 gives "07b4".
 */
#include "base/device_key.h"

namespace orvalis {

QString device_key(int vendor_id, int product_id) {
    return QStringLiteral("%1:%2")
        .arg(QString::number(vendor_id, 16), 4, QLatin1Char('0'))
        .arg(QString::number(product_id, 16), 4, QLatin1Char('0'));
}

} // namespace orvalis
