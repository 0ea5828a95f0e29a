// The program's start-up, unchanged, ending at the window's first paint.
#include "TApplication.h"
#include "Translations.h"
#include "first_paint.h"
#include "uDMMain.h"
#include "uFrmVorlank.h"

int main(int argc, char* argv[])
{
    TApplication app(argc, argv);
    platform::install_translations();
    Application->Initialize();
    Application->MainFormOnTaskBar = true;
    Application->CreateForm(FrmVorlank);
    Application->CreateForm(DMMain);
    exit_after_first_paint watch;
    FrmVorlank->installEventFilter(&watch);
    Application->Run();
    return 1;  // not reached: the watch ends the process
}
