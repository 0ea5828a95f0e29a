#include "TApplication.h"
#include "Translations.h"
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
    Application->Run();
    return 0;
}
