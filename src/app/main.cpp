#include "DataFiles.h"
#include "InstanceLock.h"
#include "frmMain.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);

    // A second start from the same folder ends here, before any window exists.
    InstanceLock instance(ProgramDirectory());
    if (!instance.tryAcquire())
        return 0;

    frmMain window;
    window.show();
    return app.exec();
}
