#pragma once

#include <QString>

namespace orvalis {

// "07b4:0111": a pedal's vendor and product ID, four lower-case hexadecimal digits each;
// the key of its saved profile.
QString device_key(int vendor_id, int product_id);

} // namespace orvalis
