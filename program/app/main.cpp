// Program start: the main window (folders, settings, language, version
// check), the start form shown modally, then the message loop.
#include "app/archive_lock.h"
#include "app/main_window.h"
#include "app/startbild.h"
#include "app/wiring.h"
#include "base/shipped.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char** argv) {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setApplicationName("Pelquor");
    // The menu entry and icon the install puts in place; without them nothing changes.
    QGuiApplication::setDesktopFileName("com.trevolant.TrevoPelquor");
    QApplication::setWindowIcon(QIcon::fromTheme("com.trevolant.TrevoPelquor"));

    pelquor::TForm1 form1;
    const std::string shipped =
        pelquor::shipped_folder(QCoreApplication::applicationDirPath().toStdString(), "config") +
        "config";
    form1.FormCreate(shipped);
    const auto lock =
        pelquor::claim_archive(form1.state().folders.program, form1.dialogs(), form1.state().texts);
    if (!lock)
        return 1;
    form1.apply_skin(form1.state().settings.skin_index);
    pelquor::ProgramWiring wiring(form1);

    pelquor::Tstartbild start(form1);
    start.FormCreate();
    if (start.exec() != QDialog::Accepted) {
        // Closing the start form without OK still opens the program as OK would.
        form1.start_form_ok();
    }
    return app.exec();
}
