#pragma once

// The settings file the defaults make, written out by hand as the file holds it, so that a
// test sees any change of the defaults or of the file's layout.

#include <QByteArray>

namespace orvalis::test {

// The window's place and size are given, as a close writes them.
inline QByteArray default_settings_file(int x = 100, int y = 100, int width = 1280,
                                        int height = 800) {
    return QByteArray("{\n"
                      "  \"pedal\": {\n"
                      "    \"enabled\": true,\n"
                      "    \"skip_ms\": 3000,\n"
                      "    \"saved_profiles\": {},\n"
                      "    \"play_mode\": \"toggle\"\n"
                      "  },\n"
                      "  \"general\": {\n"
                      "    \"author\": \"\",\n"
                      "    \"auto_play\": false,\n"
                      "    \"theme\": \"light\",\n"
                      "    \"backstep_ms\": 0,\n"
                      "    \"backstep_grows\": false,\n"
                      "    \"output_device\": \"\",\n"
                      "    \"channels\": \"both\",\n"
                      "    \"boost_db\": 0\n"
                      "  },\n"
                      "  \"window\": {\n"
                      "    \"x\": %1,\n"
                      "    \"y\": %2,\n"
                      "    \"width\": %3,\n"
                      "    \"height\": %4\n"
                      "  },\n"
                      "  \"recent\": []\n"
                      "}")
        .replace("%1", QByteArray::number(x))
        .replace("%2", QByteArray::number(y))
        .replace("%3", QByteArray::number(width))
        .replace("%4", QByteArray::number(height));
}

} // namespace orvalis::test
