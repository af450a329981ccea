#pragma once

namespace orvalis {

// The systems whose conventions differ (list file line ends, name order, file manager,
// help texts). Rules that depend on it take it as data, so every branch can be tested on
// any machine.
enum class Platform { Linux, Windows, MacOS };

#if defined(_WIN32)
constexpr Platform HOST_PLATFORM = Platform::Windows;
#elif defined(__APPLE__)
constexpr Platform HOST_PLATFORM = Platform::MacOS;
#else
constexpr Platform HOST_PLATFORM = Platform::Linux;
#endif

} // namespace orvalis
