// The program's start-up, as main runs it, ending at the window's first paint.
#include "TApplication.h"
#include "first_paint.h"
#include "uFrmVorlank.h"
#include "uProgram.h"

int main(int argc, char* argv[])
{
    TApplication app(argc, argv);
    StartProgram();
    exit_after_first_paint watch;
    FrmVorlank->installEventFilter(&watch);
    Application->Run();
    return 1;  // not reached: the watch ends the process
}
