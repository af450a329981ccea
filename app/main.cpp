#include "app/application_setup.h"
#include "app/main_window.h"
#include "pedal/hid_device.h"

#include <QApplication>

int main(int argc, char** argv) {
    using namespace orvalis;
    // Decided once, before anything else exists; the pedal Parts read it from then on.
    decide_hid_available();

    QApplication app(argc, argv);
    setup_application(app);

    MainWindow window;
    window.show();
    return app.exec();
}
