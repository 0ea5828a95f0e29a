#include "TApplication.h"
#include "uDMMain.h"
#include "uFrmVorlank.h"

int main(int argc, char* argv[])
{
    TApplication app(argc, argv);
    Application->Initialize();
    Application->MainFormOnTaskBar = true;
    Application->CreateForm(FrmVorlank);
    Application->CreateForm(DMMain);
    Application->Run();
    return 0;
}
