// The bare Qt window the start-up benchmark compares Orvalis with: a QMainWindow holding one
// label, in a program that links Qt Widgets alone.
#include "startup_marks.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QMainWindow window;
    window.setCentralWidget(new QLabel(QStringLiteral("Orvalis"), &window));
    window.resize(1280, 800);
    new orvalis::bench::StartupMarks(&window);
    window.show();
    return app.exec();
}
