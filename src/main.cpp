/*
 * Runs the program; app must exist before StartProgram and Run use Application.
 */
#include "TApplication.h"
#include "uProgram.h"

int main(int argc, char* argv[])
{
    TApplication app(argc, argv);
    StartProgram();
    Application->Run();
    return 0;
}
