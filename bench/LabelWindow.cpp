// The floor of a Qt program's start-up: a window showing one label, nothing else.

#include <QApplication>
#include <QLabel>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QLabel label("Sonvale");
    label.show();
    return application.exec();
}
