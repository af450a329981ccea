#pragma once

#include <QMetaType>

namespace orvalis {

// Whether the player plays, what the desktop's media controls and the remotes see.
enum class PlaybackState { Stopped, Playing, Paused };

} // namespace orvalis

Q_DECLARE_METATYPE(orvalis::PlaybackState)
