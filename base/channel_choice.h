#pragma once

namespace orvalis {

// Which side of a stereo recording is heard, in both ears: interviews and telephone
// recordings often put one speaker on each side.
enum class ChannelChoice { Both, Left, Right };

} // namespace orvalis
