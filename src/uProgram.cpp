/*
 * Creates the window before the data module, which the buttons need only once events run.
 */
#include "uProgram.h"

#include "TApplication.h"
#include "Translations.h"
#include "uDMMain.h"
#include "uFrmVorlank.h"

void StartProgram()
{
    platform::install_translations();
    Application->Initialize();
    Application->MainFormOnTaskBar = true;
    Application->CreateForm(FrmVorlank);
    Application->CreateForm(DMMain);
}
