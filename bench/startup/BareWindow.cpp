// The start-up floor: a bare Qt window, built like the program.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv)
{
    int toolkitArgc = argc > 0 ? 1 : 0;
    QApplication application(toolkitArgc, argv);
    QWidget window;
    window.show();
    return application.exec();
}
